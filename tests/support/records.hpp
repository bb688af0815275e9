// Small made-up descriptions for tests: properties set by their text-form names.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "velmora/description/schema.hpp"

namespace velmora::testing {

// Sets the record's property `name` (as the source form names it), keeping the codes in
// ascending order as the writer wants them. A name its class lacks is a fault of the test.
inline void SetProperty(desc::Record& r, std::string_view name, desc::Value value) {
    const desc::ClassEntry* klass = desc::find_class(static_cast<std::uint8_t>(r.klass));
    const desc::PropertyEntry* p = klass ? desc::find_property(*klass, name) : nullptr;
    if (!p) throw std::logic_error(std::string(name) + " is no property of its class");
    r.properties.push_back({p->code, std::move(value)});
    std::sort(r.properties.begin(), r.properties.end(),
              [](const desc::Property& a, const desc::Property& b) { return a.code < b.code; });
}

}  // namespace velmora::testing
