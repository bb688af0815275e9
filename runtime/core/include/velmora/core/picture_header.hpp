// A picture's format and pixel size, read from its file header without decoding it.
#pragma once

#include <stdexcept>

#include "velmora/description/model.hpp"

namespace velmora::core {

struct PictureHeader {
    desc::PictureFormat format = desc::PictureFormat::Unknown;
    int width = 0, height = 0;  // pixels; both above zero
    // Every pixel of the picture is drawn fully: true for a JPEG only. A GIF or an ICO
    // may hold transparent pixels, so it is taken never to hide what lies below.
    bool opaque = false;
};

// The header is damaged, cut short, or of no format we show. The message says what,
// and the byte where it was found; the caller adds whose picture it is.
class PictureHeaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads only as far as the header: for a JPEG the frame header (SOF), for a GIF its
// logical screen, for an ICO the first entry of its directory. Never reads past `data`.
PictureHeader read_picture_header(desc::Bytes data);

}  // namespace velmora::core
