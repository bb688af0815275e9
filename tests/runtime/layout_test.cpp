// The layout plan: small made-up windows where its rules decide what is shown, the
// picture headers it reads, and Form1's own plan.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/records.hpp"
#include "velmora/core/layout.hpp"
#include "velmora/description/codec.hpp"
#include "velmora/description/schema.hpp"
#include "velmora/menu/form1_block.hpp"

namespace velmora {
namespace {

using core::PixelRect;
using desc::ClassCode;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- picture files
// Just the headers; nothing here is decoded.
Bytes jpeg(int w, int h) {
    // 27 bytes: the start marker, an application segment of length 6, 0xFF fill bytes at 10 and
    // 11, a baseline frame header whose marker sits at 12..13 with length 11, and the end marker.
    // Height is big-endian at bytes 17..18 and width at 19..20, with one component at 1 x 1
    // sampling.
    return {0xff,
            0xd8,  // start
            0xff,
            0xe0,
            0x00,
            0x06,
            'J',
            'F',
            'I',
            'F',  // an application segment
            0xff,
            0xff,  // fill bytes
            0xff,
            0xc0,
            0x00,
            0x0b,
            0x08,
            static_cast<std::uint8_t>(h >> 8),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w),
            0x01,
            0x01,
            0x11,
            0x00,  // frame header
            0xff,
            0xd9};
}

// Signature, width and height as little-endian 16-bit values, three zero bytes for flags,
// background and aspect, then the trailer 0x3B; no image follows.
Bytes gif(int w, int h) {
    return {'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            static_cast<std::uint8_t>(w),
            static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(h >> 8),
            0x00,
            0x00,
            0x00,
            0x3b};
}

// One directory entry: width and height bytes at 6 and 7 (256 stored as 0), image size 4 at bytes
// 14..17 and offset 22 at 18..21, then the 4 image bytes.
Bytes ico(int w, int h) {
    return {
        0,  0, 1, 0, 1, 0, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h), 0, 0, 1, 0,
        32, 0, 4, 0, 0, 0,  // the image's size
        22, 0, 0, 0,        // and where it starts
        1,  2, 3, 4};
}

// ---------------------------------------------------------------- made-up windows
struct Control {
    const char* name;
    ClassCode klass;
    int left, top, width, height;  // pixels at 15 twips a pixel
    // Absent means the record gets no tab_index property at all.
    std::optional<std::uint16_t> tab;
    // Not owned; window reads it while building the record.
    const Bytes* picture = nullptr;
};

using testing::SetProperty;

// A 100 x 100 pixel client area holding `controls`, listed in this order.
desc::Description window(const std::vector<Control>& controls) {
    // 1500 twips at 15 a pixel give the 100 x 100 client area, and each control's pixels are
    // multiplied by 15 back into twips.
    desc::Description d;
    d.form.name = "Form";
    SetProperty(d.form, "client", desc::Rect{45, 330, 1500, 1500});
    for (const Control& c : controls) {
        desc::Record r;
        r.name = c.name;
        r.klass = c.klass;
        SetProperty(r, "rect", desc::Rect{c.left * 15, c.top * 15, c.width * 15, c.height * 15});
        if (c.tab) SetProperty(r, "tab_index", *c.tab);
        if (c.picture) SetProperty(r, "picture", desc::Picture{*c.picture});
        d.children.push_back(std::move(r));
    }
    return d;
}

// Names of the children at the given indices, kept in that order, so plans can be compared by
// name.
std::vector<std::string> names(const desc::Description& d, const std::vector<std::size_t>& order) {
    std::vector<std::string> out;
    for (std::size_t i : order) out.push_back(d.children[i].name);
    return out;
}

// The piece of the named child's picture that the plan shows, or nothing when no such child has a
// picture; plan.controls is indexed like d.children.
std::optional<PixelRect> seen(const core::LayoutPlan& plan, const desc::Description& d,
                              std::string_view name) {
    for (std::size_t i = 0; i < d.children.size(); ++i)
        if (d.children[i].name == name && plan.controls[i].picture)
            return plan.controls[i].picture->seen;
    return std::nullopt;
}

