// The one rule for moving a window: twips to pixels, rounding and the range.
#include "velmora/core/window_move.hpp"

#include <cmath>

namespace velmora::core {
namespace {

bool InRange(double pixels) { return pixels >= kMinWindowPixel && pixels <= kMaxWindowPixel; }

}  // namespace

std::optional<int> TwipsToPixels(double twips, double dpi) {
    // Multiplying first keeps whole twips at whole dpi exact, so a half stays a half.
    const double p = std::nearbyint(twips * dpi / 1440.0);
    if (!InRange(p)) return std::nullopt;  // NaN fails the comparison too
    return static_cast<int>(p);
}

std::optional<PixelMove> MoveInPixels(float left, std::optional<std::int32_t> top,
                                      std::optional<float> width, std::optional<float> height,
                                      Dpi dpi, int origin_x, int origin_y) {
    // An edge must fit where it lands on the desktop, not only relative to the origin.
    auto edge = [](double twips, double d, int origin) -> std::optional<int> {
        const std::optional<int> p = TwipsToPixels(twips, d);
        if (!p || !InRange(static_cast<double>(*p) + origin)) return std::nullopt;
        return *p + origin;
    };
    auto size = [](double twips, double d) -> std::optional<int> {
        const std::optional<int> p = TwipsToPixels(twips, d);
        if (!p || *p < 0) return std::nullopt;
        return p;
    };
    PixelMove move;
    const std::optional<int> x = edge(left, dpi.x, origin_x);
    if (!x) return std::nullopt;
    move.left = *x;
    if (top && !(move.top = edge(*top, dpi.y, origin_y))) return std::nullopt;
    if (width && !(move.width = size(*width, dpi.x))) return std::nullopt;
    if (height && !(move.height = size(*height, dpi.y))) return std::nullopt;
    return move;
}

}  // namespace velmora::core
