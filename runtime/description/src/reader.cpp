// The binary window description read into its model: every byte checked, every fault at its offset.
#include <cstdio>
#include <cstring>
#include <string>

#include "velmora/description/codec.hpp"
#include "velmora/description/schema.hpp"

namespace velmora::desc {

namespace {

// A record's name follows its length (4 bytes), index (1) and name length (2).
constexpr std::size_t kNameOffset = 7;

// Formats v as lowercase hexadecimal, zero-padded to width digits; e.g. hex(0x0d, 2) gives "0d".
// snprintf cuts the text to the 16-byte buffer rather than writing past it.
std::string hex(std::uint32_t v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*x", width, v);
    return buf;
}

// Builds the ReadError message; e.g. offset 42, record "record 3 'Label1'" and expected "a u8
// value" give "window description, byte 42 (record 3 'Label1'): expected a u8 value". An empty
// record leaves out the parenthesis.
std::string describe(std::size_t offset, const std::string& record, const std::string& expected) {
    std::string where = "window description, byte " + std::to_string(offset);
    if (!record.empty()) where += " (" + record + ")";
    return where + ": expected " + expected;
}

// Where a cursor reads, for error messages; made into text only when a read fails.
struct Place {
    // Compared by content with strcmp in text(), so it must point at a NUL-terminated string.
    const char* what;  // "header", "record", "after record", "end"
    unsigned index = 0;
    // A view, not a copy: the text it names must outlive every cursor holding this Place, which is
    // why read() reserves the child vector before filling it.
    std::string_view name;  // the record's name once it is known

    // "header" and "end" print as the bare word; any other place adds its index and, once known,
    // the quoted name, e.g. "record 2 'Cmd1'" or "after record 0".
    std::string text() const {
        std::string s = what;
        if (std::strcmp(what, "header") == 0 || std::strcmp(what, "end") == 0) return s;
        s += " " + std::to_string(index);
        if (!name.empty()) s += " '" + std::string(name) + "'";
        return s;
    }
};

// Reads forward through [pos, limit) of the block; every read is checked against
// limit, which never lies past the block's end.
class Cursor {
public:
    // pos may lie at or past limit; remaining() then reports zero and every read fails instead of
    // wrapping.
    Cursor(Bytes block, std::size_t pos, std::size_t limit, Place place)
        : block_(block), pos_(pos), limit_(limit), place_(place) {}

    std::size_t pos() const { return pos_; }
    // Zero when the cursor starts at or past its limit (a total length too small for
    // even the form's record puts the limit before the first record).
    std::size_t remaining() const { return pos_ < limit_ ? limit_ - pos_ : 0; }
    std::string record() const { return place_.text(); }

    // at may differ from pos_, so a fault can point at the start of the value it concerns rather
    // than where reading stopped.
    [[noreturn]] void fail(std::size_t at, const std::string& expected) const {
        throw ReadError(at, place_.text(), expected);
    }

    // Comparing n with remaining() instead of adding n to pos_ means a count read from the block
    // cannot make the sum wrap.
    void need(std::size_t n, const char* what) const {
        if (n > remaining())
            fail(pos_, std::string(what) + " (" + std::to_string(n) + " bytes), but only " +
                           std::to_string(remaining()) + " remain before byte " +
                           std::to_string(limit_));
    }

