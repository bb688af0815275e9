// Bounded reads of regular files for the host tools (POSIX).
#include "velmora/description/host_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::desc {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string file_kind(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::vector<std::uint8_t> read_regular_file(const std::filesystem::path& path,
                                            std::uint64_t limit) {
    const std::string name = path.string();
    auto fail = [&](const std::string& what, int err) -> FileError {
        return FileError(name + ": " + what + (err ? std::string(": ") + std::strerror(err) : ""));
    };
    // O_NONBLOCK: opening a FIFO with no writer must not wait; the type is checked on
    // the open descriptor, so what is read is what was checked.
    Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) throw fail("cannot open", errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw fail("cannot examine", errno);
    if (!S_ISREG(st.st_mode)) {
        const std::string kind = file_kind(st.st_mode);
        throw fail(kind == "not a regular file" ? kind : "is " + kind + ", not a regular file", 0);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit)
        throw fail("is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                       " this tool reads",
                   0);

    // One byte more than the size, so that a file that grows meanwhile is noticed.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail("cannot read", errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > size) throw fail("grew while it was read", 0);
    data.resize(got);
    return data;
}

}  // namespace velmora::desc
