// velmora-form: builds a window description block from its source form, and dumps a
// block back to its source form.
//   velmora-form build SOURCE -o BLOCK
//   velmora-form dump BLOCK [-o SOURCE]   pictures are written beside SOURCE (or into
//                                         the current folder when the source goes to
//                                         standard output)
// Exit status: 0 done, 1 refused or failed (nothing new is left behind), 2 usage.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "outputs.hpp"
#include "velmora/description/codec.hpp"
#include "velmora/description/encoding.hpp"
#include "velmora/description/host_file.hpp"
#include "velmora/description/source.hpp"

namespace fs = std::filesystem;
using namespace velmora::desc;
using velmora::form::Outputs;

namespace {

// The largest block: its total length field counts 32 bits' worth after the header.
constexpr std::uint64_t kMaxBlockBytes = kHeaderSize + 0xffffffffull;

int usage() {
    std::cerr << "usage: velmora-form build SOURCE -o BLOCK\n"
                 "       velmora-form dump BLOCK [-o SOURCE]\n";
    return 2;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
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
    Source s = load_source(source);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = write(s.description);
        read(bytes);  // never hand on a block our own reader refuses
    } catch (const std::exception& e) {
        throw std::runtime_error(source.string() + ": " + e.what());
    }
    Outputs out;
    out.add(block, as_text(bytes));
    out.commit();
    return 0;
}

int dump(const fs::path& block, const fs::path& text) {
    const std::vector<std::uint8_t> bytes = read_regular_file(block, kMaxBlockBytes);
    Outputs out;
    std::string source;
    try {
        const Description d = read(bytes);
        const fs::path dir = text.has_parent_path() ? text.parent_path() : fs::path(".");
        // Equal pictures are written once and named once. A picture gives way to a
        // name already taken (by the source itself, say) with a number: "-2", "-3".
        std::map<std::vector<std::uint8_t>, std::string> written;
        source = format_source(d, [&](const Record& r, std::string_view prop, Bytes data) {
            std::vector<std::uint8_t> key(data.begin(), data.end());
            if (auto it = written.find(key); it != written.end()) return it->second;
            const std::string stem = r.name + "." + std::string(prop);
            std::string name = stem + extension(data);
            for (int n = 2;
                 (!text.empty() && fs::path(name) == text.filename()) || out.has(dir / name); ++n)
                name = stem + "-" + std::to_string(n) + extension(data);
            out.add(dir / name,
                    std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            written.emplace(std::move(key), name);
            return name;
        });
    } catch (const ReadError& e) {
        throw std::runtime_error(block.string() + ": " + e.what());
    } catch (const TextError& e) {
        throw std::runtime_error(block.string() + ": " + e.what());
    }
    if (text.empty()) {
        std::cout << source << std::flush;
        if (!std::cout) throw std::runtime_error("cannot write to standard output");
    } else {
        out.add(text, source);
    }
    out.commit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "build" && args[2] == "-o")
            return build(args[1], args[3]);
        if (args.size() == 2 && args[0] == "dump") return dump(args[1], {});
        if (args.size() == 4 && args[0] == "dump" && args[2] == "-o") return dump(args[1], args[3]);
        return usage();
    } catch (const std::exception& e) {
        std::cerr << "velmora-form: " << e.what() << "\n";
    }
    return 1;
}
