// UTF-8 messages to the wide strings that Windows calls take.
#include "text.hpp"

#include <windows.h>

namespace velmora::win32 {

std::wstring from_utf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int in = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data(), n);
    return out;
}

}  // namespace velmora::win32
