// velmora-form build SOURCE -o BLOCK   text form -> window description block
// velmora-form dump BLOCK [-o TEXT]    block -> text form; pictures are written beside
//                                      TEXT (or into the current folder for stdout)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "velmora/description/codec.hpp"
#include "velmora/description/text.hpp"

namespace fs = std::filesystem;
using namespace velmora::desc;

namespace {

int usage() {
    std::cerr << "usage: velmora-form build SOURCE -o BLOCK\n"
                 "       velmora-form dump BLOCK [-o TEXT]\n";
    return 2;
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error(p.string() + ": cannot open: " + std::strerror(errno));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes through a temporary so a failed run never leaves half a file.
void write_file(const fs::path& p, const void* data, std::size_t size) {
    fs::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) throw std::runtime_error(p.string() + ": cannot write");
    }
    fs::rename(tmp, p);
}

std::string extension(Bytes data) {
    switch (picture_format(data)) {
        case PictureFormat::Ico: return ".ico";
        case PictureFormat::Gif: return ".gif";
        case PictureFormat::Jpeg: return ".jpg";
        case PictureFormat::Unknown: break;
    }
    return ".bin";
}

int build(const fs::path& source, const fs::path& block) {
    Source s = load_text(source);
    std::vector<std::uint8_t> bytes = write(s.description);
    read(bytes);  // never hand on a block our own reader refuses
    write_file(block, bytes.data(), bytes.size());
    return 0;
}

int dump(const fs::path& block, const fs::path& text) {
    std::vector<std::uint8_t> bytes = read_file(block);
    Description d = read(bytes);
    const fs::path dir = text.empty() ? fs::path(".") : text.parent_path();
    // Equal pictures are written once and named once.
    std::map<std::vector<std::uint8_t>, std::string> written;
    std::string out = format_text(d, [&](const Record& r, std::string_view prop, Bytes data) {
        std::vector<std::uint8_t> key(data.begin(), data.end());
        auto it = written.find(key);
        if (it != written.end()) return it->second;
        std::string name = r.name + "." + std::string(prop) + extension(data);
        write_file(dir / name, data.data(), data.size());
        written.emplace(std::move(key), name);
        return name;
    });
    if (text.empty())
        std::cout << out;
    else
        write_file(text, out.data(), out.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "build" && args[2] == "-o") return build(args[1], args[3]);
        if (args.size() == 2 && args[0] == "dump") return dump(args[1], {});
        if (args.size() == 4 && args[0] == "dump" && args[2] == "-o") return dump(args[1], args[3]);
        return usage();
    } catch (const ReadError& e) {
        std::cerr << (args.size() > 1 ? args[1] : "") << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "velmora-form: " << e.what() << "\n";
    }
    return 1;
}
