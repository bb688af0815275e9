// The one table of class and property codes. The reader, the writer and the text form
// all look codes up here, so a code can never mean one thing to one of them and
// another thing to another.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "velmora/description/model.hpp"

namespace velmora::desc {

struct PropertySpec {
    std::uint8_t code;
    std::string_view name;  // the name in the text form
    Encoding encoding;
};

struct ClassSpec {
    ClassCode code;
    std::string_view name;  // the name in the text form
    std::span<const PropertySpec> properties;  // ascending by code
};

std::span<const ClassSpec> classes();
const ClassSpec* find_class(std::uint8_t code);
const ClassSpec* find_class(std::string_view name);
const PropertySpec* find_property(const ClassSpec& klass, std::uint8_t code);
const PropertySpec* find_property(const ClassSpec& klass, std::string_view name);

std::string_view encoding_name(Encoding e);

// A record's value by its text-form name; null when the record does not hold it (the
// class default applies) or the class has no such property.
const Value* property(const Record& record, std::string_view name);

}  // namespace velmora::desc
