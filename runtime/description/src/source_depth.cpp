// Bounds a source's key parts and value nesting before parsing: the TOML library
// recurses once per level, so a deep enough source would overflow the stack.
#include "source_depth.hpp"

#include <vector>

#include "velmora/description/source.hpp"

namespace velmora::desc {
namespace {

// Follows TOML's lexical structure only as far as depth needs: strings and comments
// (whose brackets and dots do not count), keys, and the brackets that open values.
class Scanner {
public:
    explicit Scanner(std::string_view text) : t_(text) {}

    std::optional<DepthFault> run() {
        while (!end() && !fault_) {
            if (stack_.empty())
                statement();
            else
                value_part();
        }
        return fault_;
    }

private:
    bool end() const { return i_ >= t_.size(); }
    char peek(std::size_t k = 0) const { return i_ + k < t_.size() ? t_[i_ + k] : '\0'; }

    void advance() {
        const auto c = static_cast<unsigned char>(t_[i_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xc0) != 0x80) {  // columns count characters, not UTF-8 bytes
            ++column_;
        }
    }

    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') advance();
    }

    void skip_comment() {
        while (!end() && peek() != '\n') advance();
    }

    void set_fault(unsigned line, unsigned column, std::string message) {
        if (!fault_) fault_ = DepthFault{line, column, std::move(message)};
    }

    // A string of any of TOML's four kinds; an unclosed one ends where TOML says it is
    // wrong, and the parser reports it.
    void skip_string() {
        const char q = peek();
        const bool basic = q == '"';
        if (peek(1) == q && peek(2) == q) {
            advance(), advance(), advance();
            while (!end()) {
                if (basic && peek() == '\\') {
                    advance();
                    if (!end()) advance();
                    continue;
                }
                if (peek() == q && peek(1) == q && peek(2) == q) {
                    advance(), advance(), advance();
                    for (int extra = 0; extra < 2 && peek() == q; ++extra) advance();
                    return;
                }
                advance();
            }
            return;
        }
        advance();
        while (!end() && peek() != '\n') {
            if (basic && peek() == '\\') {
                advance();
                if (!end() && peek() != '\n') advance();
                continue;
            }
            if (peek() == q) {
                advance();
                return;
            }
            advance();
        }
    }

    static bool bare(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    }

    // A key, bare or quoted parts joined by dots.
    void key() {
        skip_blanks();
        const unsigned line = line_, column = column_;
        unsigned parts = 0;
        while (!end()) {
            if (peek() == '"' || peek() == '\'') {
                skip_string();
            } else if (bare(peek())) {
                while (bare(peek())) advance();
            } else {
                break;
            }
            if (++parts > kMaxKeyParts) {
                set_fault(line, column,
                          "a key of more than " + std::to_string(kMaxKeyParts) + " dotted parts");
                return;
            }
            skip_blanks();
            if (peek() != '.') break;
            advance();
            skip_blanks();
        }
    }

    // At the start of a line outside any value: a blank or comment line, a table
    // header, or a key and its value.
    void statement() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\r') advance();
        if (end()) return;
        if (peek() == '\n') return advance();
        if (peek() == '#') return skip_comment();
        if (peek() == '[') {
            advance();
            if (peek() == '[') advance();
        }
        key();
        value_part();
    }

    // The rest of a statement: strings, comments and the brackets of its value, until
    // the line ends outside every bracket.
    void value_part() {
        while (!end() && !fault_) {
            const char c = peek();
            if (c == '\n') {
                advance();
                if (stack_.empty()) return;
            } else if (c == '#') {
                skip_comment();
            } else if (c == '"' || c == '\'') {
                skip_string();
            } else if (c == '[' || c == '{') {
                if (stack_.size() >= kMaxNesting)
                    return set_fault(
                        line_, column_,
                        "values nested more than " + std::to_string(kMaxNesting) + " levels deep");
                stack_.push_back(c);
                advance();
                if (c == '{') key();
            } else if (c == ']' || c == '}') {
                if (!stack_.empty()) stack_.pop_back();
                advance();
            } else if (c == ',') {
                advance();
                if (!stack_.empty() && stack_.back() == '{') key();
            } else {
                advance();
            }
        }
    }

    std::string_view t_;
    std::size_t i_ = 0;
    unsigned line_ = 1, column_ = 1;
    std::vector<char> stack_;
    std::optional<DepthFault> fault_;
};

}  // namespace

std::optional<DepthFault> too_deep(std::string_view text) { return Scanner(text).run(); }

}  // namespace velmora::desc
