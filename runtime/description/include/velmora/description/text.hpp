// The text form of a window description (TOML, UTF-8): what people edit and review.
// Host-side only; the programs embed the binary block built from it.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/description/model.hpp"

namespace velmora::desc {

// A fault in a text form, at file:line:column.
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

// A parsed text form. The model's pictures are views into `pictures`, which moves
// with it.
struct Source {
    Description description;
    std::vector<std::vector<std::uint8_t>> pictures;
};

// Parses `text`; `file` names it in errors, and picture paths are relative to its folder.
Source parse_text(std::string_view text, const std::filesystem::path& file);
Source load_text(const std::filesystem::path& file);

// Where the text form refers to a picture: called once per picture value with the
// record, the property name and the picture; returns the path to print.
using PicturePath = std::function<std::string(const Record&, std::string_view, Bytes)>;

std::string format_text(const Description& description, const PicturePath& picture_path);

}  // namespace velmora::desc
