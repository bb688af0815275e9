// The source form read into a description: bounded, checked, every fault at file:line:column.
#include <algorithm>
#include <cmath>
#include <map>

#include <toml++/toml.h>

#include "velmora/description/codec.hpp"
#include "velmora/description/encoding.hpp"
#include "velmora/description/host_file.hpp"
#include "velmora/description/schema.hpp"
#include "velmora/description/source.hpp"
#include "source_depth.hpp"

namespace velmora::desc {

// The message reads "file:line:column: message", e.g. "win.toml:12:5: name must be a string";
// file, line and column are also kept apart.
SourceError::SourceError(std::string file, unsigned line, unsigned column,
                         const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         message),
      file_(std::move(file)),
      line_(line),
      column_(column) {}

namespace {

class Parser {
public:
    // name_ is the path as text, used in every message and passed to toml::parse as the source's
    // path.
    Parser(const std::filesystem::path& file) : file_(file), name_(file.string()) {}

    // Only the region's start is reported.
    [[noreturn]] void fail(const toml::source_region& at, const std::string& message) const {
        throw SourceError(name_, at.begin.line, at.begin.column, message);
    }

    // Order: bound the depth, parse TOML, reject unknown sections, read the ids, the form, then
    // the controls in file order. out_ is moved out at the end, so a Parser serves one call.
    Source parse(std::string_view text) {
        // Runs before toml::parse, which recurses once per level; its fault comes out in the same
        // file:line:column form.
        if (auto deep = too_deep(text))
            throw SourceError(name_, deep->line, deep->column, deep->message);
        toml::table root;
        try {
            // toml++ in its exception form throws parse_error; its region and description become a
            // SourceError.
            root = toml::parse(text, name_);
        } catch (const toml::parse_error& e) {
            fail(e.source(), std::string(e.description()));
        }
        // Only three top-level keys are allowed, so a misspelt section fails here instead of being
        // ignored.
        for (auto&& [key, node] : root)
            if (key != "description" && key != "form" && key != "control")
                fail(key.source(), "unknown section '" + std::string(key.str()) +
                                       "' (expected description, form, control)");

        const toml::table& head = table_at(root, "description", root.source());
        for (auto&& [key, node] : head)
            if (key != "form_id" && key != "interface_id" && key != "class_id")
                fail(key.source(), "unknown key '" + std::string(key.str()) +
                                       "' (expected form_id, interface_id, class_id)");
        // Each id is required; guid() fails at the [description] table when one is missing.
        out_.description.form_id = guid(head, "form_id");
        out_.description.interface_id = guid(head, "interface_id");
        out_.description.class_id = guid(head, "class_id");

        out_.description.form = record(table_at(root, "form", root.source()), true);
        const toml::node* controls = root.get("control");
        if (!controls) fail(root.source(), "missing [[control]] entries");
        const toml::array* list = controls->as_array();
        if (!list || !list->is_array_of_tables())
            fail(controls->source(), "'control' must be an array of tables ([[control]])");
        // The block stores the child count in one byte, so more controls could not be written.
        if (list->size() > 255) fail(controls->source(), "a window holds at most 255 controls");
        // as_table() cannot be null here: the array was checked above to hold only tables.
        for (const toml::node& n : *list)
            out_.description.children.push_back(record(*n.as_table(), false));
        return std::move(out_);
    }

private:
    // where is the region blamed when the key is missing, normally the parent's own.
    const toml::table& table_at(const toml::table& parent, std::string_view key,
                                const toml::source_region& where) const {
        const toml::node* n = parent.get(key);
        if (!n) fail(where, "missing [" + std::string(key) + "]");
        if (!n->is_table()) fail(n->source(), "'" + std::string(key) + "' must be a table");
        return *n->as_table();
    }

    // A missing key has no position of its own, so the fault points at the table's start.
    const toml::node& required(const toml::table& t, std::string_view key) const {
        const toml::node* n = t.get(key);
        if (!n) fail(t.source(), "missing '" + std::string(key) + "'");
        return *n;
    }

    std::string string(const toml::node& n, std::string_view what) const {
        if (!n.is_string()) fail(n.source(), std::string(what) + " must be a string");
        return n.as_string()->get();
    }

    // lo and hi are inclusive; the value is checked as a 64-bit integer, so the callers' narrowing
    // casts never wrap.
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

    // Integers count as numbers, so size = 9 works as well as 9.0.
    double number(const toml::node& n, std::string_view what) const {
        if (n.is_floating_point()) return n.as_floating_point()->get();
        if (n.is_integer()) return static_cast<double>(n.as_integer()->get());
        fail(n.source(), std::string(what) + " must be a number");
    }

