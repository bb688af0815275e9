// Command lines as Windows splits them, for the platforms that start programs from
// an argument vector.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::core {

// The program name follows the rule for a module name: quotes group, nothing escapes.
// The arguments follow the C runtime's rules: blanks and tabs separate; quotes group;
// "" inside quotes is one quote; backslashes are literal unless they precede a quote,
// where 2n backslashes give n and the quote groups, 2n+1 give n and a literal quote.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

}  // namespace velmora::core
