// Program search and process start on POSIX systems (the Linux program and its stand-in
// shell): posix_spawn, never a shell, never the current directory.
#include "velmora/core/process_posix.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if !(defined(__GLIBC__) && __GLIBC_PREREQ(2, 34))
#include <dirent.h>
#endif

#include "velmora/core/cmdline.hpp"
#include "velmora/description/encoding.hpp"

extern char** environ;

namespace velmora::core {
namespace {

// 0 when `path` can be started; otherwise the reason execve would give, or ENOENT when
// there is nothing there worth naming.
int Runnable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == EACCES ? EACCES : ENOENT;
    if (!S_ISREG(st.st_mode)) return EACCES;  // a directory or a device: what execve says
    return ::access(path.c_str(), X_OK) == 0 ? 0 : EACCES;
}

void Reap(int) {
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
    errno = saved;
}

// Closes every descriptor above 2 in the child: our own are close-on-exec, but those
// we inherited from our parent need not be, and their number is unknown.
int CloseInheritedDescriptors(posix_spawn_file_actions_t* actions) {
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    return ::posix_spawn_file_actions_addclosefrom_np(actions, 3);
#else
    DIR* open = ::opendir("/proc/self/fd");
    if (!open) return errno;
    const int own = ::dirfd(open);
    int err = 0;
    while (const dirent* e = ::readdir(open)) {
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != own && (err = ::posix_spawn_file_actions_addclose(actions, fd)) != 0)
            break;
    }
    ::closedir(open);
    return err;
#endif
}

}  // namespace

std::string OwnDirectory() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf.substr(0, buf.rfind('/'));
}

FoundProgram FindProgram(std::string_view name, const std::string& own_dir, const char* path) {
    if (name.empty()) return {{}, ENOENT};
    if (name.front() == '/') {
        std::string whole(name);
        const int err = Runnable(whole);
        return err ? FoundProgram{{}, err} : FoundProgram{std::move(whole), 0};
    }
    int best = ENOENT;
    auto in = [&](std::string_view dir) -> std::string {
        // Relative directories would mean the current one: never searched.
        if (dir.empty() || dir.front() != '/') return {};
        std::string candidate = std::string(dir) + "/" + std::string(name);
        const int err = Runnable(candidate);
        if (err == EACCES) best = EACCES;
        return err ? std::string() : candidate;
    };
    if (std::string found = in(own_dir); !found.empty()) return {std::move(found), 0};
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (std::string found = in(rest.substr(0, colon)); !found.empty())
            return {std::move(found), 0};
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {{}, best};
}

int StartCommandLine(std::u16string_view command_line, pid_t* pid) {
    const std::vector<std::u16string> words = SplitCommandLine(command_line);
    if (words.empty() || words[0].empty()) return ENOENT;
    std::vector<std::string> args;
    args.reserve(words.size());
    for (const auto& w : words) args.push_back(desc::utf16_to_utf8(w));

    static const std::string own_dir = OwnDirectory();
    const FoundProgram program = FindProgram(args[0], own_dir, std::getenv("PATH"));
    if (program.error) return program.error;

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child starts as if from a fresh login, whatever the GUI toolkit or our own
    // parent did to us: every signal at its default action (an ignored one would stay
    // ignored across exec), nothing blocked, no descriptor but the standard three.
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);  // without the C library's internal signals
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int err = CloseInheritedDescriptors(&actions);
    if (err == 0)
        err = ::posix_spawn(pid, program.path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err;
}

void InstallChildReaper() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = Reap;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &sa, nullptr);
        Reap(0);  // any that ended before
    });
}

}  // namespace velmora::core
