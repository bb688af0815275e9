// Reading a picture's header: just enough bytes to know its format and size.
#include "velmora/core/picture_header.hpp"

#include <string>

namespace velmora::core {
namespace {

[[noreturn]] void fail(const std::string& what) { throw PictureHeaderError(what); }

std::string at(std::size_t offset) { return " at byte " + std::to_string(offset); }

unsigned be16(desc::Bytes d, std::size_t i) { return static_cast<unsigned>(d[i] << 8 | d[i + 1]); }
unsigned le16(desc::Bytes d, std::size_t i) { return static_cast<unsigned>(d[i] | d[i + 1] << 8); }
std::uint32_t le32(desc::Bytes d, std::size_t i) {
    return static_cast<std::uint32_t>(d[i]) | static_cast<std::uint32_t>(d[i + 1]) << 8 |
           static_cast<std::uint32_t>(d[i + 2]) << 16 | static_cast<std::uint32_t>(d[i + 3]) << 24;
}

// Walks the segments up to the first frame header; the scan or the end before it is
// an error, since then the size is nowhere.
PictureHeader jpeg(desc::Bytes d) {
    std::size_t i = 2;  // after the start marker
    while (true) {
        if (i >= d.size()) fail("the JPEG file ends before its frame header");
        if (d[i] != 0xff) fail("the JPEG file has no marker" + at(i));
        const std::size_t marker_at = i;
        while (i < d.size() && d[i] == 0xff) ++i;  // fill bytes
        if (i >= d.size()) fail("the JPEG file ends before its frame header");
        const unsigned m = d[i++];
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) continue;  // markers without a segment
        if (m == 0xd8 || m == 0xd9 || m == 0xda)
            fail("the JPEG file has no frame header before its marker FF" +
                 std::string(m == 0xda   ? "DA"
                             : m == 0xd9 ? "D9"
                                         : "D8") +
                 at(marker_at));
        if (d.size() - i < 2) fail("the JPEG file ends inside the segment" + at(marker_at));
        const std::size_t length = be16(d, i);
        if (length < 2 || length > d.size() - i)
            fail("the JPEG segment" + at(marker_at) + " claims " + std::to_string(length) +
                 " bytes, past the end of the file");
        const bool frame = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
        if (frame) {
            if (length < 8) fail("the JPEG frame header" + at(marker_at) + " is too short");
            PictureHeader h{desc::PictureFormat::Jpeg, static_cast<int>(be16(d, i + 5)),
                            static_cast<int>(be16(d, i + 3)), true};
            if (h.width == 0 || h.height == 0)
                fail("the JPEG frame header" + at(marker_at) + " gives no width or height");
            return h;
        }
        i += length;
    }
}

PictureHeader gif(desc::Bytes d) {
    if (d.size() < 13) fail("the GIF file ends inside its logical screen descriptor");
    PictureHeader h{desc::PictureFormat::Gif, static_cast<int>(le16(d, 6)),
                    static_cast<int>(le16(d, 8)), false};
    if (h.width == 0 || h.height == 0) fail("the GIF file's logical screen has no width or height");
    return h;
}

// An entry's 0 stands for 256 pixels.
PictureHeader ico(desc::Bytes d) {
    if (d.size() < 22) fail("the ICO file ends inside its directory");
    if (le16(d, 4) == 0) fail("the ICO file holds no image");
    const std::uint32_t size = le32(d, 14), offset = le32(d, 18);
    if (size == 0 || offset > d.size() || size > d.size() - offset)
        fail("the ICO file's first image (" + std::to_string(size) + " bytes" + at(offset) +
             ") lies outside its " + std::to_string(d.size()) + " bytes");
    return {desc::PictureFormat::Ico, d[6] ? d[6] : 256, d[7] ? d[7] : 256, false};
}

}  // namespace

PictureHeader read_picture_header(desc::Bytes data) {
    switch (desc::picture_format(data)) {
        case desc::PictureFormat::Jpeg: return jpeg(data);
        case desc::PictureFormat::Gif: return gif(data);
        case desc::PictureFormat::Ico: return ico(data);
        case desc::PictureFormat::Unknown: break;
    }
    fail("the picture is no ICO, GIF or JPEG file");
}

}  // namespace velmora::core
