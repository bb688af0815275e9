// The one rule for moving a window: twips to pixels at a resolution, the range, refusals.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "velmora/core/window_move.hpp"

namespace velmora {
namespace {

using core::Dpi;
using core::PixelMove;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(WindowMove, TwipsBecomeWholePixelsWithinTheSixteenBitRange) {
    struct {
        double twips, dpi;
        std::optional<int> pixels;
    } const cases[] = {
        {4568, 96, 305},               // 304.53
        {3810, 96, 254},               // Form1 centred on 1024 x 768
        {-200, 96, -13},               // -13.33: a window larger than the screen
        {6, 120, 0},                   // exactly 0.5: the even neighbour
        {18, 120, 2},                  // exactly 1.5
        {-6, 120, 0},                  // exactly -0.5
        {7.5, 96, 0},                  // 0.5 from a fraction of a twip
        {22.5, 96, 2},                 // 1.5
        {4568, 144, 457},              // 456.8
        {491505, 96, 32767},           // the last pixel in range
        {491512.4, 96, 32767},         // 32767.49 still rounds into it
        {491512.5, 96, std::nullopt},  // 32767.5 rounds to 32768: refused
        {-491520, 96, -32768},
        {-491528, 96, std::nullopt},
        {1e9, 96, std::nullopt},
        {kNaN, 96, std::nullopt},
        {kInf, 96, std::nullopt},
        {-kInf, 96, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
}

TEST(WindowMove, AMoveIsTakenWholeOrRefusedWhole) {
    const Dpi d96{}, d120{120, 120};
    struct {
        const char* what;
        float left;
        std::optional<std::int32_t> top;
        std::optional<float> width, height;
        Dpi dpi;
        int ox, oy;
        std::optional<PixelMove> move;
    } const cases[] = {
        {"edges only", 4568, 3810, {}, {}, d96, 0, 0, PixelMove{305, 254, {}, {}}},
        {"left only", 4568, {}, {}, {}, d96, 0, 0, PixelMove{305, {}, {}, {}}},
        {"with a size", 0, 0, 6225, 3900, d96, 0, 0, PixelMove{0, 0, 415, 260}},
        {"axes apart", 1440, 1440, 1440, 1440, Dpi{96, 120}, 0, 0, PixelMove{96, 120, 96, 120}},
        {"from the primary screen's corner",
         4568,
         3810,
         {},
         {},
         d96,
         1920,
         -300,
         PixelMove{2225, -46, {}, {}}},
        {"negative edges", -200, -400, {}, {}, d96, 0, 0, PixelMove{-13, -27, {}, {}}},
        {"size zero", 0, 0, 0, 0, d120, 0, 0, PixelMove{0, 0, 0, 0}},
        {"negative width", 0, 0, -15, {}, d96, 0, 0, std::nullopt},
        {"negative height", 0, 0, {}, -15, d96, 0, 0, std::nullopt},
        {"width out of range", 0, 0, 1e7f, {}, d96, 0, 0, std::nullopt},
        {"left not a number", kNaN, 0, {}, {}, d96, 0, 0, std::nullopt},
        {"width infinite", 0, 0, kInf, {}, d96, 0, 0, std::nullopt},
        {"top out of range", 0, 1'000'000'000, {}, {}, d96, 0, 0, std::nullopt},
        // The range holds where the edge lands on the desktop.
        {"in range only before the origin", 491505, 0, {}, {}, d96, 1, 0, std::nullopt},
        {"top pushed out by the origin", 0, -491520, {}, {}, d96, 0, -1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::MoveInPixels(c.left, c.top, c.width, c.height, c.dpi, c.ox, c.oy), c.move)
            << c.what;
}

}  // namespace
}  // namespace velmora
