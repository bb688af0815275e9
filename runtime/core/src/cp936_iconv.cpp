// Code page 936 through the C library's iconv.
#include <cerrno>
#include <cstdio>
#include <iconv.h>

#include "velmora/core/text.hpp"

namespace velmora::core {

std::u16string Cp936ToUtf16(std::string_view bytes) {
    // A converter is opened for each call and closed before any throw, so none outlives the call.
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw TextError("the C library has no code page 936 converter");
    std::u16string out(bytes.size() + 1, u'\0');  // never more units than bytes
    char* src = const_cast<char*>(bytes.data());
    std::size_t src_left = bytes.size();
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t dst_left = out.size() * sizeof(char16_t);
    const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // errno is saved first, because iconv_close may change it.
    const int err = errno;
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
    {
        // src_left counts the bytes left unconverted, so at is the offset of the byte where iconv
        // stopped. EINVAL means the text ends inside a character; any other failure is reported as
        // an invalid byte.
        const std::size_t at = bytes.size() - src_left;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[at]));
        throw TextError("byte " + std::to_string(at) + " (" + hex + ") of a " +
                        std::to_string(bytes.size()) + "-byte text " +
                        (err == EINVAL ? "starts an incomplete" : "is no") +
                        " code page 936 character");
    }
    // dst_left counts unused bytes. For example, 4 input bytes give a buffer of 5 units (10
    // bytes); two ASCII bytes and one double-byte character write 3 units, leaving 4 bytes (2
    // units), so the string is cut to 3.
    out.resize(out.size() - dst_left / sizeof(char16_t));
    return out;
}

}  // namespace velmora::core
