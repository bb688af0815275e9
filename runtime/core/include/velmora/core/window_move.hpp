// What moving a window accepts and what it refuses: one rule for every backend.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora::core {

// Window edges and sizes are 16-bit signed pixels on both window systems: Windows keeps
// window coordinates so, and X11 carries a window's position as INT16 (and its size as
// CARD16). A move outside this range is refused rather than wrapped or clamped.
inline constexpr int kMinWindowPixel = -32768;
inline constexpr int kMaxWindowPixel = 32767;

// Dots per inch on each axis; a twip is 1/1440 inch.
struct Dpi {
    double x = 96.0, y = 96.0;
};

// Twips to whole pixels at `dpi`: to the nearest, an exact half to the even neighbour.
// Nothing for a value that is not a number, is infinite, or lands outside the range.
std::optional<int> TwipsToPixels(double twips, double dpi);

// A move in pixels: the left and top edges on the desktop and the outer size; what the
// caller left out stays as it is.
struct PixelMove {
    int left = 0;
    std::optional<int> top, width, height;
    bool operator==(const PixelMove&) const = default;
};

// The move that edges and sizes in twips ask for. The edges count from `origin`, the
// primary screen's top-left corner on the desktop in pixels ((0, 0) on Windows), since
// that is the screen the caller measured. Refused as a whole, so nothing moves, when a
// value does not convert, an edge lands outside the range, or a size is negative.
std::optional<PixelMove> MoveInPixels(float left, std::optional<std::int32_t> top,
                                      std::optional<float> width, std::optional<float> height,
                                      Dpi dpi, int origin_x = 0, int origin_y = 0);

}  // namespace velmora::core
