// Starting a program from a Windows-style command line on POSIX: no shell, looked up
// beside our own executable and then on PATH, never in the current directory.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace velmora::core {

// The directory of the running executable.
std::string OwnDirectory();

// The outcome of a program search: the path to start, or the reason there is none.
struct FoundProgram {
    std::string path;  // empty when error is set
    int error = 0;     // 0, ENOENT, or EACCES when a candidate exists but cannot be run
};

// Where `name` would be started from: an absolute name as it is; otherwise the first
// executable regular file `dir/name`, with dir the own directory and then each absolute
// PATH entry. When none runs, the error tells why, as the system would for the best
// candidate: permission denied wins over not found.
FoundProgram FindProgram(std::string_view name, const std::string& own_dir, const char* path);

// Splits the command line, finds the program and spawns it with the rest as its
// arguments and our environment. The child gets every signal at its default action,
// nothing blocked and no descriptor but 0, 1 and 2. Returns 0 and the pid, or an
// errno value.
int StartCommandLine(std::u16string_view command_line, pid_t* pid);

// Reaps every child as it ends, so that none stays a zombie. Idempotent.
void InstallChildReaper();

}  // namespace velmora::core
