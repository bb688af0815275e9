// Damaged blocks: each is refused with the offset of the fault, and none is read
// past its end (the sanitizer build would catch a stray read).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture.hpp"
#include "velmora/description/codec.hpp"

namespace velmora::desc {
namespace {

using B = std::vector<std::uint8_t>;

// Built once and shared. Each case damages its own copy.
const B& good() {
    static const B b = testing::small_block();
    return b;
}

// Index 0 is the form and index i is child i - 1. Offsets point at a record's length field and
// always come from the undamaged block.
std::size_t record(std::size_t i) {
    static const Description d = read(good());
    return i == 0 ? d.form.offset : d.children.at(i - 1).offset;
}
// The length counts through the ff, hence the minus one. The byte after this one is the list byte.
std::size_t record_end(std::size_t i) {  // the end-of-properties byte
    static const Description d = read(good());
    const Record& r = i == 0 ? d.form : d.children.at(i - 1);
    return r.offset + r.length - 1;
}
// First position at or after `from` where `bytes` stand.
std::size_t find(std::size_t from, const B& bytes) {
    auto it = std::search(good().begin() + static_cast<std::ptrdiff_t>(from), good().end(),
                          bytes.begin(), bytes.end());
    return static_cast<std::size_t>(it - good().begin());
}
// Little-endian, to match the total and record length fields.
void put32(B& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const B& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | b[at + i];
    return v;
}

// Both functions are called for each case, against the same undamaged offsets.
struct Damage {
    const char* name;
    std::function<void(B&)> apply;
    std::function<std::size_t()> offset;  // where the error must point
    const char* expected;                 // part of the message
};

// Each length field is widened or narrowed by one. When the form's record is one byte short, its
// new last byte is the value 03 of property 0x46, so the reader wants a u8 value where the record
// must close, at record_end(0) - 1. Byte 4 is the child count: with 3, the list byte after record
// 3 reads 03 where 02 must stand; with 5, it reads 02 where a fifth child must follow.
TEST(ReaderErrors, DamagedBlocksNameTheirOffset) {
    // Record 1 is Command4 (button), 2 Picture2 (picture box), 3 Image5, 4 Label3 (last).
    const std::vector<Damage> cases{
        {"leading byte", [](B& b) { b[2] = 0x32; }, [] { return 2u; }, "leading byte 31"},
        {"zero run", [](B& b) { b[70] = 1; }, [] { return 70u; }, "zero byte"},
        {"total too small", [](B& b) { put32(b, 89, get32(b, 89) - 1); }, [] { return 89u; },
         "total length"},
        {"total too large", [](B& b) { put32(b, 89, get32(b, 89) + 1); }, [] { return 89u; },
         "total length"},
        {"form record longer", [](B& b) { put32(b, 93, get32(b, 93) + 1); },
         [] { return record_end(0); }, "end-of-properties byte"},
        {"form record shorter", [](B& b) { put32(b, 93, get32(b, 93) - 1); },
         [] { return record_end(0) - 1; }, "a u8 value"},
        {"record past the end", [](B& b) { put32(b, record(4), 0x7fffffff); },
         [] { return record(4); }, "record length"},
        {"first list byte", [](B& b) { b[record_end(0) + 1] = 0x03; },
         [] { return record_end(0) + 1; }, "list byte 01"},
        {"list byte between", [](B& b) { b[record_end(1) + 1] = 0x05; },
         [] { return record_end(1) + 1; }, "list byte 03 or 02"},
        {"list ends early", [](B& b) { b[record_end(3) + 1] = 0x02; },
         [] { return record_end(3) + 1; }, "header counts 4"},
        {"more children than counted", [](B& b) { b[4] = 3; }, [] { return record_end(3) + 1; },
         "list byte 02"},
        {"fewer children than counted", [](B& b) { b[4] = 5; }, [] { return record_end(4) + 1; },
         "header counts 5"},
        {"end byte", [](B& b) { b.back() = 0x05; }, [] { return good().size() - 1; },
         "end byte 04"},
        {"index", [](B& b) { b[record(2) + 4] = 7; }, [] { return record(2) + 4; }, "index 2"},
        {"name byte", [](B& b) { b[record(1) + 9] = '-'; }, [] { return record(1) + 9; },
         "letter or digit"},
        {"name not closed", [](B& b) { b[record(1) + 15] = 'X'; }, [] { return record(1) + 15; },
         "closing byte"},
        {"unknown class", [](B& b) { b[record(1) + 16] = 0x07; }, [] { return record(1) + 16; },
         "class code"},
        {"form class on a control", [](B& b) { b[record(1) + 16] = 0x0d; },
         [] { return record(1) + 16; }, "control's class"},
        {"unknown property", [](B& b) { b[record(1) + 17] = 0x02; }, [] { return record(1) + 17; },
         "property code of class command_button"},
        {"codes out of order",
         [](B& b) {
             // Command4's codes run 01, 04, 11; turning 0x11 into 0x01 puts a lower code after
             // 0x04.
             b[find(record(1), {0x11, 0x01, 0x00})] = 0x01;
         },
         [] {
             return find(record(1), {0x11, 0x01, 0x00});
         },
         "ascending"},
        {"ff before the record's end",
         [](B& b) {
             // An ff read where a code belongs closes the properties while the record still has
             // bytes left.
             b[find(record(1), {0x11, 0x01, 0x00})] = 0xff;
         },
         [] {
             return find(record(1), {0x11, 0x01, 0x00});
         },
         "end-of-properties"},
        {"string not closed",
         [](B& b) {
             // Replaces the zero that closes "note".
             b[find(record(4), {'n', 'o', 't', 'e'}) + 4] = '!';
         },
         [] {
             return find(record(4), {'n', 'o', 't', 'e'}) + 4;
         },
         "closing byte"},
        {"string count past the record",
         [](B& b) {
             // The byte before "note" is the high byte of its 2-byte count 04 00. Setting it to
             // 0x40 makes the count 0x4004, far past the record, so the error points at the text
             // itself.
             b[find(record(4), {'n', 'o', 't', 'e'}) - 1] = 0x40;
         },
         [] {
             return find(record(4), {'n', 'o', 't', 'e'});
         },
         "string's text"},
        {"picture header",
         [](B& b) {
             // In every picture the value length is followed by 6c 74 00 00; this changes the 74.
             b[find(record(2), {0x6c, 0x74}) + 1] = 0x75;
         },
         [] {
             return find(record(2), {0x6c, 0x74}) + 1;
         },
         "picture header byte 74"},
        {"picture k != d + 8",
         [](B& b) {
             // The data length sits four bytes after 6c 74 and must be the value length minus 8:
             // the published icon has 0x586 and 0x57e.
             std::size_t at = find(record(2), {0x6c, 0x74}) + 4;
             put32(b, at, get32(b, at) - 1);
         },
         [] {
             return find(record(2), {0x6c, 0x74}) + 4;
         },
         "picture data length"},
        {"picture longer than the record",
         [](B& b) {
             // The value length stands just before 6c 74; 65536 is far beyond Image5's record.
             put32(b, find(record(3), {0x6c, 0x74}) - 4, 0x10000);
         },
         [] {
             return find(record(3), {0x6c, 0x74}) - 4;
         },
         "picture value length"},
        {"name of another control",
         [](B& b) {
             // record(2) + 7 is the first letter of the name. Both names have eight letters, so
             // the copy leaves every other byte in place and only repeats record 1's name.
             std::copy_n("Command4", 8, b.begin() + static_cast<std::ptrdiff_t>(record(2) + 7));
         },
         [] { return record(2) + 7; }, "a name of its own, not that of the record at byte"},
        {"picture that is no picture",
         [](B& b) {
             // The first byte of the GIF data.
             b[find(record(2), {'G', 'I', 'F'})] = 'X';
         },
         [] {
             return find(record(2), {'G', 'I', 'F'});
         },
         "ICO, GIF or JPEG"},
        {"scale mode 1 in the picture box",
         [](B& b) {
             // With mode 1 the block has no floats, as the form's 19 01 00 42 00 shows. The reader
             // then takes byte +5, a float byte of zero, as the next property code.
             b[find(record(2), {0x1a, 0x00, 0x00}) + 1] = 0x01;
         },
         [] {
             return find(record(2), {0x1a, 0x00, 0x00}) + 5;
         },
         "property code"},
    };
    // Besides offset and message, the text must name the offset as "byte N".
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        B b = good();
        c.apply(b);
        try {
            read(b);
            ADD_FAILURE() << "accepted";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.offset(), c.offset()) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("byte " + std::to_string(e.offset())),
                      std::string::npos);
        }
    }
}

