/*
 * Converts window descriptions between TOML text and the in-memory Description model, in both
 * directions. Parsing goes through a Parser that reads the [description] GUIDs, the one [form]
 * table and the [[control]] array, and checks each key against the class and property schema. It
 * throws a SourceError with the TOML line and column at the first problem, so nothing partial is
 * returned. Property values are converted by their schema encoding: text and font faces go from
 * UTF-8 to CP936 bytes, and pictures are read from files beside the TOML file. Formatting walks
 * the model the other way, and a caller-supplied PicturePath names each picture.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <toml++/toml.h>

#include "velmora/description/encoding.hpp"
#include "velmora/description/schema.hpp"
#include "velmora/description/text.hpp"

namespace velmora::desc {

// The base class is built first, so file is still whole when the "file:line:column: message" text
// is formed, before it is moved into file_; what() alone locates the error, while the fields keep
// the parts apart.
SourceError::SourceError(std::string file, unsigned line, unsigned column,
                         const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                         ": " + message),
      file_(std::move(file)),
      line_(line),
      column_(column) {}

namespace {

// ------------------------------------------------------------------ parsing

class Parser {
public:
    // The path is kept for resolving picture files next to it, and its string form names the
    // source in every error and in toml::parse.
    Parser(const std::filesystem::path& file) : file_(file), name_(file.string()) {}

    // Every validation failure ends here, reporting only the start of the offending region.
    [[noreturn]] void fail(const toml::source_region& at, const std::string& message) const {
        throw SourceError(name_, at.begin.line, at.begin.column, message);
    }

    // Checks run in a fixed order: top-level sections, GUIDs, then the form, then the controls.
    // out_ is moved out at the end, so a Parser serves one call.
    Source parse(std::string_view text) {
        toml::table root;
        try {
            // A TOML syntax error becomes a SourceError at the position toml++ reports.
            root = toml::parse(text, name_);
        } catch (const toml::parse_error& e) {
            fail(e.source(), std::string(e.description()));
        }
        // Any section besides the three named ones is rejected before anything is read.
        for (auto&& [key, node] : root)
            if (key != "description" && key != "form" && key != "control")
                fail(key.source(), "unknown section '" + std::string(key.str()) +
                                       "' (expected description, form, control)");

        // A missing [description] is reported at the root table, since there is no node to point
        // at.
        const toml::table& head = table_at(root, "description", root.source());
        for (auto&& [key, node] : head)
            if (key != "form_id" && key != "interface_id" && key != "class_id")
                fail(key.source(), "unknown key '" + std::string(key.str()) +
                                       "' (expected form_id, interface_id, class_id)");
        out_.description.form_id = guid(head, "form_id");
        out_.description.interface_id = guid(head, "interface_id");
        out_.description.class_id = guid(head, "class_id");

        // The form goes through record with is_form set, so it takes no class key and uses the
        // "form" class.
        out_.description.form = record(table_at(root, "form", root.source()), true);
        const toml::node* controls = root.get("control");
        if (!controls) fail(root.source(), "missing [[control]] entries");
        const toml::array* list = controls->as_array();
        if (!list || !list->is_array_of_tables())
            fail(controls->source(), "'control' must be an array of tables ([[control]])");
        // The writer stores the control count in one byte, hence the limit of 255.
        if (list->size() > 255) fail(controls->source(), "a window holds at most 255 controls");
        // as_table cannot be null here, because is_array_of_tables was checked above.
        for (const toml::node& n : *list) out_.description.children.push_back(record(*n.as_table(), false));
        return std::move(out_);
    }

private:
    // where locates the error when the key is absent; a present key of the wrong type is reported
    // at its own node.
    const toml::table& table_at(const toml::table& parent, std::string_view key,
                                const toml::source_region& where) const {
        const toml::node* n = parent.get(key);
        if (!n) fail(where, "missing [" + std::string(key) + "]");
        if (!n->is_table()) fail(n->source(), "'" + std::string(key) + "' must be a table");
        return *n->as_table();
    }

    // A missing key is reported at the enclosing table's region.
    const toml::node& required(const toml::table& t, std::string_view key) const {
        const toml::node* n = t.get(key);
        if (!n) fail(t.source(), "missing '" + std::string(key) + "'");
        return *n;
    }

    std::string string(const toml::node& n, std::string_view what) const {
        if (!n.is_string()) fail(n.source(), std::string(what) + " must be a string");
        return n.as_string()->get();
    }

    // Both bounds are inclusive; the type error also states the range, so one message covers both
    // mistakes.
    std::int64_t integer(const toml::node& n, std::string_view what, std::int64_t lo,
                         std::int64_t hi) const {
        if (!n.is_integer())
            fail(n.source(), std::string(what) + " must be an integer from " + std::to_string(lo) +
                                 " to " + std::to_string(hi));
        std::int64_t v = n.as_integer()->get();
        if (v < lo || v > hi)
            fail(n.source(), std::string(what) + " " + std::to_string(v) + " is out of range " +
                                 std::to_string(lo) + ".." + std::to_string(hi));
        return v;
    }

    // Integers are accepted as numbers, so size = 9 reads the same as size = 9.0.
    double number(const toml::node& n, std::string_view what) const {
        if (n.is_floating_point()) return n.as_floating_point()->get();
        if (n.is_integer()) return static_cast<double>(n.as_integer()->get());
        fail(n.source(), std::string(what) + " must be a number");
    }

    // A failed UTF-8 to CP936 conversion is reported at the node, prefixed with the field name.
    std::string cp936(const toml::node& n, std::string_view what) const {
        try {
            return utf8_to_cp936(string(n, what));
        } catch (const std::runtime_error& e) {
            fail(n.source(), std::string(what) + ": " + e.what());
        }
    }

    // For {01234567-89AB-CDEF-0123-456789ABCDEF}, the first three fields are stored low byte first
    // (67 45 23 01, AB 89, EF CD), and the last eight bytes keep text order (01 23 45 67 89 AB CD
    // EF).
    Guid guid(const toml::table& t, std::string_view key) const {
        const toml::node& n = required(t, key);
        std::string s = string(n, key);
        unsigned a = 0, b = 0, c = 0, d[8] = {};
        int used = 0;
        // %n stores how many characters were consumed.
        int got = std::sscanf(s.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &a, &b, &c,
                              &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &used);
        // All 11 fields, 38 consumed characters and a 38-character string are required; this
        // rejects missing fields and trailing text, and since no field may exceed its width, 38
        // characters also leaves none short.
        if (got != 11 || used != 38 || s.size() != 38)
            fail(n.source(), std::string(key) +
                                 " must look like {01234567-89AB-CDEF-0123-456789ABCDEF}");
        Guid g;
        for (int i = 0; i < 4; ++i) g.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
        for (int i = 0; i < 2; ++i) g.bytes[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(b >> (8 * i));
        for (int i = 0; i < 2; ++i) g.bytes[static_cast<std::size_t>(6 + i)] = static_cast<std::uint8_t>(c >> (8 * i));
        for (std::size_t i = 0; i < 8; ++i) g.bytes[8 + i] = static_cast<std::uint8_t>(d[i]);
        return g;
    }

    // Only unknown keys are rejected here; which keys are required or optional is left to the
    // caller.
    const toml::table& inline_table(const toml::node& n, std::string_view what,
                                    std::initializer_list<std::string_view> keys) const {
        if (!n.is_table()) fail(n.source(), std::string(what) + " must be a table");
        const toml::table& t = *n.as_table();
        for (auto&& [key, v] : t)
            if (std::find(keys.begin(), keys.end(), key.str()) == keys.end())
                fail(key.source(), "unknown key '" + std::string(key.str()) + "' in " + std::string(what));
        return t;
    }

    // The returned Value alternative follows the property's encoding, which is the alternative the
    // writer's write_value expects for it.
    Value value(const toml::node& n, const PropertySpec& spec) {
        const std::string what(spec.name);
        switch (spec.encoding) {
            case Encoding::U8: return static_cast<std::uint8_t>(integer(n, what, 0, 0xff));
            case Encoding::U16: return static_cast<std::uint16_t>(integer(n, what, 0, 0xffff));
            case Encoding::Colour:
                return Colour{static_cast<std::uint32_t>(integer(n, what, 0, 0xffffffff))};
            case Encoding::String: return Text{cp936(n, what)};
            case Encoding::Rect:
            case Encoding::ClientRect: {
                const toml::array* a = n.as_array();
                if (!a || a->size() != 4)
                    fail(n.source(), what + " must be [left, top, width, height]");
                // Rect values must fit 16-bit signed, because the writer stores them as u16;
                // ClientRect takes the full 32-bit range.
                const bool narrow = spec.encoding == Encoding::Rect;
                const std::int64_t lo = narrow ? -32768 : INT32_MIN;
                const std::int64_t hi = narrow ? 32767 : INT32_MAX;
                std::int32_t v[4];
                for (std::size_t i = 0; i < 4; ++i)
                    v[i] = static_cast<std::int32_t>(integer((*a)[i], what, lo, hi));
                return Rect{v[0], v[1], v[2], v[3]};
            }
            case Encoding::Font: {
                const toml::table& t = inline_table(
                    n, what, {"face", "size", "weight", "charset", "style", "version"});
                Font f;
                f.face = cp936(required(t, "face"), "face");
                // The limit applies to the CP936 bytes, not the UTF-8 characters, because the
                // writer stores the face length in one byte.
                if (f.face.size() > 255) fail(n.source(), "a font face holds at most 255 bytes");
                const toml::node& size = required(t, "size");
                double points = number(size, "size");
                // Size is kept as an integer count of ten-thousandths of a point. 9.75 becomes
                // 97500; 9.1 scales to about 91000.00000000001, which the 1e-6 tolerance accepts
                // as 91000; 9.00005 scales to 90000.5, which is off by 0.5 and rejected.
                double scaled = points * 10000.0;
                double rounded = std::nearbyint(scaled);
                // The negated comparison also rejects NaN, for which every comparison is false.
                if (!(rounded >= 0 && rounded <= 4294967295.0) || std::fabs(scaled - rounded) > 1e-6)
                    fail(size.source(), "size must be 0 to 429496.7295 points in steps of 0.0001");
                f.size = static_cast<std::uint32_t>(rounded);
                f.weight = static_cast<std::uint16_t>(integer(required(t, "weight"), "weight", 0, 0xffff));
                f.charset = static_cast<std::uint16_t>(integer(required(t, "charset"), "charset", 0, 0xffff));
                // style and version are optional; when absent they keep Font's default.
                if (const toml::node* s = t.get("style"))
                    f.style = static_cast<std::uint8_t>(integer(*s, "style", 0, 0xff));
                if (const toml::node* v = t.get("version"))
                    f.version = static_cast<std::uint8_t>(integer(*v, "version", 0, 0xff));
                return f;
            }
            case Encoding::Picture: {
                std::string rel = string(n, what);
                // The picture path is resolved against the TOML file's directory; an absolute rel
                // replaces it entirely, as std::filesystem operator/ does.
                std::filesystem::path p = file_.parent_path() / rel;
                std::ifstream in(p, std::ios::binary);
                if (!in) fail(n.source(), "cannot read picture file '" + p.string() + "'");
                std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
                // The writer stores the picture length plus 8 in 32 bits, so the size is capped
                // below that.
                if (data.size() > 0xfffffff0u) fail(n.source(), "picture file too large");
                // The bytes are stored in out_.pictures, which travels with the returned Source,
                // and the Picture value is built from that stored element.
                out_.pictures.push_back(std::move(data));
                return Picture{out_.pictures.back()};
            }
            case Encoding::Scale: {
                const toml::table& t = inline_table(n, what, {"mode", "second", "floats", "tail"});
                Scale s;
                const toml::node& mode = required(t, "mode");
                s.mode = static_cast<std::uint8_t>(integer(mode, "mode", 0, 0xff));
                s.second = static_cast<std::uint8_t>(integer(required(t, "second"), "second", 0, 0xff));
                s.tail = static_cast<std::uint16_t>(integer(required(t, "tail"), "tail", 0, 0xffff));
                const toml::node* floats = t.get("floats");
                // The floats must be present exactly when mode is 0. The error points at floats
                // when they are present but not allowed, and otherwise at mode.
                if ((floats != nullptr) != (s.mode == 0))
                    fail(floats ? floats->source() : mode.source(),
                         "a scale block has four floats exactly when its mode is 0");
                if (floats) {
                    const toml::array* a = floats->as_array();
                    if (!a || a->size() != 4) fail(floats->source(), "floats must be four numbers");
                    std::array<float, 4> f{};
                    for (std::size_t i = 0; i < 4; ++i)
                        f[i] = static_cast<float>(number((*a)[i], "floats"));
                    s.floats = f;
                }
                return s;
            }
        }
        // Reached only for an encoding value that none of the cases handle.
        fail(n.source(), "unsupported encoding");
    }

    Record record(const toml::table& t, bool is_form) {
        Record r;
        const toml::node& name = required(t, "name");
        r.name = string(name, "name");
        // A name is 1 to 65535 ASCII letters and digits; the writer rejects any name outside this
        // rule.
        if (r.name.empty() || r.name.size() > 0xffff ||
            !std::all_of(r.name.begin(), r.name.end(), [](char ch) {
                return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
            }))
            fail(name.source(), "name must be ASCII letters and digits");

        // A form always uses the "form" class; a control must name a class that exists and is not
        // the form's.
        const ClassSpec* klass = find_class("form");
        if (!is_form) {
            const toml::node& k = required(t, "class");
            std::string kname = string(k, "class");
            klass = find_class(kname);
            if (!klass || klass->code == ClassCode::Form)
                fail(k.source(), "unknown control class '" + kname +
                                     "' (expected picture_box, label, command_button, image)");
        }
        r.klass = klass->code;
        // TOML forbids duplicate keys in a table, so each property appears at most once per
        // record.
        for (auto&& [key, node] : t) {
            if (key == "name" || (!is_form && key == "class")) continue;
            const PropertySpec* spec = find_property(*klass, key.str());
            if (!spec)
                fail(key.source(), "unknown property '" + std::string(key.str()) + "' for class " +
                                       std::string(klass->name));
            r.properties.push_back(Property{spec->code, value(node, *spec)});
        }
        // The writer requires property codes in strictly ascending order, so properties are sorted
        // by code, whatever the key order in the TOML text.
        std::sort(r.properties.begin(), r.properties.end(),
                  [](const Property& a, const Property& b) { return a.code < b.code; });
        return r;
    }

    std::filesystem::path file_;
    std::string name_;
    // Collects the description and the picture bytes while parsing; parse moves it out at the end.
    Source out_;
};

// ------------------------------------------------------------------ formatting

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
    // Nine significant digits are enough for any float to read back as the same value.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    std::string s = buf;
    // Output with no '.', exponent or 'n' (as in nan and inf) gets ".0" added; 1.0f prints "1" and
    // becomes "1.0".
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // stays a TOML float
    return s;
}

// Reverses the parser's scaling by 10000 and trims trailing zeros: 97500 gives "9" and ".7500",
// which becomes "9.75"; 90000 gives ".0000", which trims to ".0", leaving "9.0".
std::string points_text(std::uint32_t size) {
    std::string s = std::to_string(size / 10000);
    std::uint32_t frac = size % 10000;
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", frac);
    std::string f = buf;
    while (f.size() > 2 && f.back() == '0') f.pop_back();
    return s + f;
}

// Each case prints TOML that the parser's value() reads back into the same Value, including hex
// integers for colours and tails.
std::string value_text(const Record& r, const PropertySpec& spec, const Value& v,
                       const PicturePath& picture_path) {
    switch (spec.encoding) {
        case Encoding::U8: return std::to_string(std::get<std::uint8_t>(v));
        case Encoding::U16: return std::to_string(std::get<std::uint16_t>(v));
        case Encoding::Colour: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08X", std::get<Colour>(v).value);
            return buf;
        }
        case Encoding::String: return toml_string(cp936_to_utf8(std::get<Text>(v).bytes));
        case Encoding::Rect:
        case Encoding::ClientRect: {
            const Rect& x = std::get<Rect>(v);
            return "[" + std::to_string(x.left) + ", " + std::to_string(x.top) + ", " +
                   std::to_string(x.width) + ", " + std::to_string(x.height) + "]";
        }
        case Encoding::Font: {
            const Font& f = std::get<Font>(v);
            // All six font keys are always written, including the optional style and version.
            return "{ face = " + toml_string(cp936_to_utf8(f.face)) + ", size = " + points_text(f.size) +
                   ", weight = " + std::to_string(f.weight) + ", charset = " +
                   std::to_string(f.charset) + ", style = " + std::to_string(f.style) +
                   ", version = " + std::to_string(f.version) + " }";
        }
        case Encoding::Picture:
            // The callback receives the record, the property name and the picture bytes, and
            // returns the path written into the text.
            return toml_string(picture_path(r, spec.name, std::get<Picture>(v).data));
        case Encoding::Scale: {
            const Scale& s = std::get<Scale>(v);
            std::string out = "{ mode = " + std::to_string(s.mode) + ", second = " +
                              std::to_string(s.second);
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

// The class line is written only for controls, matching the keys record() expects. Properties
// follow in their stored order.
void format_record(std::ostringstream& out, const Record& r, const PicturePath& picture_path) {
    const ClassSpec* klass = find_class(static_cast<std::uint8_t>(r.klass));
    out << "name = " << toml_string(r.name) << "\n";
    if (r.klass != ClassCode::Form) out << "class = " << toml_string(klass->name) << "\n";
    for (const Property& p : r.properties) {
        const PropertySpec* spec = find_property(*klass, p.code);
        out << spec->name << " = " << value_text(r, *spec, p.value, picture_path) << "\n";
    }
}

}  // namespace

// The file is not read here; it only names the source in errors and anchors relative picture
// paths.
Source parse_text(std::string_view text, const std::filesystem::path& file) {
    return Parser(file).parse(text);
}

Source load_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // An unreadable file is reported at 1:1, since there is no parsed position.
    if (!in) throw SourceError(file.string(), 1, 1, "cannot read the file");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_text(text, file);
}

// Writes the sections in the layout parse reads: [description], [form], then one [[control]] table
// per child, in order.
std::string format_text(const Description& d, const PicturePath& picture_path) {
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