    // The UTF-8 string is converted to code page 936; a conversion fault is reported at the node
    // with what in front.
    std::string cp936(const toml::node& n, std::string_view what) const {
        try {
            return utf8_to_cp936(string(n, what));
        } catch (const std::runtime_error& e) {
            fail(n.source(), std::string(what) + ": " + e.what());
        }
    }

    // Exactly {8-4-4-4-12 hexadecimal digits}: no sign, no 0x, no blanks.
    Guid guid(const toml::table& t, std::string_view key) const {
        const toml::node& n = required(t, key);
        const std::string s = string(n, key);
        // Each dot stands for one hexadecimal digit; every other character must match exactly,
        // braces and hyphens included.
        static constexpr std::string_view kShape = "{........-....-....-....-............}";
        auto hex = [](char ch) -> int {
            if (ch >= '0' && ch <= '9') return ch - '0';
            if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
            if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
            return -1;
        };
        // Digit d goes into the low nibble of byte d/2 after the earlier digit moves to the high
        // nibble, so "AB" becomes 0xab.
        std::array<std::uint8_t, 16> digits{};  // in text order
        // A wrong length fails before the loop, so the indexing into kShape stays in range.
        bool ok = s.size() == kShape.size();
        std::size_t d = 0;
        for (std::size_t i = 0; ok && i < s.size(); ++i) {
            if (kShape[i] != '.') {
                ok = s[i] == kShape[i];
                continue;
            }
            const int v = hex(s[i]);
            ok = v >= 0;
            if (ok) digits[d / 2] = static_cast<std::uint8_t>(digits[d / 2] << 4 | v);
            ++d;
        }
        if (!ok)
            fail(n.source(),
                 std::string(key) + " must look like {01234567-89AB-CDEF-0123-456789ABCDEF}");
        // The first three fields are stored little-endian.
        Guid g;
        // Reverses bytes 0–3, swaps 4–5 and 6–7 and keeps 8–15: text {01234567-89AB-CDEF-…} is
        // stored as 67 45 23 01 AB 89 EF CD, then the rest as written.
        static constexpr std::array<std::size_t, 16> kStored{3, 2, 1,  0,  5,  4,  7,  6,
                                                             8, 9, 10, 11, 12, 13, 14, 15};
        for (std::size_t i = 0; i < 16; ++i) g.bytes[i] = digits[kStored[i]];
        return g;
    }

    // Allows only the listed keys; which of them are required is left to the caller.
    const toml::table& inline_table(const toml::node& n, std::string_view what,
                                    std::initializer_list<std::string_view> keys) const {
        if (!n.is_table()) fail(n.source(), std::string(what) + " must be a table");
        const toml::table& t = *n.as_table();
        for (auto&& [key, v] : t)
            if (std::find(keys.begin(), keys.end(), key.str()) == keys.end())
                fail(key.source(),
                     "unknown key '" + std::string(key.str()) + "' in " + std::string(what));
        return t;
    }