    std::uint8_t u8(const char* what) {
        need(1, what);
        return block_[pos_++];
    }
    std::uint16_t u16(const char* what) {
        need(2, what);
        // Little-endian: the byte at pos_ is the low one, so bytes 34 12 give 0x1234. The bytes
        // are promoted to int before the shift, so no bits are lost.
        auto v = static_cast<std::uint16_t>(block_[pos_] | block_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32(const char* what) {
        need(4, what);
        std::uint32_t v = 0;
        // Builds the value from the byte at pos_+3 down to pos_, so it is little-endian too: bytes
        // 78 56 34 12 give 0x12345678.
        for (int i = 3; i >= 0; --i) v = v << 8 | block_[pos_ + static_cast<std::size_t>(i)];
        pos_ += 4;
        return v;
    }
    // The same bits taken as two's complement: 0xffff gives -1.
    std::int16_t i16(const char* what) { return static_cast<std::int16_t>(u16(what)); }
    std::int32_t i32(const char* what) { return static_cast<std::int32_t>(u32(what)); }
    // memcpy moves the bit pattern into the float without the aliasing a pointer cast would need.
    float f32(const char* what) {
        std::uint32_t bits = u32(what);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Returns a view into the block, not a copy; it stays valid only while the block's storage
    // does.
    Bytes take(std::size_t n, const char* what) {
        need(n, what);
        Bytes b = block_.subspan(pos_, n);
        pos_ += n;
        return b;
    }
    // The position is kept before the read so the fault names the byte that differs; with no byte
    // left, u8's own need() fault is raised at the same position.
    void expect(std::uint8_t want, const std::string& what) {
        std::size_t at = pos_;
        if (u8(what.c_str()) != want)
            fail(at, what + " " + hex(want, 2) + ", found " + hex(block_[at], 2));
    }

private:
    Bytes block_;
    std::size_t pos_;
    std::size_t limit_;
    Place place_;
};

// Reads one value laid out as encoding says, advancing c; each read passes its own description for
// the fault message, and all reads stop at the cursor's limit, the record's end-of-properties
// byte.
Value read_value(Cursor& c, Encoding encoding) {
    switch (encoding) {
        case Encoding::U8: return c.u8("a u8 value");
        case Encoding::U16: return c.u16("a u16 value");
        case Encoding::Colour: return Colour{c.u32("a colour")};
        // A 16-bit byte count, that many bytes, then a 00 that is not part of the text; a count of
        // 0 still needs the 00.
        case Encoding::String: {
            std::uint16_t count = c.u16("a string's byte count");
            Bytes text = c.take(count, "the string's text");
            c.expect(0x00, "the string's closing byte");
            return Text{std::string(text.begin(), text.end())};
        }
        case Encoding::Rect:
        case Encoding::ClientRect: {
            // Four signed fields left, top, width, height: ClientRect stores each in 4 bytes (16
            // in all), Rect in 2 bytes sign-extended to 32 bits (8 in all).
            const bool wide = encoding == Encoding::ClientRect;
            std::int32_t v[4];
            for (std::int32_t& x : v) x = wide ? c.i32("a client rectangle") : c.i16("a rectangle");
            return Rect{v[0], v[1], v[2], v[3]};
        }
        // Fixed fields of 1+2+1+2+4+1 = 11 bytes, little-endian, then a face of as many bytes as
        // the one-byte count m says (0 to 255), with no closing byte.
        case Encoding::Font: {
            Font f;
            f.version = c.u8("a font value");
            f.charset = c.u16("a font value");
            f.style = c.u8("a font value");
            f.weight = c.u16("a font value");
            f.size = c.u32("a font value");
            std::uint8_t m = c.u8("a font value");
            Bytes face = c.take(m, "the font's face name");
            f.face.assign(face.begin(), face.end());
            return f;
        }
        // Layout: 32-bit value length k, four fixed header bytes, 32-bit data length d, then d
        // data bytes; k counts the header and d fields with the data, so a 100-byte picture has k
        // = 108 and d = 100.
        case Encoding::Picture: {
            std::size_t at = c.pos();
            std::uint32_t k = c.u32("a picture value's length");
            // Checked before anything else is read, so a k larger than the rest of the record is
            // reported at the length itself.
            if (k > c.remaining())
                c.fail(at, "a picture value length of at most " + std::to_string(c.remaining()) +
                               " (what is left of the record), found " + std::to_string(k));
            for (std::uint8_t b :
                 {std::uint8_t{0x6c}, std::uint8_t{0x74}, std::uint8_t{0}, std::uint8_t{0}})
                c.expect(b, "picture header byte");
            std::size_t d_at = c.pos();
            std::uint32_t d = c.u32("the picture's data length");
            // The k < 8 test comes first so k - 8 cannot wrap; in that case the message shows 0 as
            // the expected data length.
            if (k < 8 || d != k - 8)
                c.fail(d_at, "picture data length " + std::to_string(k < 8 ? 0 : k - 8) +
                                 " (the value's length " + std::to_string(k) + " less 8), found " +
                                 std::to_string(d) + " (value at byte " + std::to_string(at) + ")");
            const std::size_t data_at = c.pos();
            Picture picture{c.take(d, "the picture's data")};
            // Only the form of the bytes is checked, by picture_format; the data stays a view into
            // the block.
            if (picture_format(picture.data) == PictureFormat::Unknown)
                c.fail(data_at, "picture data in ICO, GIF or JPEG form");
            return picture;
        }
        // Bytes mode and second, four 32-bit floats only when mode is 0, then a 16-bit tail: 4
        // bytes for a nonzero mode, 20 for mode 0.
        case Encoding::Scale: {
            Scale s;
            s.mode = c.u8("a scale block");
            s.second = c.u8("a scale block");
            if (s.mode == 0) {
                std::array<float, 4> f{};
                for (float& x : f) x = c.f32("a scale block's floats");
                s.floats = f;
            }
            s.tail = c.u16("a scale block");
            return s;
        }
    }
    // Reached only for an Encoding value that no case names; fail never returns, so no value
    // follows.
    c.fail(c.pos(), "a known encoding");
}

// Reads the record at pos whose end-of-properties byte must lie before limit.
Record read_record(Bytes block, std::size_t pos, std::size_t limit, unsigned index) {
    // This first cursor reads only the length; the record's own end is not known until it is read.
    Cursor c(block, pos, limit, Place{"record", index, {}});
    std::uint32_t length = c.u32("a record length");
    // The shortest record: length, index, name length, one name byte, 00, class, ff.
    if (length < 11 || length > c.remaining() + 4)
        c.fail(pos, "a record length from 11 up to " + std::to_string(limit - pos) +
                        " (its end-of-properties byte before byte " + std::to_string(limit) +
                        "), found " + std::to_string(length));
    // The length counts from the length field itself through the ff, so a record of length 11 at
    // byte 60 ends at byte 70. The check above (length ≤ remaining + 4) keeps end before limit.
    const std::size_t end = pos + length - 1;  // the end-of-properties byte
    // From here every read stops before end, so no field or value can consume the ff byte; it is
    // checked on its own after the loop.
    c = Cursor(block, c.pos(), end, Place{"record", index, {}});

    std::size_t at = c.pos();
    // The stored index must equal the record's position: 0 for the form, then 1, 2, … for the
    // children in order.
    std::uint8_t stored_index = c.u8("the record's index");
    if (stored_index != index)
        c.fail(at, "index " + std::to_string(index) + ", found " + std::to_string(stored_index));

    at = c.pos();
    std::uint16_t n = c.u16("the name length");
    if (n == 0) c.fail(at, "a name length of at least 1");
    Bytes name = c.take(n, "the record's name");
    // Each byte is tested alone as a one-character name, so the fault offset is exact: at + 2
    // skips the name length field, + i reaches the byte.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!valid_name(std::string_view(reinterpret_cast<const char*>(&name[i]), 1)))
            c.fail(at + 2 + i, "an ASCII letter or digit in the name");
    Record r;
    r.name.assign(name.begin(), name.end());
    r.offset = pos;
    r.length = length;
    // Rebuilt only so later faults carry the name; position and end are unchanged, and r outlives
    // c within this function.
    c = Cursor(block, c.pos(), end, Place{"record", index, r.name});
    c.expect(0x00, "the name's closing byte");

    at = c.pos();
    std::uint8_t klass_code = c.u8("the class code");
    const ClassEntry* klass = find_class(klass_code);
    // find_class returns null for any code outside the class table.
    if (!klass) c.fail(at, "a class code (00, 01, 04, 0d or 18), found " + hex(klass_code, 2));
    // Record 0 must be the form and no other record may be; comparing the two booleans catches
    // both cases.
    if ((index == 0) != (klass->code == ClassCode::Form))
        c.fail(at, index == 0 ? "the form's class code 0d"
                              : "a control's class code, not the form's 0d");
    r.klass = klass->code;

    // Starting at -1 lets the first code, even 00, pass the ascending check.
    int previous = -1;
    // Properties run until the cursor reaches end exactly; a value that would cross end fails in
    // its own read, so the loop cannot step past end.
    while (c.pos() < end) {
        at = c.pos();
        std::uint8_t code = c.u8("a property code");
        const PropertyEntry* entry = find_property(*klass, code);
        if (!entry) {
            // No class table holds a property ff, so an ff met here comes before end: the record
            // length is larger than its content.
            if (code == 0xff)
                c.fail(at, "the end-of-properties byte at " + std::to_string(end) +
                               " as the record length says, not earlier");
            c.fail(at, "a property code of class " + std::string(klass->name) + ", found " +
                           hex(code, 2));
        }
        // Strictly ascending, which also rejects a property stored twice.
        if (code <= previous)
            c.fail(at, "property codes in ascending order, found " + hex(code, 2) + " after " +
                           hex(static_cast<std::uint32_t>(previous), 2));
        previous = code;
        r.properties.push_back(Property{code, read_value(c, entry->encoding)});
    }
    // The cursor's limit is end, so the byte there was never read through it and is checked
    // directly; end < limit ≤ the block's last index keeps the access in range.
    if (block[end] != 0xff)
        throw ReadError(end, c.record(),
                        "the end-of-properties byte ff, found " + hex(block[end], 2));
    return r;
}

}  // namespace

// Keeps offset, record and expected apart besides the whole message, so callers can use each part.
ReadError::ReadError(std::size_t offset, std::string record, std::string expected)
    : std::runtime_error(describe(offset, record, expected)),
      offset_(offset),
      record_(std::move(record)),
      expected_(std::move(expected)) {}

// Layout as read: leading bytes, child count, three 16-byte ids, a run of zero bytes, the 32-bit
// total length, the form record, 01, each child record followed by 03 when another follows or 02
// after the last, and a final 04.
Description read(Bytes block) {
    Cursor head(block, 0, block.size(), Place{"header", 0, {}});
    for (std::size_t i = 0; i < kLeadingBytes.size(); ++i)
        head.expect(kLeadingBytes[i], "leading byte");
    // One byte, so a description holds at most 255 children.
    const std::uint8_t child_count = head.u8("the child count");
    Description d;
    // The ids are copied byte for byte in stored order, with no byte-order change.
    for (Guid* g : {&d.form_id, &d.interface_id, &d.class_id}) {
        Bytes b = head.take(16, "an identifier");
        std::copy(b.begin(), b.end(), g->bytes.begin());
    }
    for (std::size_t i = 0; i < kZeroRun; ++i) head.expect(0x00, "zero byte");

    const std::size_t total_at = head.pos();
    const std::uint32_t total = head.u32("the total length");
    if (total != block.size() - kHeaderSize)
        head.fail(total_at, "total length " + std::to_string(block.size() - kHeaderSize) +
                                " (the block is " + std::to_string(block.size()) +
                                " bytes), found " + std::to_string(total));
    // The last byte is kept for the 04 end byte, so records and list bytes must end before it; the
    // header reads have already shown the block is not empty.
    const std::size_t end_byte = block.size() - 1;

    d.children.reserve(child_count);  // names stay put while cursors refer to them
    // The form starts right after the header, at index 0; read_record checks that it has the
    // form's class.
    d.form = read_record(block, head.pos(), end_byte, 0);
    // offset + length is the byte after the form's ff.
    std::size_t pos = d.form.offset + d.form.length;
    Cursor list(block, pos, end_byte, Place{"after record", 0, d.form.name});
    list.expect(0x01, "list byte");  // opens the child list

    // index counts children from 1 to match their stored index; the loop leaves only on a 02 list
    // byte or by a fault.
    for (unsigned index = 1;; ++index) {
        // One child more than the header counts: the list byte just read (01 or 03) should have
        // been 02, and the fault points back at it.
        if (index > child_count)
            list.fail(list.pos() - 1, "list byte 02: the header counts " +
                                          std::to_string(child_count) + " children");
        Record child = read_record(block, list.pos(), end_byte, index);
        // Handlers are bound by name: a name stands for one record only.
        const Record* first = child.name == d.form.name ? &d.form : nullptr;
        for (const Record& r : d.children)
            if (!first && r.name == child.name) first = &r;
        if (first)
            throw ReadError(child.offset + kNameOffset,
                            "record " + std::to_string(index) + " '" + child.name + "'",
                            "a name of its own, not that of the record at byte " +
                                std::to_string(first->offset));
        pos = child.offset + child.length;
        d.children.push_back(std::move(child));
        // The place now names the child just read; its name lives in d.children, whose storage the
        // earlier reserve keeps from moving.
        list = Cursor(block, pos, end_byte, Place{"after record", index, d.children.back().name});
        std::size_t at = list.pos();
        std::uint8_t b = list.u8("a list byte");
        if (b == 0x02) break;
        if (b != 0x03) list.fail(at, "list byte 03 or 02, found " + hex(b, 2));
    }
    // Reached after a 02 that came too soon: fewer children than the header counts. The fault
    // points at that 02.
    if (d.children.size() != child_count)
        list.fail(list.pos() - 1, "list byte 03: the header counts " + std::to_string(child_count) +
                                      " children, this is child " +
                                      std::to_string(d.children.size()));
    // The 02 must sit right before end_byte; anything between them fails here.
    if (list.pos() != end_byte)
        list.fail(list.pos(), "the end byte at " + std::to_string(end_byte) +
                                  ", the last byte of the total length");
    // This cursor covers only the last byte.
    Cursor tail(block, end_byte, block.size(), Place{"end", 0, {}});
    tail.expect(0x04, "the end byte");
    return d;
}

}  // namespace velmora::desc
