// The model laid out as the binary window description, byte for byte, every length computed.
#include <cstring>
#include <limits>
#include <string>

#include "velmora/description/codec.hpp"
#include "velmora/description/schema.hpp"

namespace velmora::desc {

namespace {

// Byte sink that stores every multi-byte value low byte first: u16(0x1234) appends 34 12.
class Out {
public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The float's IEEE bits are copied out with memcpy and written little-endian like any u32.
    void f32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void raw(const void* data, std::size_t n) {
        auto p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    // Writes a u32 placeholder and returns its position for patch().
    std::size_t placeholder() {
        u32(0);
        return bytes.size() - 4;
    }
    // at must be a position returned by placeholder(). The length is checked against 32 bits
    // before it is overwritten.
    void patch(std::size_t at, std::size_t value, const std::string& what) {
        if (value > std::numeric_limits<std::uint32_t>::max())
            throw WriteError(what + " does not fit in 32 bits");
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
};

// Returns the expected variant alternative, or throws a WriteError naming the encoding when the
// value holds another one.
template <class T>
const T& as(const Value& v, const std::string& where, Encoding e) {
    if (const T* p = std::get_if<T>(&v)) return *p;
    throw WriteError(where + ": the value is not a " + std::string(encoding_name(e)));
}

void write_value(Out& out, const Value& v, Encoding e, const std::string& where) {
    switch (e) {
        case Encoding::U8: out.u8(as<std::uint8_t>(v, where, e)); return;
        case Encoding::U16: out.u16(as<std::uint16_t>(v, where, e)); return;
        case Encoding::Colour: out.u32(as<Colour>(v, where, e).value); return;
        // Layout: u16 length, the bytes, then a zero that the length does not count; "ab" becomes
        // 02 00 61 62 00.
        case Encoding::String: {
            const std::string& s = as<Text>(v, where, e).bytes;
            if (s.size() > 0xffff)
                throw WriteError(where + ": a string holds at most 65535 bytes, this one " +
                                 std::to_string(s.size()));
            out.u16(static_cast<std::uint16_t>(s.size()));
            out.raw(s.data(), s.size());
            out.u8(0);
            return;
        }
        case Encoding::Rect:
        // ClientRect writes four 32-bit values, negatives in two's complement; Rect checks and
        // writes four 16-bit values.
        case Encoding::ClientRect: {
            const Rect& r = as<Rect>(v, where, e);
            for (std::int32_t x : {r.left, r.top, r.width, r.height}) {
                if (e == Encoding::ClientRect) {
                    out.u32(static_cast<std::uint32_t>(x));
                    continue;
                }
                if (x < -32768 || x > 32767)
                    throw WriteError(where + ": rectangle value " + std::to_string(x) +
                                     " lies outside -32768..32767");
                out.u16(static_cast<std::uint16_t>(x));
            }
            return;
        }
        // Fields are written in the order version, charset, style, weight, size, face length and
        // face, with no zero after the face.
        case Encoding::Font: {
            const Font& f = as<Font>(v, where, e);
            if (f.face.size() > 0xff)
                throw WriteError(where + ": a font face name holds at most 255 bytes");
            out.u8(f.version);
            out.u16(f.charset);
            out.u8(f.style);
            out.u16(f.weight);
            out.u32(f.size);
            out.u8(static_cast<std::uint8_t>(f.face.size()));
            out.raw(f.face.data(), f.face.size());
            return;
        }
        // The picture is wrapped in two lengths: a 1000-byte picture writes 1008, the 4-byte
        // "lt\0\0" tag, 1000, then the data. Only data that picture_format recognises is accepted.
        case Encoding::Picture: {
            Bytes data = as<Picture>(v, where, e).data;
            if (picture_format(data) == PictureFormat::Unknown)
                throw WriteError(where + ": the picture is no ICO, GIF or JPEG file");
            if (data.size() > std::numeric_limits<std::uint32_t>::max() - 8)
                throw WriteError(where + ": the picture is too large");
            out.u32(static_cast<std::uint32_t>(data.size() + 8));
            out.raw("lt\0\0", 4);
            out.u32(static_cast<std::uint32_t>(data.size()));
            out.raw(data.data(), data.size());
            return;
        }
        case Encoding::Scale: {
            const Scale& s = as<Scale>(v, where, e);
            // The floats must be present exactly when mode is 0, the same rule the parser
            // enforces.
            if (s.floats.has_value() != (s.mode == 0))
                throw WriteError(where +
                                 ": a scale block holds its four floats exactly when "
                                 "its scale mode is 0");
            out.u8(s.mode);
            out.u8(s.second);
            if (s.floats)
                for (float f : *s.floats) out.f32(f);
            out.u16(s.tail);
            return;
        }
    }
}

// Record layout: u32 length, index byte, u16 name length, name, zero, class code, then a code byte
// and value for each property, ending with 0xff.
void write_record(Out& out, const Record& r, unsigned index) {
    const std::string who = "record " + std::to_string(index) + " '" + r.name + "'";
    if (!valid_name(r.name))
        throw WriteError(who + ": a name is 1 to 65535 ASCII letters and digits");
    // Index 0 must be the form and every other index a control.
    if ((index == 0) != (r.klass == ClassCode::Form))
        throw WriteError(who + (index == 0 ? ": the first record must be the form"
                                           : ": a control cannot be of the form's class"));
    const ClassEntry* klass = find_class(static_cast<std::uint8_t>(r.klass));
    if (!klass) throw WriteError(who + ": unknown class");

    const std::size_t start = out.placeholder();
    out.u8(static_cast<std::uint8_t>(index));
    out.u16(static_cast<std::uint16_t>(r.name.size()));
    out.raw(r.name.data(), r.name.size());
    out.u8(0);
    out.u8(static_cast<std::uint8_t>(r.klass));
    // Starting at -1 lets code 0 come first; requiring strict ascent also rules out duplicate
    // codes.
    int previous = -1;
    for (const Property& p : r.properties) {
        const PropertyEntry* entry = find_property(*klass, p.code);
        if (!entry)
            throw WriteError(who + ": class " + std::string(klass->name) +
                             " has no property code " + std::to_string(p.code));
        if (p.code <= previous)
            throw WriteError(who + ": property codes must ascend, " + std::string(entry->name) +
                             " is out of order");
        previous = p.code;
        out.u8(p.code);
        write_value(out, p.value, entry->encoding, who + " " + std::string(entry->name));
    }
    out.u8(0xff);
    // The length counts from the placeholder itself, its own 4 bytes and the closing 0xff
    // included.
    out.patch(start, out.bytes.size() - start, who + "'s length");
}

}  // namespace

std::vector<std::uint8_t> write(const Description& d) {
    // The count has to fit the single count byte written below, and at least one control is
    // required.
    if (d.children.empty() || d.children.size() > 255)
        throw WriteError("a description holds 1 to 255 controls, this one " +
                         std::to_string(d.children.size()));
    // Handlers are bound by name: a name stands for one record only.
    for (std::size_t i = 0; i < d.children.size(); ++i) {
        const std::string& name = d.children[i].name;
        if (name == d.form.name)
            throw WriteError("record " + std::to_string(i + 1) + " '" + name +
                             "': the form has this name");
        // The pairwise comparison finds the first earlier record with the same name and reports
        // both record numbers.
        for (std::size_t j = 0; j < i; ++j)
            if (d.children[j].name == name)
                throw WriteError("record " + std::to_string(i + 1) + " '" + name + "': record " +
                                 std::to_string(j + 1) + " has this name");
    }
    Out out;
    // Header layout: leading bytes, control count, the three GUIDs, a run of zeros, then the total
    // length.
    out.raw(kLeadingBytes.data(), kLeadingBytes.size());
    out.u8(static_cast<std::uint8_t>(d.children.size()));
    for (const Guid* g : {&d.form_id, &d.interface_id, &d.class_id}) out.raw(g->bytes.data(), 16);
    out.bytes.resize(out.bytes.size() + kZeroRun, 0);
    const std::size_t total = out.placeholder();

    write_record(out, d.form, 0);
    // Marker bytes: 0x01 follows the form, 0x03 follows each control but the last, 0x02 follows
    // the last, and 0x04 closes the description.
    out.u8(0x01);
    for (std::size_t i = 0; i < d.children.size(); ++i) {
        write_record(out, d.children[i], static_cast<unsigned>(i + 1));
        out.u8(i + 1 < d.children.size() ? 0x03 : 0x02);
    }
    out.u8(0x04);
    // The total counts every byte from offset kHeaderSize to the end.
    out.patch(total, out.bytes.size() - kHeaderSize, "the total length");
    return std::move(out.bytes);
}

}  // namespace velmora::desc