    Value value(const toml::node& n, const PropertyEntry& entry) {
        const std::string what(entry.name);
        switch (entry.encoding) {
            // integer() has already checked the range, so these casts keep the value.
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
                // Rect is stored in 16 bits and ClientRect in 32, as the reader reads them.
                const bool narrow = entry.encoding == Encoding::Rect;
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
                // The reader takes the face length from one byte, so 255 is the most it can hold.
                if (f.face.size() > 255) fail(n.source(), "a font face holds at most 255 bytes");
                const toml::node& size = required(t, "size");
                double points = number(size, "size");
                // Points are stored in ten-thousandths: 8.25 becomes 82500. The product must lie
                // within 1e-6 of a whole number, so 8.00001 (80000.1) fails.
                double scaled = points * 10000.0;
                double rounded = std::nearbyint(scaled);
                // Written as a negation so NaN, for which every comparison is false, is rejected
                // too.
                if (!(rounded >= 0 && rounded <= 4294967295.0) ||
                    std::fabs(scaled - rounded) > 1e-6)
                    fail(size.source(), "size must be 0 to 429496.7295 points in steps of 0.0001");
                f.size = static_cast<std::uint32_t>(rounded);
                f.weight =
                    static_cast<std::uint16_t>(integer(required(t, "weight"), "weight", 0, 0xffff));
                f.charset = static_cast<std::uint16_t>(
                    integer(required(t, "charset"), "charset", 0, 0xffff));
                // style and version are optional; when absent they keep Font's initial values.
                if (const toml::node* s = t.get("style"))
                    f.style = static_cast<std::uint8_t>(integer(*s, "style", 0, 0xff));
                if (const toml::node* v = t.get("version"))
                    f.version = static_cast<std::uint8_t>(integer(*v, "version", 0, 0xff));
                return f;
            }
            case Encoding::Picture: {
                // The path is taken relative to the source file's folder; an absolute path
                // replaces it, as std::filesystem's / does.
                const std::filesystem::path p = file_.parent_path() / string(n, what);
                // A block holds all pictures in 32-bit lengths; what is left of that
                // bounds each read.
                const std::uint64_t room = kMaxPictureBytes - pictures_bytes_;
                std::vector<std::uint8_t> data;
                try {
                    data = read_regular_file(p, room);
                } catch (const FileError& e) {
                    fail(n.source(), std::string("picture ") + e.what());
                }
                if (picture_format(data) == PictureFormat::Unknown)
                    fail(n.source(), "picture '" + p.string() + "' is no ICO, GIF or JPEG file");
                // Counted only after the format check passes.
                pictures_bytes_ += data.size();
                // out_.pictures owns the bytes and Picture keeps a view of them; when the outer
                // vector grows, the inner vectors are moved and their buffers stay put.
                out_.pictures.push_back(std::move(data));
                return Picture{out_.pictures.back()};
            }
            case Encoding::Scale: {
                const toml::table& t = inline_table(n, what, {"mode", "second", "floats", "tail"});
                Scale s;
                const toml::node& mode = required(t, "mode");
                s.mode = static_cast<std::uint8_t>(integer(mode, "mode", 0, 0xff));
                s.second =
                    static_cast<std::uint8_t>(integer(required(t, "second"), "second", 0, 0xff));
                s.tail =
                    static_cast<std::uint16_t>(integer(required(t, "tail"), "tail", 0, 0xffff));
                const toml::node* floats = t.get("floats");
                // floats must be present exactly when mode is 0, the same test the reader uses to
                // read them; the fault points at floats when present, else at mode.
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
        fail(n.source(), "unsupported encoding");
    }

    Record record(const toml::table& t, bool is_form) {
        Record r;
        const toml::node& name = required(t, "name");
        r.name = string(name, "name");
        if (!valid_name(r.name))
            fail(name.source(), "name must be 1 to 65535 ASCII letters and digits");
        // Handlers are bound by name: a name stands for one record only.
        const auto [first, fresh] = names_.emplace(r.name, name.source().begin);
        if (!fresh)
            fail(name.source(), "name '" + r.name + "' is already used at line " +
                                    std::to_string(first->second.line) + ", column " +
                                    std::to_string(first->second.column));

        // A form's class is not written in the source but taken from the table; a control's class
        // must be a table entry other than form.
        const ClassEntry* klass = find_class("form");
        if (!is_form) {
            const toml::node& k = required(t, "class");
            std::string kname = string(k, "class");
            klass = find_class(kname);
            if (!klass || klass->code == ClassCode::Form)
                fail(k.source(), "unknown control class '" + kname +
                                     "' (expected picture_box, label, command_button, image)");
        }
        r.klass = klass->code;
        for (auto&& [key, node] : t) {
            // name and, for controls, class are record fields, not properties; a class key on the
            // form fails below as an unknown property.
            if (key == "name" || (!is_form && key == "class")) continue;
            const PropertyEntry* entry = find_property(*klass, key.str());
            if (!entry)
                fail(key.source(), "unknown property '" + std::string(key.str()) + "' for class " +
                                       std::string(klass->name));
            r.properties.push_back(Property{entry->code, value(node, *entry)});
        }
        // Table iteration does not follow code order; sorting gives the ascending codes the reader
        // requires.
        std::sort(r.properties.begin(), r.properties.end(),
                  [](const Property& a, const Property& b) { return a.code < b.code; });
        return r;
    }

    // Every picture of a block fits in its 32-bit total length.
    static constexpr std::uint64_t kMaxPictureBytes = 0xffffffffu - kHeaderSize;

    std::filesystem::path file_;
    std::string name_;
    Source out_;
    // Bytes of all pictures read so far, bounded by kMaxPictureBytes.
    std::uint64_t pictures_bytes_ = 0;
    // The first position of each name, for the duplicate-name message.
    std::map<std::string, toml::source_position> names_;
};

}  // namespace

// file is used only for messages and to resolve picture paths; the text is not read from it.
Source parse_source(std::string_view text, const std::filesystem::path& file) {
    return Parser(file).parse(text);
}

Source load_source(const std::filesystem::path& file) {
    // The file's size is bounded by kMaxSourceBytes before parsing; its bytes are viewed as text
    // with no conversion, as UTF-8 for the TOML library.
    const std::vector<std::uint8_t> bytes = read_regular_file(file, kMaxSourceBytes);
    return parse_source(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        file);
}

}  // namespace velmora::desc
