// The generators of the committed pictures. Each returns the whole file.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::picmaker {

using Bytes = std::vector<std::uint8_t>;

// The window icon: ICO with one 16x16 image, 8 bits per pixel, with AND mask.
Bytes make_icon();

// The picture box's two-frame GIF89a, 80x127, exactly 6881 bytes.
Bytes make_gif();

// The three large JPEGs: image4 and image5 are near copies of image1 (same
// length and headers, same top rows, different pixels further down).
struct Photos {
    Bytes image1;
    Bytes image4;
    Bytes image5;
};
Photos make_photos();

}  // namespace velmora::picmaker
