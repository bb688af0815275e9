// The window description as typed data: what the reader produces, the writer
// consumes and the source form shows. Pictures are views: after a read they point into
// the block, so the block must outlive the model.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::desc {

using Bytes = std::span<const std::uint8_t>;

// A GUID in its stored 16-byte layout (first three fields little-endian).
struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const Guid&, const Guid&) = default;
};

enum class ClassCode : std::uint8_t {
    PictureBox = 0x00,
    Label = 0x01,
    CommandButton = 0x04,
    Form = 0x0d,
    Image = 0x18,
};

// How a property's value is laid out in the block.
enum class Encoding : std::uint8_t {
    U8,
    U16,
    Colour,      // u32, 0x00BBGGRR
    String,      // u16 byte count, code page 936 bytes, 00
    Rect,        // four i16
    ClientRect,  // four i32
    Font,        // persisted standard font
    Picture,     // u32 k, "lt\0\0", u32 d, d bytes of image file
    Scale,       // mode, byte, [four f32 when mode is 0], u16
};

struct Colour {
    std::uint32_t value = 0;  // 0x00BBGGRR
    friend bool operator==(const Colour&, const Colour&) = default;
};

// Code page 936 bytes as stored, without the closing 00.
struct Text {
    std::string bytes;
    friend bool operator==(const Text&, const Text&) = default;
};

// Both rectangle encodings share this type; the encoding decides the stored width.
struct Rect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Font {
    // The style flags as stored.
    static constexpr std::uint8_t kItalic = 0x02;
    static constexpr std::uint8_t kUnderline = 0x04;
    static constexpr std::uint8_t kStrikeOut = 0x08;

    std::uint8_t version = 1;
    std::uint16_t charset = 0;
    std::uint8_t style = 0;  // kItalic | kUnderline | kStrikeOut
    std::uint16_t weight = 400;
    std::uint32_t size = 0;  // points x 10000
    std::string face;        // code page 936 bytes
    friend bool operator==(const Font&, const Font&) = default;
};

// The image file, whole. A view: into the block after a read, into the caller's
// storage before a write.
struct Picture {
    Bytes data;
    friend bool operator==(const Picture& a, const Picture& b) {
        return a.data.size() == b.data.size() &&
               std::equal(a.data.begin(), a.data.end(), b.data.begin());
    }
};

// The kinds of image file a picture may hold, told by their signatures.
enum class PictureFormat : std::uint8_t { Unknown, Ico, Gif, Jpeg };
PictureFormat picture_format(Bytes data);

struct Scale {
    std::uint8_t mode = 0;
    std::uint8_t second = 0;
    std::optional<std::array<float, 4>> floats;  // present exactly when mode is 0
    std::uint16_t tail = 0;
    friend bool operator==(const Scale&, const Scale&) = default;
};

using Value = std::variant<std::uint8_t, std::uint16_t, Colour, Text, Rect, Font, Picture, Scale>;

struct Property {
    std::uint8_t code = 0;
    Value value;
    friend bool operator==(const Property&, const Property&) = default;
};

// One object: the form or a control. Its index is its place (0 for the form, then
// 1..N in list order), so the model does not store it.
struct Record {
    std::string name;  // ASCII letters and digits
    ClassCode klass = ClassCode::Form;
    std::vector<Property> properties;  // codes strictly ascending

    // Where the record stood in the block it was read from (0 for a built model).
    std::size_t offset = 0;
    std::size_t length = 0;

    const Property* find(std::uint8_t code) const;
    friend bool operator==(const Record& a, const Record& b) {
        return a.name == b.name && a.klass == b.klass && a.properties == b.properties;
    }
};

struct Description {
    Guid form_id;
    Guid interface_id;
    Guid class_id;
    Record form;
    std::vector<Record> children;
    friend bool operator==(const Description& a, const Description& b) {
        return a.form_id == b.form_id && a.interface_id == b.interface_id &&
               a.class_id == b.class_id && a.form == b.form && a.children == b.children;
    }
};

// A record's name: 1 to 65535 ASCII letters and digits. Handlers are bound by name, so
// names are also unique within a description.
bool valid_name(std::string_view name);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the usual registry form.
std::string guid_text(const Guid& guid);

// The fixed bytes of every description.
inline constexpr std::array<std::uint8_t, 4> kLeadingBytes{0xff, 0xcc, 0x31, 0x00};
inline constexpr std::size_t kHeaderSize = 89;  // the total length field follows
inline constexpr std::size_t kZeroRun = 36;

}  // namespace velmora::desc
