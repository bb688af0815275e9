// Counts the zombie children of a process, from /proc: what a test needs to see that
// every started program was reaped.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace velmora::testing {

inline int Zombies(pid_t parent) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');  // the command name may hold blanks
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (state == "Z" && ppid == parent) ++n;
    }
    return n;
}

}  // namespace velmora::testing
