// Stands in for the Windows shell on Linux: `Explorer /s , ADDRESS` shows the address
// with the desktop's URL opener.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "velmora/core/process_posix.hpp"

int main(int argc, char** argv) {
    if (argc != 4 || std::string_view(argv[1]) != "/s" || std::string_view(argv[2]) != "," ||
        argv[3][0] == '\0' || argv[3][0] == '-') {  // never an option to the opener
        std::fputs("usage: Explorer /s , ADDRESS\n", stderr);
        return 2;
    }
    // The opener is looked up as velmora looks up Explorer: never in the current folder.
    const velmora::core::FoundProgram opener =
        velmora::core::FindProgram("xdg-open", velmora::core::OwnDirectory(), std::getenv("PATH"));
    if (opener.error == 0) {
        char name[] = "xdg-open";
        char* args[] = {name, argv[3], nullptr};
        ::execv(opener.path.c_str(), args);
    }
    const int err = opener.error ? opener.error : errno;
    std::fprintf(stderr, "Explorer: cannot run xdg-open: %s\n", std::strerror(err));
    return 127;
}