// The record is named by its position and its name.
TEST(ReaderErrors, NamesTheRecord) {
    B b = good();
    b[find(record(4), {'n', 'o', 't', 'e'}) + 4] = '!';
    try {
        read(b);
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_EQ(e.record(), "record 4 'Label3'");
    }
}

// Cut anywhere, the block is refused without a read past what is left: as cut, and
// with its total length made to agree with the cut so that the records must tell.
TEST(ReaderErrors, TruncatedAnywhere) {
    // Every proper prefix, from empty up to one byte short.
    for (std::size_t n = 0; n < good().size(); ++n) {
        B b(good().begin(), good().begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(read(b), ReadError) << "cut at " << n;
        // Below 93 the block does not yet hold all four bytes of the total length.
        if (n < 93) continue;
        // With the total agreeing, the header checks pass and only the records can expose the cut.
        put32(b, 89, static_cast<std::uint32_t>(n - 89));
        EXPECT_THROW(read(b), ReadError) << "cut at " << n << ", total length agreeing";
    }
}

// Any single byte changed: refused, or read into a model that writes back to the very
// same bytes (the layout leaves no byte to choice); never a crash or a stray read.
TEST(ReaderErrors, EveryByteFlippedIsHandled) {
    std::size_t refused = 0, read_back = 0;
    for (std::size_t i = 0; i < good().size(); ++i) {
        // The low bit, the high bit, and all eight bits.
        for (std::uint8_t x : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
            B b = good();
            b[i] = static_cast<std::uint8_t>(b[i] ^ x);
            Description d;
            try {
                d = read(b);
            } catch (const ReadError&) {
                ++refused;
                continue;
            }
            ++read_back;
            // Whatever is accepted must write back to exactly the flipped bytes.
            EXPECT_EQ(write(d), b) << "byte " << i << " ^ " << int{x};
        }
    }
    // Both outcomes occur: values change freely, structure does not.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(read_back, 0u);
}

}  // namespace
}  // namespace velmora::desc
