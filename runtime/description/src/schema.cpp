// The one code table of classes and properties, and the lookups and typed access built on it.
#include "velmora/description/schema.hpp"

#include <algorithm>
#include <array>

#include "velmora/description/encoding.hpp"

namespace velmora::desc {
namespace {

using E = Encoding;

// Each entry gives the code stored in the block, the name used in the source form and the encoding
// of the value. The same name can have different codes in different classes: rect is 05 for a
// picture box but 04 for a command button.
constexpr std::array<PropertyEntry, 5> kPictureBox{{
    {0x03, "picture", E::Picture},
    {0x05, "rect", E::Rect},
    {0x12, "tab_index", E::U16},
    {0x1a, "scale", E::Scale},
    {0x39, "font", E::Font},
}};

constexpr std::array<PropertyEntry, 5> kLabel{{
    {0x01, "caption", E::String},
    {0x03, "back_colour", E::Colour},
    {0x05, "rect", E::Rect},
    {0x12, "tab_index", E::U16},
    {0x25, "font", E::Font},
}};

constexpr std::array<PropertyEntry, 5> kCommandButton{{
    {0x01, "caption", E::String},
    {0x04, "rect", E::Rect},
    {0x11, "tab_index", E::U16},
    {0x1d, "font", E::Font},
    {0x25, "tooltip", E::String},
}};

// Used only for record 0: both the reader and the parser tie the form class to the form record.
constexpr std::array<PropertyEntry, 14> kForm{{
    {0x01, "caption", E::String},
    {0x03, "back_colour", E::Colour},
    {0x19, "scale", E::Scale},
    {0x22, "border_style", E::U8},
    {0x23, "icon", E::Picture},
    {0x24, "link_topic", E::String},
    {0x26, "max_button", E::U8},
    {0x27, "min_button", E::U8},
    {0x35, "client", E::ClientRect},
    {0x40, "font", E::Font},
    {0x42, "opaque_42", E::U8},
    {0x43, "opaque_43", E::U8},
    {0x44, "opaque_44", E::U8},
    {0x46, "startup_position", E::U8},
}};

constexpr std::array<PropertyEntry, 2> kImage{{
    {0x02, "picture", E::Picture},
    {0x03, "rect", E::Rect},
}};

// Every lookup scans this array from the front, so an entry whose code or name repeated an earlier
// one would never be found.
const std::array<ClassEntry, 5> kClasses{{
    {ClassCode::PictureBox, "picture_box", kPictureBox},
    {ClassCode::Label, "label", kLabel},
    {ClassCode::CommandButton, "command_button", kCommandButton},
    {ClassCode::Form, "form", kForm},
    {ClassCode::Image, "image", kImage},
}};

}  // namespace

std::span<const ClassEntry> classes() { return kClasses; }

// Linear search over the class table; null for an unknown code, which the reader turns into a
// fault at the code's byte.
const ClassEntry* find_class(std::uint8_t code) {
    auto it = std::find_if(kClasses.begin(), kClasses.end(), [code](const ClassEntry& c) {
        return static_cast<std::uint8_t>(c.code) == code;
    });
    return it == kClasses.end() ? nullptr : &*it;
}

// Matches a source-form class name exactly, case included.
const ClassEntry* find_class(std::string_view name) {
    auto it = std::find_if(kClasses.begin(), kClasses.end(),
                           [name](const ClassEntry& c) { return c.name == name; });
    return it == kClasses.end() ? nullptr : &*it;
}

// Searches only the given class: one code means different properties in different classes, e.g. 03
// is picture for a picture box but back_colour for a label.
const PropertyEntry* find_property(const ClassEntry& klass, std::uint8_t code) {
    auto it = std::find_if(klass.properties.begin(), klass.properties.end(),
                           [code](const PropertyEntry& p) { return p.code == code; });
    return it == klass.properties.end() ? nullptr : &*it;
}

const PropertyEntry* find_property(const ClassEntry& klass, std::string_view name) {
    auto it = std::find_if(klass.properties.begin(), klass.properties.end(),
                           [name](const PropertyEntry& p) { return p.name == name; });
    return it == klass.properties.end() ? nullptr : &*it;
}

// Names for messages; "?" only for a value that no case names.
std::string_view encoding_name(Encoding e) {
    switch (e) {
        case E::U8: return "u8";
        case E::U16: return "u16";
        case E::Colour: return "colour";
        case E::String: return "string";
        case E::Rect: return "rectangle";
        case E::ClientRect: return "client rectangle";
        case E::Font: return "font";
        case E::Picture: return "picture";
        case E::Scale: return "scale block";
    }
    return "?";
}

// The first property with the code; in a record from the reader the ascending check allows at most
// one.
const Property* Record::find(std::uint8_t code) const {
    auto it = std::find_if(properties.begin(), properties.end(),
                           [code](const Property& p) { return p.code == code; });
    return it == properties.end() ? nullptr : &*it;
}

// Goes from the record's class to the property's code by name, then to the stored property; null
// when the class or name is unknown to the table or the record lacks the property.
const Value* property(const Record& record, std::string_view name) {
    const ClassEntry* klass = find_class(static_cast<std::uint8_t>(record.klass));
    if (!klass) return nullptr;
    const PropertyEntry* entry = find_property(*klass, name);
    if (!entry) return nullptr;
    const Property* p = record.find(entry->code);
    return p ? &p->value : nullptr;
}

// e.g. "Label1 (record at byte 120)".
std::string where(const Record& record) {
    return record.name + " (record at byte " + std::to_string(record.offset) + ")";
}

// A conversion fault is rethrown with the record and property in front, e.g. "Label1 (record at
// byte 120): its caption: …".
std::u16string decode_text(const Record& record, std::string_view what, std::string_view bytes) {
    try {
        return cp936_to_utf16(bytes);
    } catch (const TextError& e) {
        throw TextError(where(record) + ": its " + std::string(what) + ": " + e.what());
    }
}

// An absent property gives empty text, not an error.
std::u16string text_of(const Record& record, std::string_view name) {
    const Text* t = get<Text>(record, name);
    return t ? decode_text(record, name, t->bytes) : std::u16string();
}

}  // namespace velmora::desc
