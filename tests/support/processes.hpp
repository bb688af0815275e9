// Child processes for the tests that drive real programs: start, wait, stop, and a
// private Xvfb display.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmora::testing {

// Polls `done` until it holds or the seconds run out; the last answer.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// One child process, found on PATH; stdout and stderr to files when given (stderr is
// appended to). With no environment given, ours. -1 when it cannot start.
inline pid_t Spawn(const std::vector<std::string>& args,
                   const std::optional<std::vector<std::string>>& env = std::nullopt,
                   const std::string& out = "/dev/null", const std::string& err = "/dev/null") {
    std::vector<std::string> a = args, e = env.value_or(std::vector<std::string>{});
    std::vector<char*> argv, envp;
    for (auto& s : a) argv.push_back(s.data());
    for (auto& s : e) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const int rc =
        posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Ends a child (SIGTERM, then SIGKILL after five seconds) and reaps it.
inline void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

// An Xvfb on a free display that it picks itself; `screen` as "1024x768". Sets `pid`
// and returns the display (":N"), empty when it did not start.
inline std::string StartXvfb(const std::string& screen, pid_t& pid) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> xa = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          screen + "x24",
                                   "-nolisten", "tcp"};
    std::vector<char*> xargv;
    for (auto& s : xa) xargv.push_back(s.data());
    xargv.push_back(nullptr);
    const int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, xargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string number;
    char c;
    while (rc == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (rc != 0) pid = -1;
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace velmora::testing
