// Any text: a SourceError, or a model that the writer lays out and the reader takes back.
#include <cstdint>
#include <string_view>

#include "velmora/description/codec.hpp"
#include "velmora/description/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    velmora::desc::Source s;
    try {
        s = velmora::desc::parse_source(text, "/nonexistent/fuzz.toml");
    } catch (const velmora::desc::SourceError&) {
        return 0;
    }
    try {
        std::vector<std::uint8_t> block = velmora::desc::write(s.description);
        if (!(velmora::desc::read(block) == s.description)) __builtin_trap();
    } catch (const velmora::desc::WriteError&) {}
    return 0;
}
