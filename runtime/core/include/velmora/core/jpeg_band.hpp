// A baseline JPEG cut down to its top rows, so that a decoder decodes only those.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora::core {

// A copy of `jpeg` whose frame header gives the picture the height of the band that
// holds its rows [0, rows): whole MCU rows, and one more where the colour is
// subsampled vertically, since upsampling a row looks at the chroma row below it. The
// decoder then stops there, and the rows wanted come out as from the whole picture.
//
// Nothing where that is not known to be sound or gains nothing: anything but a
// baseline picture (SOF0) whose first scan holds every component, a header that does
// not parse within the bytes, a height left to a later DNL marker, no rows, or a band
// that would not be shorter than the picture.
std::optional<std::vector<std::uint8_t>> JpegTopBand(std::span<const std::uint8_t> jpeg,
                                                     std::uint32_t rows);

}  // namespace velmora::core
