// The fonts the Qt backend gives a window and its controls: face, size, weight and the
// stored style flags, from a small made-up description.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QFont>

#include <gtest/gtest.h>

#include "../support/records.hpp"
#include "velmora/description/model.hpp"
#include "velmora/description/schema.hpp"
#include "velmora/qt/form_window.hpp"

namespace velmora {
namespace {

using desc::ClassCode;
using desc::Font;

// A record whose properties are given by their text-form names.
desc::Record MakeRecord(std::string name, ClassCode klass,
                        std::vector<std::pair<std::string_view, desc::Value>> values) {
    // SetProperty throws logic_error for a name the class lacks and keeps codes sorted, so the
    // order of `values` does not matter.
    desc::Record r{std::move(name), klass, {}, 0, 0};
    for (auto& [property, value] : values) testing::SetProperty(r, property, std::move(value));
    return r;
}

// The font each named widget is expected to have after the window is built.
struct FontCase {
    const char* control;  // as named in the description below
    const char* family;
    double points;
    QFont::Weight weight;
    bool italic, underline, strike_out;
};

constexpr std::uint8_t kAllStyles = Font::kItalic | Font::kUnderline | Font::kStrikeOut;

// Each style flag alone, on each kind of control that has a font, then all of them, none
// of them, and a control without a font of its own, which takes the window's.
desc::Description Fonts() {
    // The size is points times 10000: 120000 is 12 points and 105000 is 10.5. `style` holds the
    // Font flags, and `weight` is 400 or 700 here.
    const auto font = [](std::uint8_t style, std::uint16_t weight, std::uint32_t points_x10000,
                         std::string face) {
        return Font{1, 0, style, weight, points_x10000, std::move(face)};
    };
    const desc::Rect at{120, 120, 1200, 360};
    desc::Description d;
    // The form's font is underlined, 12 points and weight 400. Its face is stored as code-page
    // bytes, and Qt must report it as the UTF-8 name in kFonts.
    d.form = MakeRecord("Form1", ClassCode::Form,
                        {{"caption", desc::Text{"Fonts"}},
                         {"client", desc::Rect{0, 0, 6000, 4500}},
                         // 宋体 in code page 936
                         {"font", font(Font::kUnderline, 400, 120000, "\xcb\xce\xcc\xe5")}});
    // Every child shares the same rectangle. Inherited has no "font" property and must get the
    // form's whole font, underline included.
    d.children = {
        MakeRecord("Italic", ClassCode::CommandButton,
                   {{"caption", desc::Text{"a"}},
                    {"rect", at},
                    {"tab_index", std::uint16_t{0}},
                    {"font", font(Font::kItalic, 400, 90000, "Arial")}}),
        MakeRecord("Underline", ClassCode::Label,
                   {{"caption", desc::Text{"b"}},
                    {"rect", at},
                    {"font", font(Font::kUnderline, 700, 105000, "Arial")}}),
        MakeRecord("StrikeOut", ClassCode::PictureBox,
                   {{"rect", at},
                    {"tab_index", std::uint16_t{1}},
                    {"font", font(Font::kStrikeOut, 400, 80000, "Courier")}}),
        MakeRecord("AllStyles", ClassCode::CommandButton,
                   {{"caption", desc::Text{"c"}},
                    {"rect", at},
                    {"tab_index", std::uint16_t{2}},
                    {"font", font(kAllStyles, 700, 140000, "Arial")}}),
        MakeRecord(
            "Plain", ClassCode::Label,
            {{"caption", desc::Text{"d"}}, {"rect", at}, {"font", font(0, 400, 100000, "Arial")}}),
        MakeRecord("Inherited", ClassCode::CommandButton,
                   {{"caption", desc::Text{"e"}}, {"rect", at}, {"tab_index", std::uint16_t{3}}}),
    };
    return d;
}

// Weight 400 is expected as QFont::Normal and 700 as QFont::Bold. Each size is exact in binary, so
// the test compares it with EXPECT_DOUBLE_EQ.
const FontCase kFonts[] = {
    {"Form1", "宋体", 12, QFont::Normal, false, true, false},
    {"Italic", "Arial", 9, QFont::Normal, true, false, false},
    {"Underline", "Arial", 10.5, QFont::Bold, false, true, false},
    {"StrikeOut", "Courier", 8, QFont::Normal, false, false, true},
    {"AllStyles", "Arial", 14, QFont::Bold, true, true, true},
    {"Plain", "Arial", 10, QFont::Normal, false, false, false},
    {"Inherited", "宋体", 12, QFont::Normal, false, true, false},
};

TEST(FormWindowFonts, EachControlHasItsStoredFaceSizeWeightAndStyle) {
    qt::FormWindow window(Fonts(), {}, nullptr);
    for (const FontCase& c : kFonts) {
        SCOPED_TRACE(c.control);
        const QString name = QString::fromLatin1(c.control);
        // The form is matched by the window's own object name; any other name is looked up as a
        // control, and an unknown one stops the test at the ASSERT.
        const QWidget* w = name == window.objectName() ? &window : window.control(name);
        ASSERT_NE(w, nullptr);
        const QFont f = w->font();
        EXPECT_EQ(f.family(), QString::fromUtf8(c.family));
        EXPECT_DOUBLE_EQ(f.pointSizeF(), c.points);
        EXPECT_EQ(f.weight(), c.weight);
        EXPECT_EQ(f.italic(), c.italic);
        EXPECT_EQ(f.underline(), c.underline);
        EXPECT_EQ(f.strikeOut(), c.strike_out);
    }
}

}  // namespace
}  // namespace velmora
