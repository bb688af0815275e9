// The source form written from a description: what `velmora-form dump` prints.
#include <cstdio>
#include <sstream>

#include "velmora/description/encoding.hpp"
#include "velmora/description/schema.hpp"
#include "velmora/description/source.hpp"

namespace velmora::desc {
namespace {

// A stored text in UTF-8; a text that is no code page 936 names its record and property.
std::string utf8(const Record& r, std::string_view what, std::string_view cp936) {
    // Code page 936 to UTF-16 through decode_text, whose faults already name the record, then
    // UTF-16 to UTF-8.
    return utf16_to_utf8(decode_text(r, what, cp936));
}

std::string toml_string(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        auto b = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20 || b == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", b);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string float_text(float f) {
    char buf[32];
    // Nine significant digits are enough for any float to read back as the same float; e.g. 0.1f
    // prints as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    std::string s = buf;
    // A whole value such as 2 prints as "2", which TOML reads as an integer; the suffix makes it
    // 2.0. The 'n' covers nan and inf, which need none.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // stays a TOML float
    return s;
}

// size is in ten-thousandths of a point: 82500 gives "8" and ".2500", trimmed to "8.25"; 90000
// gives "9.0", since trimming stops at two characters.
std::string points_text(std::uint32_t size) {
    std::string s = std::to_string(size / 10000);
    std::uint32_t frac = size % 10000;
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", frac);
    std::string f = buf;
    while (f.size() > 2 && f.back() == '0') f.pop_back();
    return s + f;
}

std::string value_text(const Record& r, const PropertyEntry& entry, const Value& v,
                       const PicturePath& picture_path) {
    // The Value alternative is picked by the entry's encoding; std::get throws bad_variant_access
    // if the stored value holds another.
    switch (entry.encoding) {
        case Encoding::U8: return std::to_string(std::get<std::uint8_t>(v));
        case Encoding::U16: return std::to_string(std::get<std::uint16_t>(v));
        case Encoding::Colour: {
            char buf[16];
            // Eight uppercase digits, e.g. 0x8000000F.
            std::snprintf(buf, sizeof buf, "0x%08X", std::get<Colour>(v).value);
            return buf;
        }
        case Encoding::String: return toml_string(utf8(r, entry.name, std::get<Text>(v).bytes));
        case Encoding::Rect:
        case Encoding::ClientRect: {
            const Rect& x = std::get<Rect>(v);
            // Written as left, top, width, height, the order source_parse reads them back in.
            return "[" + std::to_string(x.left) + ", " + std::to_string(x.top) + ", " +
                   std::to_string(x.width) + ", " + std::to_string(x.height) + "]";
        }
        case Encoding::Font: {
            const Font& f = std::get<Font>(v);
            // style and version are always written, though the parser treats them as optional.
            return "{ face = " + toml_string(utf8(r, "font face", f.face)) +
                   ", size = " + points_text(f.size) + ", weight = " + std::to_string(f.weight) +
                   ", charset = " + std::to_string(f.charset) +
                   ", style = " + std::to_string(f.style) +
                   ", version = " + std::to_string(f.version) + " }";
        }
        case Encoding::Picture:
            // The data is not written inline: picture_path receives it and returns the path text
            // to write.
            return toml_string(picture_path(r, entry.name, std::get<Picture>(v).data));
        case Encoding::Scale: {
            const Scale& s = std::get<Scale>(v);
            std::string out =
                "{ mode = " + std::to_string(s.mode) + ", second = " + std::to_string(s.second);
            // floats exist only when the reader saw mode 0, which keeps the parser's rule that
            // floats appear exactly when mode is 0.
            if (s.floats) {
                out += ", floats = [";
                for (std::size_t i = 0; i < 4; ++i)
                    out += (i ? ", " : "") + float_text((*s.floats)[i]);
                out += "]";
            }
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%04X", s.tail);
            return out + ", tail = " + buf + " }";
        }
    }
    return "";
}

// klass and entry are used without a null check; records from read or parse only carry classes and
// codes found in the table.
void format_record(std::ostringstream& out, const Record& r, const PicturePath& picture_path) {
    const ClassEntry* klass = find_class(static_cast<std::uint8_t>(r.klass));
    out << "name = " << toml_string(r.name) << "\n";
    // The form's class is implied by the [form] section, so class is written only for controls.
    if (r.klass != ClassCode::Form) out << "class = " << toml_string(klass->name) << "\n";
    // Properties come out in record order, ascending by code.
    for (const Property& p : r.properties) {
        const PropertyEntry* entry = find_property(*klass, p.code);
        out << entry->name << " = " << value_text(r, *entry, p.value, picture_path) << "\n";
    }
}

}  // namespace

// Writes [description] with the three ids, then [form], then one [[control]] per child in stored
// order, with a blank line before each section.
std::string format_source(const Description& d, const PicturePath& picture_path) {
    std::ostringstream out;
    out << "[description]\n"
        << "form_id = " << toml_string(guid_text(d.form_id)) << "\n"
        << "interface_id = " << toml_string(guid_text(d.interface_id)) << "\n"
        << "class_id = " << toml_string(guid_text(d.class_id)) << "\n\n[form]\n";
    format_record(out, d.form, picture_path);
    for (const Record& r : d.children) {
        out << "\n[[control]]\n";
        format_record(out, r, picture_path);
    }
    return out.str();
}

}  // namespace velmora::desc
