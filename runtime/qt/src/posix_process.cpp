/*
 * Finds and starts programs named by a command line on POSIX, and collects ended children.
 * StartCommandLine splits the UTF-16 line into words, converts them to UTF-8 and resolves the
 * first word with FindProgram: an absolute name is taken as it is, any other is looked up in the
 * program's own directory first, then in each absolute entry of PATH. The program is then spawned
 * with a cleared signal mask and default handling for a few signals. InstallChildReaper installs,
 * once, a SIGCHLD handler that waits for every ended child so none stays a zombie.
 */
#include "velmora/qt/posix_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "velmora/core/cmdline.hpp"
#include "velmora/description/encoding.hpp"

// Passed to posix_spawn, so the child inherits our environment.
extern char** environ;

namespace velmora::qt {
namespace {

bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Runs as a signal handler: collects every ended child without blocking, and restores errno for
// the code it interrupted.
void reap(int) {
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

}  // namespace

// Linux procfs: "/opt/app/bin/tool" gives "/opt/app/bin"; empty if readlink fails.
std::string OwnDirectory() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf.substr(0, buf.rfind('/'));
}

std::string FindProgram(std::string_view name, const std::string& own_dir, const char* path) {
    if (name.empty()) return {};
    if (name.front() == '/') return executable_file(std::string(name)) ? std::string(name) : std::string();
    auto in = [&](std::string_view dir) -> std::string {
        // Relative directories would mean the current one: never searched.
        if (dir.empty() || dir.front() != '/') return {};
        std::string candidate = std::string(dir) + "/" + std::string(name);
        return executable_file(candidate) ? candidate : std::string();
    };
    if (std::string found = in(own_dir); !found.empty()) return found;
    // A null PATH leaves only own_dir searched. With "/usr/bin::bin", the empty and relative
    // entries are skipped.
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (std::string found = in(rest.substr(0, colon)); !found.empty()) return found;
        // npos: that was the last entry.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

int StartCommandLine(std::u16string_view command_line, pid_t* pid) {
    const std::vector<std::u16string> words = core::SplitCommandLine(command_line);
    if (words.empty() || words[0].empty()) return ENOENT;
    std::vector<std::string> args;
    args.reserve(words.size());
    for (const auto& w : words) args.push_back(desc::utf16_to_utf8(w));

    // Resolved on the first call only.
    static const std::string own_dir = OwnDirectory();
    const std::string program = FindProgram(args[0], own_dir, std::getenv("PATH"));
    if (program.empty()) return ENOENT;

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child starts with default signal handling and nothing blocked, whatever the
    // GUI toolkit did to ours.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGCHLD, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns the error number itself, 0 on success.
    const int err = ::posix_spawn(pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return err;
}

void InstallChildReaper() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = reap;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &sa, nullptr);
        // Collects children that ended before the handler was installed.
        reap(0);  // any that ended before
    });
}

}  // namespace velmora::qt
