// The one table of class and property codes. The reader, the writer and the source form
// all look codes up here, so a code can never mean one thing to one of them and
// another thing to another.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velmora/description/model.hpp"

namespace velmora::desc {

struct PropertyEntry {
    std::uint8_t code;
    std::string_view name;  // the name in the source form
    Encoding encoding;
};

struct ClassEntry {
    ClassCode code;
    std::string_view name;                      // the name in the source form
    std::span<const PropertyEntry> properties;  // ascending by code
};

std::span<const ClassEntry> classes();
const ClassEntry* find_class(std::uint8_t code);
const ClassEntry* find_class(std::string_view name);
const PropertyEntry* find_property(const ClassEntry& klass, std::uint8_t code);
const PropertyEntry* find_property(const ClassEntry& klass, std::string_view name);

std::string_view encoding_name(Encoding e);

// A record's value by its text-form name; null when the record does not hold it (the
// class default applies) or the class has no such property.
const Value* property(const Record& record, std::string_view name);

// The same, typed: null also when the value is of another type.
template <class T>
const T* get(const Record& record, std::string_view name) {
    const Value* v = property(record, name);
    return v ? std::get_if<T>(v) : nullptr;
}

// "Label3 (record at byte 1234)": how errors name a record of a read description.
std::string where(const Record& record);

// A text property (or a font's face name, `bytes`) decoded to UTF-16; empty when the
// record does not hold it. Throws TextError naming the record and the property.
std::u16string text_of(const Record& record, std::string_view name);
std::u16string decode_text(const Record& record, std::string_view what, std::string_view bytes);

}  // namespace velmora::desc
