// Cuts a baseline JPEG's frame height down to the top rows that are needed.
#include "velmora/core/jpeg_band.hpp"

#include <algorithm>
#include <cstddef>

#include "jpeg_markers.hpp"

namespace velmora::core {
namespace {

constexpr std::uint8_t kSof0 = 0xC0, kDht = 0xC4, kDac = 0xCC, kSoi = 0xD8, kSos = 0xDA;

std::uint32_t be16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at] << 8 | d[at + 1]);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> JpegTopBand(std::span<const std::uint8_t> jpeg,
                                                     std::uint32_t rows) {
    if (rows == 0 || jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != kSoi) return std::nullopt;

    std::size_t height_at = 0;  // of the frame header's height field, once seen
    std::uint32_t height = 0, components = 0, vmax = 0;
    std::size_t at = 2;
    for (;;) {
        const JpegStep step = JpegStepAt(jpeg, at);
        // Every segment before the scan carries a length; a marker without one (SOI,
        // EOI, RSTn, TEM) or a stuffed zero has no place here.
        if (step.kind != JpegStep::Segment || step.marker == 0x00) return std::nullopt;
        const std::uint8_t marker = step.marker;
        const std::span<const std::uint8_t> body = step.body;

        if (marker == kSof0) {
            if (height_at != 0 || body.size() < 6) return std::nullopt;
            components = body[5];
            if (body[0] != 8 || components == 0 || body.size() != 6 + 3 * std::size_t{components})
                return std::nullopt;
            height = be16(body, 1);
            if (height == 0 || be16(body, 3) == 0) return std::nullopt;  // height from DNL
            for (std::uint32_t c = 0; c < components; ++c) {
                const std::uint32_t h = body[7 + 3 * c] >> 4, v = body[7 + 3 * c] & 0x0F;
                if (h < 1 || h > 4 || v < 1 || v > 4) return std::nullopt;
                vmax = std::max(vmax, v);
            }
            height_at = step.body_at + 1;
        } else if ((marker >= 0xC1 && marker <= 0xCF && marker != kDht) || marker == kDac) {
            return std::nullopt;  // progressive, lossless, hierarchical or arithmetic
        } else if (marker == kSos) {
            // Baseline puts each component in one scan: with all of them in the first,
            // no later scan holds rows of the band.
            if (height_at == 0 || body.empty() || body[0] != components) return std::nullopt;
            break;
        }
        at = step.next;
    }

    // One component is coded in 8x8 blocks whatever its sampling factors.
    const std::uint32_t mcu = components == 1 ? 8 : 8 * vmax;
    std::uint64_t band = (std::uint64_t{rows} + mcu - 1) / mcu * mcu;
    if (components > 1 && vmax > 1) band += mcu;
    if (band >= height) return std::nullopt;

    std::vector<std::uint8_t> copy(jpeg.begin(), jpeg.end());
    copy[height_at] = static_cast<std::uint8_t>(band >> 8);
    copy[height_at + 1] = static_cast<std::uint8_t>(band);
    return copy;
}

}  // namespace velmora::core
