// Reading a picture's header: just enough bytes to know its format and size.
#include "velmora/core/picture_header.hpp"

#include <string>

#include "jpeg_markers.hpp"

namespace velmora::core {
namespace {

// Every reader reports its problems through this function, so each one surfaces as a
// PictureHeaderError.
[[noreturn]] void fail(const std::string& what) { throw PictureHeaderError(what); }

std::string at(std::size_t offset) { return " at byte " + std::to_string(offset); }

// Callers check the bounds before reading; these helpers do not.
unsigned be16(desc::Bytes d, std::size_t i) { return static_cast<unsigned>(d[i] << 8 | d[i + 1]); }
unsigned le16(desc::Bytes d, std::size_t i) { return static_cast<unsigned>(d[i] | d[i + 1] << 8); }
std::uint32_t le32(desc::Bytes d, std::size_t i) {
    return static_cast<std::uint32_t>(d[i]) | static_cast<std::uint32_t>(d[i + 1]) << 8 |
           static_cast<std::uint32_t>(d[i + 2]) << 16 | static_cast<std::uint32_t>(d[i + 3]) << 24;
}

// Walks the segments up to the first frame header; the scan or the end before it is
// an error, since then the size is nowhere.
PictureHeader jpeg(desc::Bytes d) {
    // The walk starts after the first two bytes, which this reader does not check itself.
    std::size_t i = 2;  // after the start marker
    while (true) {
        const JpegStep s = JpegStepAt(d, i);
        if (s.kind == JpegStep::End) fail("the JPEG file ends before its frame header");
        if (s.kind == JpegStep::NoMarker) fail("the JPEG file has no marker" + at(s.at));
        const unsigned m = s.marker;
        // Reaching SOI, EOI or the scan before any frame header ends the search. This test comes
        // before the Short and Overlong tests, so these markers are reported by name.
        if (m == 0xd8 || m == 0xd9 || m == 0xda)
            fail("the JPEG file has no frame header before its marker FF" +
                 std::string(m == 0xda   ? "DA"
                             : m == 0xd9 ? "D9"
                                         : "D8") +
                 at(s.at));
        if (s.kind == JpegStep::Short) fail("the JPEG file ends inside the segment" + at(s.at));
        if (s.kind == JpegStep::Overlong)
            fail("the JPEG segment" + at(s.at) + " claims " + std::to_string(s.length) +
                 " bytes, past the end of the file");
        // This covers SOF0 to SOF15 except C4, C8 and CC, which fall in that range but are not
        // frame headers.
        const bool frame = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
        if (s.kind == JpegStep::Segment && frame) {
            // A stored length of 8 leaves a 6-byte body: the precision at byte 0, then the height
            // and width as big-endian 16-bit values at bytes 1 and 3.
            if (s.length < 8) fail("the JPEG frame header" + at(s.at) + " is too short");
            PictureHeader h{desc::PictureFormat::Jpeg, static_cast<int>(be16(s.body, 3)),
                            static_cast<int>(be16(s.body, 1)), true};
            if (h.width == 0 || h.height == 0)
                fail("the JPEG frame header" + at(s.at) + " gives no width or height");
            return h;
        }
        // A Standalone marker also carries next, so fill markers such as RSTn are stepped over.
        i = s.next;  // a segment, or a marker without one (TEM, RSTn)
    }
}

PictureHeader gif(desc::Bytes d) {
    // Thirteen bytes cover the 6-byte signature and the 7-byte logical screen descriptor. The
    // width and height are little-endian values at bytes 6 and 8.
    if (d.size() < 13) fail("the GIF file ends inside its logical screen descriptor");
    PictureHeader h{desc::PictureFormat::Gif, static_cast<int>(le16(d, 6)),
                    static_cast<int>(le16(d, 8)), false};
    if (h.width == 0 || h.height == 0) fail("the GIF file's logical screen has no width or height");
    return h;
}

// An entry's 0 stands for 256 pixels.
PictureHeader ico(desc::Bytes d) {
    // Twenty-two bytes cover the 6-byte header and the first 16-byte directory entry. The image
    // count is at byte 4; the entry's width and height bytes are at 6 and 7, its size at 14 and
    // its offset at 18.
    if (d.size() < 22) fail("the ICO file ends inside its directory");
    if (le16(d, 4) == 0) fail("the ICO file holds no image");
    const std::uint32_t size = le32(d, 14), offset = le32(d, 18);
    // Testing offset first lets size be compared against d.size() - offset without any wraparound.
    if (size == 0 || offset > d.size() || size > d.size() - offset)
        fail("the ICO file's first image (" + std::to_string(size) + " bytes" + at(offset) +
             ") lies outside its " + std::to_string(d.size()) + " bytes");
    return {desc::PictureFormat::Ico, d[6] ? d[6] : 256, d[7] ? d[7] : 256, false};
}

}  // namespace

PictureHeader read_picture_header(desc::Bytes data) {
    // The format comes from desc::picture_format; an Unknown result leaves the switch and fails
    // below.
    switch (desc::picture_format(data)) {
        case desc::PictureFormat::Jpeg: return jpeg(data);
        case desc::PictureFormat::Gif: return gif(data);
        case desc::PictureFormat::Ico: return ico(data);
        case desc::PictureFormat::Unknown: break;
    }
    fail("the picture is no ICO, GIF or JPEG file");
}

}  // namespace velmora::core
