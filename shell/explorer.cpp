// Stands in for the Windows shell on Linux: `Explorer /s , ADDRESS` shows the address
// with the desktop's URL opener.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4 || std::string_view(argv[1]) != "/s" || std::string_view(argv[2]) != "," ||
        argv[3][0] == '\0' || argv[3][0] == '-') {  // never an option to the opener
        std::fputs("usage: Explorer /s , ADDRESS\n", stderr);
        return 2;
    }
    char opener[] = "xdg-open";
    char* args[] = {opener, argv[3], nullptr};
    ::execvp(opener, args);
    std::fprintf(stderr, "Explorer: cannot run xdg-open: %s\n", std::strerror(errno));
    return 127;
}
