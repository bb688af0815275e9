/*
 * Converts text between UTF-8 and code page 936 through the C library's iconv. Each call opens its
 * own converter, runs one conversion over the whole input and closes the converter before
 * reporting any failure.
 */
#include <cerrno>
#include <iconv.h>
#include <stdexcept>
#include <string>

#include "velmora/description/text.hpp"

namespace velmora::desc {
namespace {

// Throws std::runtime_error when the C library has no converter for the pair, and when some byte
// does not convert.
std::string convert(std::string_view in, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("no converter from ") + from + " to " + to);
    // The output buffer starts at four bytes per input byte plus four, and is cut back to the
    // bytes iconv actually wrote.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    int err = errno;
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) {
        // The failing offset is the number of input bytes consumed before iconv stopped. EINVAL
        // means the text ends partway through a character.
        std::size_t at = in.size() - src_left;
        throw std::runtime_error(std::string("text has no ") + to + " form at byte " +
                                 std::to_string(at) +
                                 (err == EINVAL ? " (incomplete character)" : ""));
    }
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

std::string utf8_to_cp936(std::string_view utf8) { return convert(utf8, "UTF-8", "CP936"); }
std::string cp936_to_utf8(std::string_view cp936) { return convert(cp936, "CP936", "UTF-8"); }

}  // namespace velmora::desc
