// The small description shared by the description and form tool tests.
#include "fixture.hpp"

#include "velmora/description/codec.hpp"

namespace velmora::desc::testing {

// Builds a new Fixture on each call. Each of the three pictures belongs to a different kind the
// reader accepts (ICO, GIF, JPEG); the damage tests look for these bytes, such as the 'GIF' run
// inside Picture2.
Fixture small_description() {
    Fixture f;
    f.pictures = {
        {0x00, 0x00, 0x01, 0x00, 0xaa}, {'G', 'I', 'F', '8', '9', 'a'}, {0xff, 0xd8, 0xff, 0xd9}};
    // One font value serves the form and three controls, under codes 0x40, 0x1d, 0x39 and 0x25, so
    // every place a font is encoded carries the same bytes. The source test expects this value to
    // be written out as "size = 10.5".
    const Font font{1, 134, 0, 400, 105000, "\xcb\xce\xcc\xe5"};
    Description& d = f.description;
    // The three identifiers differ in their first byte alone; all their other bytes stay zero.
    d.form_id.bytes[0] = 1;
    d.interface_id.bytes[0] = 2;
    d.class_id.bytes[0] = 3;
    // Fourteen properties in ascending code order, the count and order the published Form1 record
    // has. It ends with 0x42 ff, 0x43 ff, 0x44 00, 0x46 03, the same run the byte test checks on
    // the real block.
    d.form = Record{"Form1",
                    ClassCode::Form,
                    {{0x01, Text{"Velmora"}},
                     {0x03, Colour{0x00ffc0c0}},
                     {0x19, Scale{1, 0, std::nullopt, 0x42}},
                     {0x22, std::uint8_t{3}},
                     {0x23, Picture{f.pictures[0]}},
                     {0x24, Text{"Form1"}},
                     {0x26, std::uint8_t{0}},
                     {0x27, std::uint8_t{0}},
                     {0x35, Rect{45, 330, 6135, 3525}},
                     {0x40, font},
                     {0x42, std::uint8_t{0xff}},
                     {0x43, std::uint8_t{0xff}},
                     {0x44, std::uint8_t{0}},
                     {0x46, std::uint8_t{3}}},
                    0,
                    0};
    // Record 1 in the reader tests. Its tab index under 0x11 encodes as 11 01 00, the run the
    // "codes out of order" case looks for. Its name has eight letters, as Picture2's does.
    d.children.push_back(Record{"Command4",
                                ClassCode::CommandButton,
                                {{0x01, Text{"\xcd\xcb\xb3\xf6"}},
                                 {0x04, Rect{1800, 2400, 1335, 495}},
                                 {0x11, std::uint16_t{1}},
                                 {0x1d, font},
                                 {0x25, Text{"tip"}}},
                                0,
                                0});
    // Record 2: a picture box whose scale carries four floats, unlike the form's scale. The "scale
    // mode 1" damage relies on that difference.
    d.children.push_back(
        Record{"Picture2",
               ClassCode::PictureBox,
               {{0x03, Picture{f.pictures[1]}},
                {0x05, Rect{4800, 1440, 1215, 1935}},
                {0x12, std::uint16_t{0}},
                {0x1a, Scale{0, 0, std::array<float, 4>{0.f, 0.f, 1.0266666f, 1.f}, 0x43}},
                {0x39, font}},
               0,
               0});
    // Record 3, with a negative left edge, so both the signed 16-bit rectangle and the "[-120,
    // ...]" text are exercised.
    d.children.push_back(
        Record{"Image5",
               ClassCode::Image,
               {{0x02, Picture{f.pictures[2]}}, {0x03, Rect{-120, 3480, 15360, 11520}}},
               0,
               0});
    // The last child. Its "note" caption is where the string damages strike. Code 0x25 holds a
    // font here but text on Command4, so the meaning of a code depends on the class.
    d.children.push_back(Record{"Label3",
                                ClassCode::Label,
                                {{0x01, Text{"note"}},
                                 {0x03, Colour{0x00ffc0c0}},
                                 {0x05, Rect{360, 3000, 2655, 255}},
                                 {0x12, std::uint16_t{9}},
                                 {0x25, font}},
                                0,
                                0});
    return f;
}

// This block is what the reader tests damage; they read it back to learn where each record starts.
std::vector<std::uint8_t> small_block() { return write(small_description().description); }

}  // namespace velmora::desc::testing
