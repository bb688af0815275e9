// The real Form1 block, as embedded in the program, against the layout it must have
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "velmora/description/codec.hpp"
#include "velmora/description/schema.hpp"
#include "velmora/description/source.hpp"
#include "velmora/menu/form1_block.hpp"

namespace velmora::desc {
namespace {

using B = std::vector<std::uint8_t>;

// Later checks compare data pointers taken from separate calls, so they take every call to give a
// view of the same storage.
Bytes block() { return menu::form1_block(); }

// Finds a control by name rather than by position. It throws when the name is missing, so the
// failure names the control.
const Record& child(const Description& d, std::string_view name) {
    auto it = std::find_if(d.children.begin(), d.children.end(),
                           [&](const Record& r) { return r.name == name; });
    if (it == d.children.end()) throw std::runtime_error("no control " + std::string(name));
    return *it;
}

// Copies the bytes into a vector, which EXPECT_EQ can compare and print.
B slice(std::size_t at, std::size_t n) {
    Bytes b = block().subspan(at, n);
    return {b.begin(), b.end()};
}

// The position of `needle` inside [from, from + n) of the block, or npos.
std::size_t find_in(std::size_t from, std::size_t n, const B& needle) {
    Bytes hay = block().subspan(from, n);
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    // The position is counted from the block's start, not from `from`.
    return it == hay.end() ? std::string::npos : from + static_cast<std::size_t>(it - hay.begin());
}

// Header: bytes 0 to 3 are fixed, byte 4 counts the children (16 here), and bytes 53 to 88 are
// zero. The four little-endian bytes at 89 give the number of bytes from 89 onward, so 89 plus
// that total is the block's size.
TEST(Form1Block, HeaderTotalAndClosingBytes) {
    Bytes b = block();
    ASSERT_GT(b.size(), 93u);
    EXPECT_EQ(slice(0, 5), (B{0xff, 0xcc, 0x31, 0x00, 16}));
    EXPECT_EQ(slice(53, 36), B(36, 0x00));
    std::uint32_t total = 0;
    // Reads from byte 92 down to 89, so bytes 10 00 00 00 give 16.
    for (std::size_t i = 4; i-- > 0;) total = total << 8 | b[89 + i];
    EXPECT_EQ(89u + total, b.size());
    EXPECT_EQ(slice(b.size() - 3, 3), (B{0xff, 0x02, 0x04}));  // Label3's end, list end, end byte
}

// A record's length runs from its own 4-byte length field through its closing ff. The list byte
// therefore sits at offset + length.
TEST(Form1Block, EveryRecordLength) {
    Description d = read(block());
    const std::vector<std::pair<std::string, std::size_t>> expected{
        {"Command8", 74},   {"Command2", 90},   {"Command1", 74},   {"Command7", 75},
        {"Command6", 82},   {"Command5", 74},   {"Command3", 74},   {"Command4", 38},
        {"Picture2", 6961}, {"Image5", 750876}, {"Image4", 750876}, {"Image3", 750876},
        {"Image2", 750876}, {"Image1", 750876}, {"Label5", 77},     {"Label3", 77}};
    ASSERT_EQ(d.children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(d.children[i].name, expected[i].first);
        EXPECT_EQ(d.children[i].length, expected[i].second);
        // The list byte follows each record at once: 03 between children, 02 after the last.
        EXPECT_EQ(block()[d.children[i].offset + d.children[i].length],
                  i + 1 < expected.size() ? 0x03 : 0x02);
    }
    // The form's record starts at 93, right after the total length.
    EXPECT_EQ(d.form.offset, 93u);
    // The form's record holds all fourteen properties; it ends in ff and the list opens with 01.
    EXPECT_EQ(d.form.properties.size(), 14u);
    // The last nine bytes of the form's record, then the list byte 01, then 4a, the first byte of
    // Command8's length.
    EXPECT_EQ(slice(d.form.offset + d.form.length - 9, 11),
              (B{0x42, 0xff, 0x43, 0xff, 0x44, 0x00, 0x46, 0x03, 0xff, 0x01, 0x4a}));
}

// Starts one byte before Command8's offset so that the 01 list byte is included: 1 + 74 = 75
// bytes.
TEST(Form1Block, Command8RecordWithItsListByte) {
    Description d = read(block());
    const Record& r = d.children.at(0);
    const B expected{0x01,                                      // list byte
                     0x4a, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00,  // length 74, index 1, name length
                     0x43, 0x6f, 0x6d, 0x6d, 0x61, 0x6e, 0x64, 0x38, 0x00,  // "Command8"
                     0x04,                                                  // command button
                     0x01, 0x0a, 0x00, 0xb3, 0xa4, 0xb6, 0xc8, 0xbb, 0xbb, 0xcb, 0xe3, 0xc6,
                     0xf7, 0x00, 0x04, 0x08, 0x07, 0x90, 0x06, 0x37, 0x05, 0xef, 0x01, 0x11,
                     0x08, 0x00, 0x1d, 0x01, 0x86, 0x00, 0x00, 0x90, 0x01, 0x28, 0x9a, 0x01,
                     0x00, 0x04, 0xcb, 0xce, 0xcc, 0xe5, 0x25, 0x0a, 0x00, 0xb3, 0xa4, 0xb6,
                     0xc8, 0xbb, 0xbb, 0xcb, 0xe3, 0xc6, 0xf7, 0x00, 0xff};
    // Guards the table itself against a byte lost or added.
    ASSERT_EQ(expected.size(), 75u);
    EXPECT_EQ(slice(r.offset - 1, 75), expected);
}

// Byte runs that must stand inside a given record.
TEST(Form1Block, PublishedValueBytes) {
    Description d = read(block());
    struct Case {
        const Record* record;
        B bytes;
        const char* what;
    };
    // The form's client area stores four 32-bit values: 45, 330 = 0x14a, 6135 = 0x17f7 and 3525 =
    // 0xdc5. A control's rectangle uses 16-bit values, so Image5's 88 ff reads as -120. Font sizes
    // are 32-bit counts of 0.0001 pt: 01 9a 28 is 105000, which is 10.5.
    const std::vector<Case> cases{
        {&d.form, {0x03, 0xc0, 0xc0, 0xff, 0x00}, "back colour"},
        {&d.form, {0x19, 0x01, 0x00, 0x42, 0x00, 0x22, 0x03}, "form scale block, border style"},
        {&d.form,
         {0x23, 0x86, 0x05, 0x00, 0x00, 0x6c, 0x74, 0x00, 0x00, 0x7e, 0x05, 0x00, 0x00},
         "icon prefix"},
        {&d.form,
         {0x24, 0x05, 0x00, 0x46, 0x6f, 0x72, 0x6d, 0x31, 0x00, 0x26, 0x00, 0x27, 0x00},
         "link topic, boxes"},
        {&d.form,
         {0x35, 0x2d, 0, 0, 0, 0x4a, 0x01, 0, 0, 0xf7, 0x17, 0, 0, 0xc5, 0x0d, 0, 0},
         "client area"},
        {&d.form,
         {0x40, 0x01, 0x86, 0x00, 0x00, 0x90, 0x01, 0xc0, 0xd4, 0x01, 0x00, 0x04, 0xcb, 0xce, 0xcc,
          0xe5, 0x42},
         "12 pt font, then 0x42"},
        {&child(d, "Command4"), {0x01, 0x04, 0x00, 0xcd, 0xcb, 0xb3, 0xf6, 0x00}, "exit caption"},
        {&child(d, "Command4"), {0x11, 0x01, 0x00, 0xff}, "exit: tab index, then the end"},
        {&child(d, "Command7"), {0x01, 0x0b, 0x00}, "caption of 11 bytes"},
        {&child(d, "Command7"), {0x25, 0x0a, 0x00}, "tooltip of 10 bytes"},
        {&child(d, "Label5"), {0x01, 0x18, 0x00}, "caption of 24 bytes"},
        {&child(d, "Label5"),
         {0x25, 0x01, 0x86, 0x00, 0x00, 0x90, 0x01, 0x28, 0x9a, 0x01, 0x00, 0x04, 0xcb, 0xce, 0xcc,
          0xe5, 0xff},
         "10.5 pt font"},
        {&child(d, "Command2"),
         {0x1d, 0x01, 0x86, 0x00, 0x00, 0x90, 0x01, 0x90, 0x5f, 0x01, 0x00},
         "9 pt font"},
        {&child(d, "Image5"),
         {0x03, 0x88, 0xff, 0x98, 0x0d, 0x00, 0x3c, 0x00, 0x2d, 0xff},
         "rectangle -120"},
        {&child(d, "Picture2"),
         {0x1a, 0x00, 0x00, 0,    0, 0, 0,    0,    0,    0,    0,
          0xd0, 0x69, 0x83, 0x3f, 0, 0, 0x80, 0x3f, 0x43, 0x00, 0x39},
         "picture box scale block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One byte past the record is included, which reaches the list byte after it.
        EXPECT_NE(find_in(c.record->offset, c.record->length + 1, c.bytes), std::string::npos);
    }
    // Image5 reads back as -120, not 65416.
    EXPECT_EQ(std::get<Rect>(*property(child(d, "Image5"), "rect")).left, -120);
}

// Every value of every record of the embedded block equals the source it was built from.
TEST(Form1Block, ReadsBackAsItsSource) {
    // The whole models are compared through Description's equality, so every property of every
    // record must match the source.
    Source source = load_source(VELMORA_FORM1_TOML);
    Description built = read(block());
    EXPECT_EQ(built, source.description);
    ASSERT_EQ(built.children.size(), 16u);
    // The pictures are views into the block, not copies.
    const Picture& icon = std::get<Picture>(*property(built.form, "icon"));
    // Together, these two checks require that the icon's bytes lie wholly inside the block.
    EXPECT_GE(icon.data.data(), block().data());
    EXPECT_LE(icon.data.data() + icon.data.size(), block().data() + block().size());
}

}  // namespace
}  // namespace velmora::desc
