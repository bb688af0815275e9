// The model's small rules: picture signatures, names and identifiers.
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "velmora/description/model.hpp"

namespace velmora::desc {

PictureFormat picture_format(Bytes d) {
    auto starts = [&](std::initializer_list<std::uint8_t> sig) {
        // Data shorter than a signature never matches, so short data yields Unknown without
        // reading past its end.
        return d.size() >= sig.size() && std::equal(sig.begin(), sig.end(), d.begin());
    };
    if (starts({0x00, 0x00, 0x01, 0x00})) return PictureFormat::Ico;
    // GIF87a and GIF89a are both accepted.
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
        return PictureFormat::Gif;
    if (starts({0xff, 0xd8, 0xff})) return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

bool valid_name(std::string_view name) {
    // Rejects empty names and names longer than 65535 bytes.
    if (name.empty() || name.size() > 0xffff) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        // Bytes are compared as unsigned, so any byte of 0x80 or above fails.
        const auto b = static_cast<unsigned char>(ch);
        return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    });
}

std::string guid_text(const Guid& g) {
    const auto& b = g.bytes;
    // The braced text is 38 characters, which leaves room for the terminator.
    char buf[40];
    // The first three fields are stored little-endian, so their bytes print reversed, while the
    // last eight print in stored order. For example, stored bytes 01 02 03 04 begin the text as
    // {04030201-.
    std::snprintf(buf, sizeof buf,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return buf;
}

}  // namespace velmora::desc
