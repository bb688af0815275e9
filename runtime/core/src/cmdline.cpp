// Splitting a command line into words by the Windows rules.
#include "velmora/core/cmdline.hpp"

namespace velmora::core {
namespace {
bool blank(char16_t c) { return c == u' ' || c == u'\t'; }
}  // namespace

// Leading blanks are skipped, and a line of blanks alone yields no words. The program name and the
// arguments follow different rules, as the two loops below show.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> out;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && blank(line[i])) ++i;
    if (i == n) return out;

    // The program name: quotes toggle, a blank outside them ends it.
    std::u16string name;
    bool quoted = false;
    // In the name, backslashes are literal and a quote only toggles grouping. For example,
    // "C:\Program Files\a.exe" -b gives the first word C:\Program Files\a.exe.
    for (; i < n && (quoted || !blank(line[i])); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else
            name += line[i];
    }
    out.push_back(std::move(name));

    for (;;) {
        while (i < n && blank(line[i])) ++i;
        if (i == n) break;
        std::u16string arg;
        quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            // A run of backslashes is halved only when a quote follows it, and an odd count also
            // makes that quote literal. For example, three backslashes and a quote give one
            // backslash and a quote, while four give two backslashes and leave the quote to
            // toggle. Without a following quote, every backslash is kept.
            if (line[i] == u'\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == u'\\') ++slashes, ++i;
                if (i < n && line[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                    // An even count leaves the quote to group, below.
                } else {
                    arg.append(slashes, u'\\');
                }
            } else if (line[i] == u'"') {
                // Inside quotes, a doubled quote gives one literal quote and the text stays
                // quoted.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

}  // namespace velmora::core
