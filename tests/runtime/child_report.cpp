// Started by the process tests: writes what it inherited to the file named by its
// argument: the signals not at their default action, the blocked ones, and every open
// descriptor above 2, one line each.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string ignored, blocked, fds;
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction sa {};
        if (sigaction(s, nullptr, &sa) == 0 && sa.sa_handler != SIG_DFL)
            ignored += " " + std::to_string(s);
        if (sigismember(&mask, s) == 1) blocked += " " + std::to_string(s);
    }
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 3;
    while (const dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != dirfd(dir)) fds += " " + std::to_string(fd);
    }
    closedir(dir);
    // Opened only now, so that it is not among the descriptors listed.
    FILE* out = std::fopen((std::string(argv[1]) + ".tmp").c_str(), "w");
    if (!out) return 4;
    std::fprintf(out, "handled:%s\nblocked:%s\nfds:%s\n", ignored.c_str(), blocked.c_str(),
                 fds.c_str());
    std::fclose(out);
    return std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]) == 0 ? 0 : 5;
}
