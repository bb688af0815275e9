// Text for Windows calls: the runtime's UTF-16 as wchar_t, and UTF-8 messages.
#pragma once

#include <string>
#include <string_view>

namespace velmora::win32 {

// wchar_t is UTF-16 on Windows, so the runtime's strings pass through unchanged.
inline std::wstring wide(std::u16string_view text) { return {text.begin(), text.end()}; }

// Invalid UTF-8 becomes U+FFFD.
std::wstring from_utf8(std::string_view utf8);

}  // namespace velmora::win32
