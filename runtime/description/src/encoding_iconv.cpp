// Code page 936 through the C library's iconv.
#include <cerrno>
#include <cstdio>
#include <iconv.h>

#include "velmora/description/encoding.hpp"

namespace velmora::desc {
namespace {

// Converts `in` between two iconv encodings; `fault` says what is wrong with a byte that
// does not convert.
std::string convert(std::string_view in, const char* from, const char* to, const char* fault) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw TextError(std::string("the C library has no converter from ") + from + " to " + to);
    std::string out(in.size() * 4 + 4, '\0');  // enough for any of the three directions
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // errno is saved at once, before iconv_close can overwrite it.
    const int err = errno;
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) {
        // The number of input bytes iconv consumed before stopping. It always leaves input
        // unconverted when it fails, so in[at] is within the text.
        const std::size_t at = in.size() - src_left;
        char hex[8];
        // Builds messages such as "byte 3 (0xFF) of a 5-byte text is no code page 936 character".
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(in[at]));
        throw TextError("byte " + std::to_string(at) + " (" + hex + ") of a " +
                        std::to_string(in.size()) + "-byte text " +
                        (err == EINVAL ? "starts an incomplete character" : fault));
    }
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

std::u16string cp936_to_utf16(std::string_view bytes) {
    const std::string raw = convert(bytes, "CP936", "UTF-16LE", "is no code page 936 character");
    // UTF-16LE puts the low byte first, so each pair is joined low | high << 8. For example, 0x41
    // 0x00 gives U+0041. An odd trailing byte is dropped by the division.
    std::u16string out(raw.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                       static_cast<unsigned char>(raw[2 * i + 1]) << 8);
    return out;
}

// Converting from UTF-8, a character that has no code page 936 form is reported with this file's
// own fault text.
std::string utf8_to_cp936(std::string_view utf8) {
    return convert(utf8, "UTF-8", "CP936", "has no code page 936 form");
}

std::string cp936_to_utf8(std::string_view cp936) {
    return convert(cp936, "CP936", "UTF-8", "is no code page 936 character");
}

}  // namespace velmora::desc
