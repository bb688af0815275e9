// The writer: every encoding round trips, and what the layout cannot hold is refused.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.hpp"
#include "velmora/description/codec.hpp"

namespace velmora::desc {
namespace {

// Writing the fixture and reading it back must give the same description, and writing that again
// must give the same bytes.
TEST(Writer, RoundTripsEveryEncoding) {
    testing::Fixture f = testing::small_description();
    std::vector<std::uint8_t> block = write(f.description);
    Description back = read(block);
    EXPECT_EQ(back, f.description);
    EXPECT_EQ(write(back), block);
    // 89 header bytes, then the total length counts the rest.
    std::size_t total = 0;
    // Reads four bytes at offset 89, least significant first: i runs 3, 2, 1, 0, so block[92] is
    // shifted in first. Bytes 10 00 00 00 give 16.
    for (std::size_t i = 4; i-- > 0;) total = total << 8 | block[89 + i];
    // The count includes its own four bytes, since it is added to 89 and not to 93.
    EXPECT_EQ(89 + total, block.size());
}

TEST(Writer, RefusesWhatTheLayoutCannotHold) {
    struct Case {
        const char* name;
        std::function<void(Description&)> change;
        const char* message;
    };
    // The first child; at() throws if there is none, so the "no controls" case clears the children
    // without calling it.
    auto button = [](Description& d) -> Record& { return d.children.at(0); };
    const std::vector<Case> cases{
        {"rectangle above 32767",
         [&](Description& d) {
             // One past the largest 16-bit signed value, so the rectangle cannot be held in 16
             // bits.
             button(d).properties[1].value = Rect{32768, 0, 1, 1};
         },
         "32768"},
        {"rectangle below -32768",
         [&](Description& d) {
             // One below the smallest 16-bit signed value.
             button(d).properties[1].value = Rect{0, -32769, 1, 1};
         },
         "-32769"},
        {"string over 65535 bytes",
         [&](Description& d) { button(d).properties[0].value = Text{std::string(65536, 'x')}; },
         "65535"},
        {"256 controls", [&](Description& d) { d.children.resize(256, button(d)); }, "255"},
        {"no controls", [](Description& d) { d.children.clear(); }, "1 to 255"},
        {"codes out of order",
         [&](Description& d) { std::swap(button(d).properties[0], button(d).properties[1]); },
         "ascend"},
        {"code twice", [&](Description& d) { button(d).properties[1] = button(d).properties[0]; },
         "ascend"},
        {"code of another class", [&](Description& d) { button(d).properties[0].code = 0x02; },
         "no property code 2"},
        {"value of the wrong type",
         [&](Description& d) { button(d).properties[2].value = std::uint8_t{1}; }, "not a u16"},
        {"floats with scale mode 1",
         [](Description& d) {
             // Sets mode 1 together with the float array; the writer must refuse this, and its
             // message names mode 0.
             d.form.properties[2].value = Scale{1, 0, std::array<float, 4>{}, 0x42};
         },
         "scale mode is 0"},
        {"name with a blank", [&](Description& d) { button(d).name = "Command 4"; },
         "ASCII letters"},
        {"two controls of one name", [&](Description& d) { d.children[2].name = button(d).name; },
         "record 3 'Command4': record 1 has this name"},
        {"a control named as the form", [&](Description& d) { d.children[3].name = d.form.name; },
         "the form has this name"},
        {"picture that is no picture",
         [&](Description& d) {
             // Plain text starts with no image signature, so the picture must be refused.
             static const std::uint8_t kText[] = {'a', ' ', '=', ' ', '1'};
             d.children[1].properties[0].value = Picture{Bytes{kText}};
         },
         "no ICO, GIF or JPEG"},
        {"a control of the form's class",
         [&](Description& d) { button(d).klass = ClassCode::Form; }, "form's class"},
    };
    // Each case changes its own fresh fixture, so no change carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Fixture f = testing::small_description();
        c.change(f.description);
        try {
            write(f.description);
            // Reached only when write returned. An exception other than WriteError is not caught
            // here and fails the test.
            ADD_FAILURE() << "written";
        } catch (const WriteError& e) {
            // Only a substring of the message is checked, so the rest of the wording may change.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Writer, ClientRectangleTakes32Bits) {
    testing::Fixture f = testing::small_description();
    // Unlike the button's rectangle, the client rectangle accepts values past the 16-bit range,
    // and they must survive the round trip.
    f.description.form.properties[8].value = Rect{-70000, 330, 100000, 3525};
    Description back = read(write(f.description));
    EXPECT_EQ(std::get<Rect>(back.form.properties[8].value), (Rect{-70000, 330, 100000, 3525}));
}

}  // namespace
}  // namespace velmora::desc
