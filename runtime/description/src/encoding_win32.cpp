// Code page 936 through Windows itself.
#include <windows.h>

#include "velmora/description/encoding.hpp"

namespace velmora::desc {

std::u16string cp936_to_utf16(std::string_view bytes) {
    // MultiByteToWideChar fails on zero-length input, so an empty text returns early.
    if (bytes.empty()) return {};
    const int in = static_cast<int>(bytes.size());
    // The first call, with no output buffer, only measures. MB_ERR_INVALID_CHARS makes any invalid
    // byte fail with 0.
    const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), in, nullptr, 0);
    if (n <= 0)
        throw TextError("a " + std::to_string(bytes.size()) +
                        "-byte text is no code page 936 text");
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    // wchar_t is 16 bits on Windows, so the char16_t buffer receives exactly n units.
    MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), in,
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

}  // namespace velmora::desc
