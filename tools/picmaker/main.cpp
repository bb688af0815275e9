// velmora-picmaker OUTDIR: writes the window's pictures into OUTDIR.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "pictures.hpp"

namespace {

using velmora::picmaker::Bytes;

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close(), so a failure while flushing buffered bytes also throws; the size line
    // prints only for a file written in full.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    std::printf("%s: %zu bytes\n", path.string().c_str(), bytes.size());
}

}  // namespace

// Exit status 2 means wrong usage and 1 means a failed generation; any exception from the
// generators or the writes ends in status 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-picmaker OUTDIR\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        // The directory is never created here, so a missing one stops the run before any file is
        // written.
        if (!std::filesystem::is_directory(dir)) {
            throw std::runtime_error("output directory " + dir.string() +
                                     " is missing or not a directory");
        }
        namespace pm = velmora::picmaker;
        write_file(dir / "velmora.ico", pm::make_icon());
        write_file(dir / "picture2.gif", pm::make_gif());
        // The icon and GIF are already written by now, so a failure here leaves them in place
        // without any JPEG.
        const pm::Photos photos = pm::make_photos();
        write_file(dir / "image1.jpg", photos.image1);
        write_file(dir / "image4.jpg", photos.image4);
        write_file(dir / "image5.jpg", photos.image5);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-picmaker: %s\n", e.what());
        return 1;
    }
    return 0;
}
