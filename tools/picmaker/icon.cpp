// The window icon: two arrows pointing opposite ways, the converter's sign.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pictures.hpp"

namespace velmora::picmaker {
namespace {

constexpr int kSide = 16;

// '.' is transparent, 'b' the blue arrow, 'o' the orange one. Shading is added
// from the shape (lit top edges, shaded bottom edges) so the art stays plain.
constexpr std::array<std::string_view, kSide> kArt = {
    "................", ".........b......", ".........bb.....", ".bbbbbbbbbbb....",
    ".bbbbbbbbbbbb...", ".bbbbbbbbbbb....", ".........bb.....", ".........b......",
    "......o.........", ".....oo.........", "....ooooooooooo.", "...oooooooooooo.",
    "....ooooooooooo.", ".....oo.........", "......o.........", "................",
};

struct PaletteEntry {
    std::uint8_t r, g, b;
};

// Index 0 is black: the colour behind every transparent pixel. Then for each
// arrow its body, lit and shaded colours.
constexpr std::array<PaletteEntry, 7> kPalette = {{
    {0, 0, 0},
    {40, 92, 212},
    {128, 176, 255},
    {20, 40, 128},
    {240, 140, 32},
    {255, 210, 128},
    {168, 80, 12},
}};

char at(int x, int y) {
    if (x < 0 || y < 0 || x >= kSide || y >= kSide) {
        return '.';
    }
    return kArt[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

std::uint8_t pixel_index(int x, int y) {
    const char c = at(x, y);
    if (c == '.') {
        return 0;
    }
    const int base = c == 'b' ? 1 : 4;
    const bool lit = at(x, y - 1) == '.';
    const bool shaded = at(x, y + 1) == '.';
    const int tone = lit == shaded ? 0 : lit ? 1 : 2;  // the tips keep the body colour
    return static_cast<std::uint8_t>(base + tone);
}

void put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

Bytes make_icon() {
    constexpr std::uint32_t kPaletteBytes = 256 * 4;
    constexpr std::uint32_t kXorBytes = kSide * kSide;
    constexpr std::uint32_t kAndStride = 4;  // 16 bits padded to 32
    constexpr std::uint32_t kAndBytes = kAndStride * kSide;
    constexpr std::uint32_t kImageBytes = 40 + kPaletteBytes + kXorBytes + kAndBytes;
    static_assert(kImageBytes == 1384);

    Bytes out;
    // ICONDIR: reserved, type 1 (icon), one image.
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // Directory entry; planes and bit count stay 0, the bitmap header has them.
    out.push_back(kSide);
    out.push_back(kSide);
    out.push_back(0);  // colour count: 0 for 256 colours
    out.push_back(0);
    put16(out, 0);
    put16(out, 0);
    put32(out, kImageBytes);
    put32(out, 22);

    // BITMAPINFOHEADER; the height counts the XOR and the AND bitmap.
    put32(out, 40);
    put32(out, kSide);
    put32(out, 2 * kSide);
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);  // BI_RGB
    put32(out, kXorBytes + kAndBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);  // all 256 palette entries
    put32(out, 0);

    for (std::size_t i = 0; i < 256; ++i) {
        if (i < kPalette.size()) {
            out.push_back(kPalette[i].b);
            out.push_back(kPalette[i].g);
            out.push_back(kPalette[i].r);
        } else {
            out.insert(out.end(), 3, 0);
        }
        out.push_back(0);
    }

    // Both bitmaps run bottom-up.
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            out.push_back(pixel_index(x, y));
        }
    }
    for (int y = kSide - 1; y >= 0; --y) {
        std::array<std::uint8_t, kAndStride> row{};
        for (int x = 0; x < kSide; ++x) {
            if (at(x, y) == '.') {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace velmora::picmaker
