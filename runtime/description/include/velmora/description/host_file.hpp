// Reading the host tools' input files: regular files only, their size checked before a
// byte is read, and the system's reason in every error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmora::desc {

// "PATH: what went wrong: the system's reason".
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file, when `path` names a regular file of at most `limit` bytes. A FIFO, a
// device or a directory is refused without waiting on it or reading from it.
// "a directory", "a FIFO", "a character device" …: what a file of this mode is, for
// messages that refuse it.
std::string file_kind(mode_t mode);

std::vector<std::uint8_t> read_regular_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace velmora::desc
