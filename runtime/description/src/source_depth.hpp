// A first look at a source before the TOML library sees it: how deep its keys and values go.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::desc {

struct DepthFault {
    unsigned line = 1, column = 1;
    std::string message;
};

// The first key with more than kMaxKeyParts dotted parts, or the first array or inline
// table nested deeper than kMaxNesting; nothing when the text stays within both.
// Malformed text is left to the TOML library to name.
std::optional<DepthFault> too_deep(std::string_view text);

}  // namespace velmora::desc
