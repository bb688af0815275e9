// Writing the form tool's files through exclusive temporaries, renamed at the end.
#include "outputs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "velmora/description/host_file.hpp"

namespace fs = std::filesystem;

namespace velmora::form {
namespace {

std::runtime_error error(const fs::path& path, const std::string& what, int err = 0) {
    return std::runtime_error(path.string() + ": " + what +
                              (err ? std::string(": ") + std::strerror(err) : ""));
}

fs::path identity(const fs::path& p) { return fs::absolute(p).lexically_normal(); }

// An existing target is replaced only when it is a regular file: a device, a FIFO or a
// directory is never replaced, nor a symbolic link (what it points to is not ours).
void check_target(const fs::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw error(target, "cannot write here", errno);
    }
    if (S_ISREG(st.st_mode)) return;
    throw error(target, "exists and is " + desc::file_kind(st.st_mode) +
                            "; only a regular file is replaced");
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Outputs::~Outputs() {
    for (const File& f : files_)
        if (!f.temp.empty()) ::unlink(f.temp.c_str());
}

bool Outputs::has(const fs::path& target) const {
    const fs::path id = identity(target);
    for (const File& f : files_)
        if (identity(f.target) == id) return true;
    return false;
}

void Outputs::add(const fs::path& target, std::string_view data) {
    if (has(target)) throw error(target, "named twice among this run's outputs");
    check_target(target);

    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = (dir / ".velmora-form-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw error(target, "cannot create a temporary file in " + dir.string(), errno);
    files_.push_back({target, name});

    int err = 0;
    const char* step = "cannot write";
    for (std::size_t done = 0; done < data.size() && !err;) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno != EINTR) err = errno;
        if (n == 0) err = EIO;  // no progress: never spin
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (!err && ::fchmod(fd, new_file_mode()) != 0) err = errno, step = "cannot set the mode of";
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) throw error(target, std::string(step) + " " + name, err);
}

void Outputs::commit() {
    // Checked again: a target may have changed since its temporary was written.
    for (const File& f : files_) check_target(f.target);
    for (File& f : files_) {
        if (::rename(f.temp.c_str(), f.target.c_str()) != 0)
            throw error(f.target, "cannot put " + f.temp.string() + " in its place", errno);
        f.temp.clear();
    }
}

}  // namespace velmora::form
