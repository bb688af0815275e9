// The source form of a window description (TOML, UTF-8): what people edit and review.
// Host-side only; the programs embed the binary block built from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/description/model.hpp"

namespace velmora::desc {

// A fault in a source, at file:line:column.
class SourceError : public std::runtime_error {
public:
    SourceError(std::string file, unsigned line, unsigned column, const std::string& message);
    const std::string& file() const { return file_; }
    unsigned line() const { return line_; }
    unsigned column() const { return column_; }

private:
    std::string file_;
    unsigned line_;
    unsigned column_;
};

// A parsed source. The model's pictures are views into `pictures`, which moves with it.
struct Source {
    Description description;
    std::vector<std::vector<std::uint8_t>> pictures;
};

// The largest source file read: far above any form the block can hold in practice, and
// small enough that reading it never strains the machine.
inline constexpr std::uint64_t kMaxSourceBytes = 64u << 20;

// How deep a source may nest: keys of at most this many dotted parts, values (arrays,
// inline tables) at most this many levels deep. The form needs two of either; the bound
// keeps the TOML library's recursion far from the stack's end.
inline constexpr unsigned kMaxKeyParts = 32;
inline constexpr unsigned kMaxNesting = 32;

// Parses `text`; `file` names it in errors, and picture paths are relative to its folder.
// Throws SourceError.
Source parse_source(std::string_view text, const std::filesystem::path& file);

// Reads and parses a source file (a regular file of at most kMaxSourceBytes). Throws
// FileError when the file cannot be read, SourceError for what is in it.
Source load_source(const std::filesystem::path& file);

// Where the source refers to a picture: called once per picture value with the record,
// the property name and the picture; returns the path to print.
using PicturePath = std::function<std::string(const Record&, std::string_view, Bytes)>;

// The source of a description. A text that is not code page 936 throws TextError naming
// the record and the property.
std::string format_source(const Description& description, const PicturePath& picture_path);

}  // namespace velmora::desc
