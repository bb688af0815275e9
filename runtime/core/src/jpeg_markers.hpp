// One step of a walk over a JPEG file's markers, shared by the frame-header reader and
// the band cutter, so that both read the markers and their lengths alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::core {

struct JpegStep {
    enum Kind {
        End,         // the data ends before a marker's code
        NoMarker,    // no 0xFF where a marker must stand
        Standalone,  // TEM, RSTn, SOI or EOI: a marker without a segment
        Segment,     // a marker and its segment, within the data
        Short,       // the data ends inside the segment's length field
        Overlong,    // the stored length is under 2 or runs past the data
    };
    Kind kind = End;
    std::size_t at = 0;       // the marker's first 0xFF
    std::uint8_t marker = 0;  // its code; set for every kind but End and NoMarker
    std::size_t length = 0;   // the segment's stored length, counting itself
    std::size_t body_at = 0;  // where the segment's bytes after the length start
    std::span<const std::uint8_t> body;
    std::size_t next = 0;  // where the next marker stands (Standalone, Segment)
};

// What stands at `pos`: a marker (0xFF, any fill bytes, its code) and its segment.
inline JpegStep JpegStepAt(std::span<const std::uint8_t> d, std::size_t pos) {
    JpegStep s;
    s.at = pos;
    if (pos >= d.size()) return s;
    if (d[pos] != 0xFF) {
        s.kind = JpegStep::NoMarker;
        return s;
    }
    while (pos < d.size() && d[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= d.size()) return s;
    s.marker = d[pos++];
    if (s.marker == 0x01 || (s.marker >= 0xD0 && s.marker <= 0xD9)) {
        s.kind = JpegStep::Standalone;
        s.next = pos;
        return s;
    }
    if (d.size() - pos < 2) {
        s.kind = JpegStep::Short;
        return s;
    }
    s.length = static_cast<std::size_t>(d[pos] << 8 | d[pos + 1]);
    if (s.length < 2 || s.length > d.size() - pos) {
        s.kind = JpegStep::Overlong;
        return s;
    }
    s.kind = JpegStep::Segment;
    s.body_at = pos + 2;
    s.body = d.subspan(s.body_at, s.length - 2);
    s.next = pos + s.length;
    return s;
}

}  // namespace velmora::core
