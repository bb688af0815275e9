// Stands in for Explorer in the end-to-end tests: appends its arguments, joined by '|',
// as one line to starts.log beside itself, in one write so that parallel starts never
// mix their lines.
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    std::string log(self, static_cast<std::size_t>(n));
    log = log.substr(0, log.rfind('/')) + "/starts.log";
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? "|" : "") + std::string(argv[i]);
    line += '\n';
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return 1;
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return ok ? 0 : 1;
}
