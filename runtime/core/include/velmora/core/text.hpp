// Text conversions between the description's code page, the runtime's UTF-16 and the
// UTF-8 of POSIX and Qt's byte interfaces.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::core {

class TextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Code page 936 (GBK) bytes to UTF-16; throws TextError naming the bad byte.
// Implemented per platform (iconv, MultiByteToWideChar).
std::u16string Cp936ToUtf16(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace velmora::core