const Bytes kJpeg50 = jpeg(50, 50), kJpegBig = jpeg(1024, 768), kGif40 = gif(40, 40),
            kGif50 = gif(50, 50);
constexpr auto Btn = ClassCode::CommandButton, Lbl = ClassCode::Label, Box = ClassCode::PictureBox,
               Img = ClassCode::Image;

// One case traced: the button spans columns 0..30 and covers the box's columns 10..30, so of the
// box's 40 columns only picture columns 20..40 stay visible, giving {20, 0, 20, 40}. The strip at
// -8, 97 shows picture columns 8..108 and rows 0..3 of the 100-pixel client.
TEST(LayoutPlan, WhatEachPictureShowsFollowsTheStackingAndWhatCovers) {
    struct Case {
        const char* what;
        std::vector<Control> controls;
        const char* picture;  // whose piece is checked
        PixelRect want;       // in the picture's pixels; {} for none
    };
    const Case cases[] = {
        {"a label listed first lies over an image and hides its top",
         {{"Note", Lbl, 0, 0, 50, 20, 5}, {"Photo", Img, 0, 0, 50, 50, {}, &kJpeg50}},
         "Photo",
         {0, 20, 50, 30}},
        {"a label listed after an image lies below it",
         {{"Photo", Img, 0, 0, 50, 50, {}, &kJpeg50}, {"Note", Lbl, 0, 0, 50, 20, 0}},
         "Photo",
         {0, 0, 50, 50}},
        {"a button lies over a picture box later in the tab order, whatever the listing",
         {{"Box", Box, 10, 10, 40, 40, 1, &kGif40}, {"Go", Btn, 0, 0, 30, 60, 0}},
         "Box",
         {20, 0, 20, 40}},
        {"a picture box first in the tab order lies over the button",
         {{"Go", Btn, 0, 0, 30, 60, 1}, {"Box", Box, 10, 10, 40, 40, 0, &kGif40}},
         "Box",
         {0, 0, 40, 40}},
        {"a button without a tab index lies below every one with",
         {{"Go", Btn, 0, 0, 30, 60, {}}, {"Box", Box, 10, 10, 40, 40, 7, &kGif40}},
         "Box",
         {0, 0, 40, 40}},
        {"cut by the client area: left of it and below its edge",
         {{"Strip", Img, -8, 97, 1024, 768, {}, &kJpegBig}},
         "Strip",
         {8, 0, 100, 3}},
        {"cut by its control: the control smaller than the picture",
         {{"Photo", Img, 5, 5, 20, 10, {}, &kJpeg50}},
         "Photo",
         {0, 0, 20, 10}},
        {"unscaled: a control larger than its picture shows it at its own size",
         {{"Box", Box, 5, 5, 90, 90, 0, &kGif40}},
         "Box",
         {0, 0, 40, 40}},
        {"an opaque picture above hides one wholly below it: never decoded",
         {{"Top", Img, 0, 0, 50, 50, {}, &kJpeg50}, {"Under", Img, 0, 0, 50, 50, {}, &kJpeg50}},
         "Under",
         {}},
        {"a GIF image may be transparent: what lies below it still shows",
         {{"Top", Img, 0, 0, 50, 50, {}, &kGif50}, {"Under", Img, 0, 0, 50, 50, {}, &kJpeg50}},
         "Under",
         {0, 0, 50, 50}},
        {"an image covers only where its picture is, not its whole control",
         {{"Top", Img, 0, 0, 90, 90, {}, &kJpeg50}, {"Under", Img, 0, 60, 50, 30, {}, &kJpeg50}},
         "Under",
         {0, 0, 50, 30}},
        {"a piece left in two parts is decoded as the rectangle around both",
         {{"Bar", Lbl, 20, 0, 10, 100, 0}, {"Photo", Img, 0, 0, 50, 50, {}, &kJpeg50}},
         "Photo",
         {0, 0, 50, 50}},
        {"a picture wholly outside the client area shows nothing",
         {{"Away", Img, 100, 0, 50, 50, {}, &kJpeg50}},
         "Away",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const desc::Description d = window(c.controls);
        // {} is the default scale, 15 twips a pixel.
        const core::LayoutPlan plan = core::PlanLayout(d, {});
        EXPECT_EQ(plan.client, (PixelRect{0, 0, 100, 100}));
        const auto got = seen(plan, d, c.picture);
        // Even a wholly hidden picture has a piece in the plan, an empty rectangle.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.want) << got->left << "," << got->top << " " << got->width << "x"
                                << got->height;
    }
}

TEST(LayoutPlan, TabOrderFocusAndStacking) {
    // Tab indexes order the focusable controls, with ties in listed order. The label takes no part
    // despite its index, and the button without one comes last. Stacking is the tab order, then
    // the other controls in listed order.
    const desc::Description d = window({
        {"Third", Btn, 0, 0, 10, 10, 4},
        {"Note", Lbl, 0, 20, 10, 10, 0},  // a tab index, but never the focus
        {"Loose", Btn, 20, 0, 10, 10, {}},
        {"First", Box, 40, 0, 10, 10, 1, &kGif40},
        {"Photo", Img, 60, 0, 10, 10, {}, &kJpeg50},
        {"Second", Btn, 80, 0, 10, 10, 4},  // ties keep the listed order
        {"Tie", Btn, 80, 20, 10, 10, 2},
    });
    const core::LayoutPlan plan = core::PlanLayout(d, {});
    const std::vector<std::string> tab{"First", "Tie", "Third", "Second", "Loose"};
    EXPECT_EQ(names(d, plan.tab_order), tab);
    ASSERT_TRUE(plan.first_focus.has_value());
    EXPECT_EQ(d.children[*plan.first_focus].name, "First");
    std::vector<std::string> stacking = tab;
    stacking.insert(stacking.end(), {"Note", "Photo"});
    EXPECT_EQ(names(d, plan.stacking), stacking);

    // A label alone gives no tab order and no first focus.
    const core::LayoutPlan none = core::PlanLayout(window({{"Note", Lbl, 0, 0, 10, 10, 0}}), {});
    EXPECT_TRUE(none.tab_order.empty());
    EXPECT_FALSE(none.first_focus.has_value());
}

TEST(LayoutPlan, EdgesAreRoundedSoThatNeighboursMeet) {
    desc::Description d = window({});
    // In twips: 10 + 20 meets 30 + 20; at 15 twips a pixel each size alone would round
    // to 1 and leave a gap or an overlap somewhere.
    for (auto [name, left] : {std::pair{"A", 10}, std::pair{"B", 30}, std::pair{"C", 50}}) {
        desc::Record r;
        r.name = name;
        r.klass = Btn;
        // The top edge, -7 twips, is -0.47 pixel and rounds to 0; the bottom, 15, is exactly 1, so
        // each height is 1.
        SetProperty(r, "rect", desc::Rect{left, -7, 20, 22});
        d.children.push_back(std::move(r));
    }
    const core::LayoutPlan plan = core::PlanLayout(d, {});
    ASSERT_EQ(plan.controls.size(), 3u);
    EXPECT_EQ(plan.controls[0].rect, (PixelRect{1, 0, 1, 1}));  // 0.67 .. 2
    EXPECT_EQ(plan.controls[1].rect, (PixelRect{2, 0, 1, 1}));  // 2 .. 3.33
    EXPECT_EQ(plan.controls[2].rect, (PixelRect{3, 0, 2, 1}));  // 3.33 .. 4.67
    // 120 dots per inch: 12 twips a pixel, and an exact half rounds away from zero.
    const core::LayoutPlan large = core::PlanLayout(d, {120.0 / 1440, 120.0 / 1440});
    // 1500 twips at 12 a pixel are 125.
    EXPECT_EQ(large.client, (PixelRect{0, 0, 125, 125}));
    EXPECT_EQ(large.controls[0].rect, (PixelRect{1, -1, 2, 2}));  // 0.83 .. 2.5, -0.58 .. 1.25
}

TEST(LayoutPlan, ADamagedPictureOrAMissingRectangleNamesTheRecord) {
    // Ends at byte 16, inside the frame header whose marker sits at 12.
    const Bytes cut_jpeg(kJpeg50.begin(), kJpeg50.begin() + 16);
    // A zero width with a height of 40.
    const Bytes no_size = gif(0, 40);
    Bytes outside = ico(16, 16);
    outside[18] = 200;  // the image starts past the end
    // A bitmap signature, a format the planner does not show.
    const Bytes unknown{'B', 'M', 0, 0, 0, 0};
    struct {
        const char* what;
        desc::Description d;
        std::string said;
    } const cases[] = {
        {"a JPEG cut inside its frame header", window({{"Photo", Img, 0, 0, 5, 5, {}, &cut_jpeg}}),
         "Photo (record at byte 0): its picture: the JPEG segment at byte 10 claims 11 bytes"},
        {"a GIF without a width", window({{"Box", Box, 0, 0, 5, 5, 0, &no_size}}),
         "Box (record at byte 0): its picture: the GIF file's logical screen has no width"},
        {"an ICO whose image lies outside it", window({{"Photo", Img, 0, 0, 5, 5, {}, &outside}}),
         "Photo (record at byte 0): its picture: the ICO file's first image (4 bytes at byte 200)"},
        {"no format we show", window({{"Photo", Img, 0, 0, 5, 5, {}, &unknown}}),
         "Photo (record at byte 0): its picture: the picture is no ICO, GIF or JPEG file"},
    };
    // Each damaged picture must fail with the record's name and what is wrong with its picture.
    for (const auto& c : cases) {
        try {
            core::PlanLayout(c.d, {});
            ADD_FAILURE() << c.what << ": planned";
        } catch (const core::LayoutError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
    desc::Description no_rect = window({});
    // A label with no properties, so with no rectangle.
    no_rect.children.push_back({"Bare", Lbl, {}});
    EXPECT_THROW(core::PlanLayout(no_rect, {}), core::LayoutError);
}

TEST(PictureHeader, ReadsFormatAndSizeFromTheHeaderAlone) {
    // Byte 13 is the frame marker, after the fill bytes.
    Bytes progressive = jpeg(300, 200);
    progressive[13] = 0xc2;  // a progressive frame header carries the size alike
    // A table segment of length 4, then a bare restart marker with no length field; the reader
    // must step over both to reach the frame header.
    Bytes after_tables = {0xff, 0xd8, 0xff, 0xc4, 0x00,
                          0x04, 0x00, 0x00, 0xff, 0xd0};  // a table, a restart
    const Bytes tail = jpeg(7, 9);
    // Skips the tail's own start marker and appends its application segment, fill bytes, frame
    // header and end marker.
    after_tables.insert(after_tables.end(), tail.begin() + 2, tail.end());
    struct {
        const char* what;
        Bytes data;
        desc::PictureFormat format;
        int width, height;
        bool opaque;
    } const ok[] = {
        {"baseline JPEG", jpeg(1024, 768), desc::PictureFormat::Jpeg, 1024, 768, true},
        {"progressive JPEG", progressive, desc::PictureFormat::Jpeg, 300, 200, true},
        {"JPEG with a table and a restart marker first", after_tables, desc::PictureFormat::Jpeg, 7,
         9, true},
        {"GIF", gif(80, 127), desc::PictureFormat::Gif, 80, 127, false},
        {"ICO", ico(16, 32), desc::PictureFormat::Ico, 16, 32, false},
        {"ICO of 256 pixels, stored as 0", ico(0, 0), desc::PictureFormat::Ico, 256, 256, false},
    };
    // Only the JPEG entries are reported opaque; GIF and ICO are not.
    for (const auto& c : ok) {
        SCOPED_TRACE(c.what);
        const core::PictureHeader h = core::read_picture_header(c.data);
        EXPECT_EQ(h.format, c.format);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.opaque, c.opaque);
    }

    // A scan marker right after the start marker, before any frame header.
    Bytes scan_first = {0xff, 0xd8, 0xff, 0xda, 0x00, 0x02};
    Bytes long_segment = jpeg(5, 5);
    long_segment[5] = 0xff;  // the application segment claims 255 bytes
    Bytes no_marker = jpeg(5, 5);
    // The first fill byte becomes 0x00, so byte 10 no longer starts a marker.
    no_marker[10] = 0x00;
    struct {
        const char* what;
        Bytes data;
        std::string said;
    } const bad[] = {
        {"a scan before any frame header", scan_first,
         "no frame header before its marker FFDA at byte 2"},
        {"a segment longer than the file", long_segment,
         "the JPEG segment at byte 2 claims 255 bytes"},
        {"garbage where a marker belongs", no_marker, "no marker at byte 10"},
        {"only the start marker", {0xff, 0xd8, 0xff}, "ends before its frame header"},
        {"a GIF header cut short",
         {'G', 'I', 'F', '8', '7', 'a', 1, 0},
         "ends inside its logical screen"},
        {"an ICO without images",
         {0, 0, 1, 0, 0, 0, 16, 16, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 22, 0, 0, 0},
         "holds no image"},
        {"nothing", {}, "no ICO, GIF or JPEG"},
    };
    // Each bad header must throw PictureHeaderError with the expected text in its message.
    for (const auto& c : bad) {
        try {
            core::read_picture_header(c.data);
            ADD_FAILURE() << c.what << ": read";
        } catch (const core::PictureHeaderError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Form1 at 96 dpi: what both backends show.
TEST(LayoutPlan, Form1) {
    // Form1's stored block read back into a description and planned at the default scale.
    const desc::Description d = desc::read(menu::form1_block());
    const core::LayoutPlan plan = core::PlanLayout(d, {});
    EXPECT_EQ(plan.client, (PixelRect{0, 0, 409, 235}));
    ASSERT_TRUE(plan.icon.has_value());
    // The 16 x 16 form icon is shown whole.
    EXPECT_EQ(plan.icon->seen, (PixelRect{0, 0, 16, 16}));

    // The focusable controls in tab order; the images and labels follow them in stacking.
    const std::vector<std::string> tab{"Picture2", "Command4", "Command3", "Command5", "Command6",
                                       "Command7", "Command1", "Command2", "Command8"};
    EXPECT_EQ(names(d, plan.tab_order), tab);
    std::vector<std::string> stacking = tab;
    stacking.insert(stacking.end(),
                    {"Image5", "Image4", "Image3", "Image2", "Image1", "Label5", "Label3"});
    EXPECT_EQ(names(d, plan.stacking), stacking);

    // Image5 spans columns -8..1016 from row 232, so in the 409 x 235 client it shows picture
    // columns 8..417 and rows 0..3. It lies above Image4 and Image1 and covers all they could show
    // there, so each gets an empty piece.
    struct {
        const char* name;
        PixelRect rect;
        std::optional<PixelRect> seen;
    } const controls[] = {
        {"Command8", {120, 112, 89, 33}, {}},
        {"Command4", {120, 160, 89, 33}, {}},
        {"Picture2", {320, 96, 81, 129}, PixelRect{0, 0, 80, 127}},
        {"Image5", {-8, 232, 1024, 768}, PixelRect{8, 0, 409, 3}},  // on top of the strip
        {"Image4", {0, 232, 1024, 768}, PixelRect{}},
        {"Image1", {0, 232, 1024, 768}, PixelRect{}},
        {"Label5", {24, 216, 169, 17}, {}},
        {"Label3", {24, 200, 177, 17}, {}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        // A name the form lacks checks nothing.
        for (std::size_t i = 0; i < d.children.size(); ++i) {
            if (d.children[i].name != c.name) continue;
            EXPECT_EQ(plan.controls[i].rect, c.rect);
            EXPECT_EQ(seen(plan, d, c.name), c.seen);
        }
    }
}

}  // namespace
}  // namespace velmora
