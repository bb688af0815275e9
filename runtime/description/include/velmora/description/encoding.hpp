// Text conversions between the description's code page 936 (GBK), the runtime's UTF-16
// and UTF-8. The one place that calls the platform's converter.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::desc {

class TextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Code page 936 bytes to UTF-16; throws TextError naming the bad byte. Through iconv on
// POSIX and MultiByteToWideChar on Windows.
std::u16string cp936_to_utf16(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

#ifndef _WIN32
// Host side (the source form): UTF-8 <-> code page 936, throwing TextError as above.
std::string utf8_to_cp936(std::string_view utf8);
std::string cp936_to_utf8(std::string_view cp936);
#endif

}  // namespace velmora::desc
