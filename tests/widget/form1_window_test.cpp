// Form1's window as the Qt backend builds it from the real embedded description, on
// Qt's offscreen platform.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "form1.hpp"
#include "velmora/description/codec.hpp"
#include "velmora/description/schema.hpp"
#include "velmora/menu/form1_block.hpp"
#include "velmora/qt/program.hpp"

namespace velmora {
namespace {

// Builds a one-form program from the real Form1 description block and handler table; the
// start-failure tests pass a damaged block or a wrong handler table instead.
rt::ProgramDescription Form1(std::span<const rt::HandlerEntry> handlers = menu::form1_handlers(),
                             std::span<const std::uint8_t> block = menu::form1_block()) {
    return {{"Form1", menu::kForm1Id, block, handlers}};
}

// Builds the command line the converter buttons are expected to start: the fixed prefix, then the
// test host, then the page path. Each byte is widened on its own, so only ASCII hosts and paths
// come out right; "/0001/gl.htm" simply ends up after the host.
std::u16string Line(std::string_view path) {
    std::u16string s = u"Explorer /s , http://";
    for (char c : std::string_view(VELMORA_TEST_SITE_HOST)) s += static_cast<char16_t>(c);
    for (char c : path) s += static_cast<char16_t>(c);
    return s;
}

// The widgets stand, stack, take the focus and show their pictures as the window's
// layout plan says.
void ExpectFollowsItsPlan(const qt::FormWindow& w) {
    // The plan's controls line up with the window's controls by index, so entry i of one describes
    // widget i of the other.
    const core::LayoutPlan& plan = w.plan();
    const auto& controls = w.controls();
    // This is an ASSERT, not an EXPECT, so a count mismatch stops here before the loops below
    // index past either list.
    ASSERT_EQ(controls.size(), plan.controls.size());
    EXPECT_EQ(w.size(), QSize(plan.client.width, plan.client.height));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const core::PlannedControl& c = plan.controls[i];
        SCOPED_TRACE(c.record->name);
        EXPECT_EQ(controls[i]->geometry(),
                  QRect(c.rect.left, c.rect.top, c.rect.width, c.rect.height));
        // The cast is done before the picture check so that every planned picture can require a
        // PictureView; controls without a picture skip the rest.
        auto* view = dynamic_cast<qt::PictureView*>(controls[i]);
        if (!c.picture) continue;
        ASSERT_NE(view, nullptr);
        const core::PixelRect& seen = c.picture->seen;
        // When no part of a picture is seen, the view keeps no image at all, so there is no
        // position or size to compare.
        if (seen.empty()) {
            EXPECT_TRUE(view->visible().isNull());
            continue;
        }
        EXPECT_EQ(view->visibleAt(), QPoint(seen.left, seen.top));
        EXPECT_EQ(view->visible().size(), QSize(seen.width, seen.height));
        // Converted when the window was built, not at each paint.
        EXPECT_TRUE(view->visible().format() == QImage::Format_RGB32 ||
                    view->visible().format() == QImage::Format_ARGB32_Premultiplied)
            << view->visible().format();
    }

    // Qt lists a widget's children from the bottom up.
    std::vector<QWidget*> top_first;
    // Walking the children in reverse gives top-first order. Children that are not controls are
    // dropped, so only the controls' own stacking is compared.
    for (auto it = w.children().rbegin(); it != w.children().rend(); ++it)
        if (std::find(controls.begin(), controls.end(), *it) != controls.end())
            top_first.push_back(static_cast<QWidget*>(*it));
    std::vector<QWidget*> stacking;
    // plan.stacking holds control indexes, top first.
    for (std::size_t i : plan.stacking) stacking.push_back(controls[i]);
    EXPECT_EQ(top_first, stacking);

    std::vector<QWidget*> tab;
    for (std::size_t i : plan.tab_order) tab.push_back(controls[i]);
    EXPECT_EQ(w.tabOrder(), tab);
    // Each adjacent pair in the tab order must be linked through Qt's focus chain. The loop bound
    // keeps an empty or one-entry order from underflowing.
    for (std::size_t i = 0; i + 1 < tab.size(); ++i) {
        QWidget* next = tab[i]->nextInFocusChain();
        // The focus chain also passes through labels and images, which take no focus; these are
        // skipped until the next tab stop is reached.
        while (next != tab[i + 1] && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, tab[i + 1]) << i;
    }
}

// The real screen and window objects; the process start and the end only recorded.
struct RecordingServices final : rt::Services {
    // Screen queries and status descriptions go to the real Qt services; only the process start
    // and the end are intercepted.
    qt::QtServices real;
    std::vector<std::u16string> starts;
    std::vector<std::int16_t> styles;
    int ends = 0;
    rt::Status start_status = 0;
    virtual ~RecordingServices() = default;
    rt::Status GetScreen(rt::Screen** s) override { return real.GetScreen(s); }
    // Nothing is launched. The line and show style are recorded even when start_status makes the
    // call fail, so a failed start still appears in starts.
    rt::Status StartProcess(const rt::Variant& line, std::int16_t style, double* id) override {
        starts.emplace_back(line.bstr().view());
        styles.push_back(style);
        *id = 1;
        return start_status;
    }
    // Only counts the call; the window stays open, so a test can go on after the exit button.
    rt::Status End() override {
        ++ends;
        return 0;
    }
    std::string Describe(rt::Status s) override { return real.Describe(s); }
};

struct RecordingReporter final : core::ErrorReporter {
    std::vector<std::string> messages;
    virtual ~RecordingReporter() = default;
    void ReportUntrapped(std::string_view m) override { messages.emplace_back(m); }
};

class Form1Window : public ::testing::Test {
protected:
    // The program is built with the recording reporter and services, then loaded and shown. The
    // members are declared so that the services are installed before the program exists and are
    // removed only after it is destroyed.
    void SetUp() override {
        program = std::make_unique<qt::Program>(Form1(), reporter, services);
        program->LoadAndShow();
        window().activateWindow();
        // Waiting until the window is active lets focus checks and key clicks reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    qt::FormWindow& window() { return program->window(); }
    // The lookup failure is only an EXPECT, so a missing name is reported and null is returned to
    // the caller.
    QWidget* control(const char* name) {
        QWidget* w = window().control(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    RecordingServices services;
    rt::ScopedServices installed{services};
    RecordingReporter reporter;
    std::unique_ptr<qt::Program> program;
};

TEST_F(Form1Window, FrameTitleColourIconAndCentring) {
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Velmora"));
    // The client size is also set as both the minimum and the maximum, so the window cannot be
    // resized.
    EXPECT_EQ(window().size(), QSize(409, 235));
    EXPECT_EQ(window().minimumSize(), QSize(409, 235));
    EXPECT_EQ(window().maximumSize(), QSize(409, 235));
    const Qt::WindowFlags f = window().windowFlags();
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
    EXPECT_EQ(window().palette().color(QPalette::Window), QColor(192, 192, 255));
    EXPECT_FALSE(window().windowIcon().pixmap(16, 16).isNull());

    // Form_Load moved it: the standard frame around 409 x 235 gives 6225 x 3900 twips.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // At 96 dpi a pixel is 15 twips.
    const auto twips_to_px = [](double t) { return static_cast<int>(std::lround(t / 15.0)); };
    // Worked example on a screen 800 pixels wide: (12000 − 6225) / 2 = 2887.5, which rounds to
    // 2888 twips and then to 193 pixels.
    const int left = static_cast<int>(std::nearbyint((screen.width() * 15 - 6225) / 2.0));
    const int top = static_cast<int>(std::nearbyint((screen.height() * 15 - 3900) / 2.0));
    EXPECT_EQ(window().pos(), QPoint(twips_to_px(left), twips_to_px(top)));
    EXPECT_TRUE(reporter.messages.empty());
}

// One expected control: its name, its widget kind, its rectangle in client pixels, its font size,
// its caption and its tooltip.
struct ControlCase {
    const char* name;
    const char* kind;
    QRect rect;
    double points;  // 0: none stored, the window's 12 pt
    const char16_t* caption;
    const char16_t* tooltip;
};

// The entries follow the window's controls() order. Each rectangle is the twips value divided by
// 15; for example, Command8 at 1800, 1680 twips becomes 120, 112.
const ControlCase kControls[] = {
    {"Command8", "QPushButton", {120, 112, 89, 33}, 10.5, u"长度换算器", u"长度换算器"},
    {"Command2", "QPushButton", {120, 64, 89, 33}, 9, u"功能和热量单位换算器", u"功能和热量换算器"},
    {"Command1", "QPushButton", {16, 112, 89, 33}, 10.5, u"重量换算器", u"重量换算器"},
    {"Command7", "QPushButton", {120, 16, 89, 33}, 10.5, u"温度换算器 ", u"温度换算器"},
    {"Command6", "QPushButton", {16, 160, 89, 33}, 9, u"体积容量换算器", u"体积容量换算器"},
    {"Command5", "QPushButton", {16, 64, 89, 33}, 10.5, u"面积换算器", u"面积换算器"},
    {"Command3", "QPushButton", {16, 16, 89, 33}, 10.5, u"功率换算器", u"功率换算器"},
    {"Command4", "QPushButton", {120, 160, 89, 33}, 0, u"退出", u""},
    {"Picture2", "PictureView", {320, 96, 81, 129}, 9, nullptr, u""},
    {"Image5", "PictureView", {-8, 232, 1024, 768}, 0, nullptr, u""},
    {"Image4", "PictureView", {0, 232, 1024, 768}, 0, nullptr, u""},
    {"Image3", "PictureView", {0, 232, 1024, 768}, 0, nullptr, u""},
    {"Image2", "PictureView", {0, 232, 1024, 768}, 0, nullptr, u""},
    {"Image1", "PictureView", {0, 232, 1024, 768}, 0, nullptr, u""},
    {"Label5", "QLabel", {24, 216, 169, 17}, 10.5, u"本软件需要数据库支持！！", u""},
    {"Label3", "QLabel", {24, 200, 177, 17}, 10.5, u"使用前请检查网络是否畅通", u""},
};

// Entry i is checked against controls()[i], so this order must match the table above.
TEST_F(Form1Window, EveryControlInPlaceWithItsFontCaptionAndTooltip) {
    ASSERT_EQ(window().controls().size(), std::size(kControls));
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        const ControlCase& c = kControls[i];
        SCOPED_TRACE(c.name);
        QWidget* w = window().controls()[i];
        EXPECT_EQ(w->objectName(), QString::fromLatin1(c.name));
        if (std::string_view(c.kind) == "PictureView")
            EXPECT_NE(dynamic_cast<qt::PictureView*>(w), nullptr);
        else
            EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
        EXPECT_EQ(w->geometry(), c.rect);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->toolTip(), QString::fromUtf16(c.tooltip));
        // Fonts are checked for controls that store a size, and for buttons, which always get one.
        // Command4 stores none and takes the window's 12 pt.
        if (c.points > 0 || w->inherits("QPushButton")) {
            EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
            EXPECT_EQ(w->font().pointSizeF(), c.points > 0 ? c.points : 12.0);
            EXPECT_EQ(w->font().weight(), QFont::Normal);
            // The face that actually renders must be AR PL UMing CN, so this check depends on that
            // font being installed on the test machine.
            EXPECT_EQ(QFontInfo(w->font()).family(), QStringLiteral("AR PL UMing CN"));
        }
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), QString::fromUtf16(c.caption));
            EXPECT_FALSE(b->isDefault());
            EXPECT_FALSE(b->autoDefault());
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), QString::fromUtf16(c.caption));
            EXPECT_TRUE(l->autoFillBackground());
            EXPECT_EQ(l->palette().color(QPalette::Window), QColor(192, 192, 255));
        }
        // The only tab stops are the buttons and Picture2; labels and images never take the focus.
        const bool tab_stop = w->inherits("QPushButton") || std::string_view(c.name) == "Picture2";
        EXPECT_EQ(w->focusPolicy() != Qt::NoFocus, tab_stop);
    }
}

// Focus starts on Picture2. Tab then cycles through the tab indexes and returns to Picture2, and
// Backtab from Picture2 goes back to Command8.
TEST_F(Form1Window, FocusStartsOnThePictureBoxAndTabFollowsTheTabIndexes) {
    EXPECT_EQ(QApplication::focusWidget(), control("Picture2"));
    const char* forward[] = {"Command4", "Command3", "Command5", "Command6", "Command7",
                             "Command1", "Command2", "Command8", "Picture2"};
    for (const char* name : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), control(name)) << "Tab should reach " << name;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), control("Command8"));
    // Enter and Space on the picture box press nothing.
    QTest::keyClick(control("Picture2"), Qt::Key_Return);
    QTest::keyClick(control("Picture2"), Qt::Key_Space);
    EXPECT_TRUE(services.starts.empty());
}

TEST_F(Form1Window, ClicksRunTheirButtonsHandlerAndNothingElse) {
    // QTest delivers each click straight to the named widget, so an image lying under Image5 is
    // still clicked itself.
    for (const char* quiet : {"Picture2", "Image1", "Image5", "Label3", "Label5"})
        QTest::mouseClick(control(quiet), Qt::LeftButton, {}, QPoint(2, 1));
    EXPECT_TRUE(services.starts.empty());
    EXPECT_EQ(services.ends, 0);

    struct {
        const char* button;
        const char* path;
    } const pages[] = {{"Command3", "/0001/gl.htm"}, {"Command7", "/0001/wd.htm"},
                       {"Command5", "/0001/mj.htm"}, {"Command2", "/0001/rl.htm"},
                       {"Command1", "/0001/zl.htm"}, {"Command8", "/0001/cd.htm"},
                       {"Command6", "/0001/tj.htm"}};
    // The starts are expected in the same order as the clicks.
    std::vector<std::u16string> expected;
    for (const auto& p : pages) {
        QTest::mouseClick(control(p.button), Qt::LeftButton);
        expected.push_back(Line(p.path));
    }
    control("Command1")->setFocus();
    QTest::keyClick(control("Command1"), Qt::Key_Return);  // Enter presses the focused button
    QTest::qWait(200);                                     // the press is animated
    expected.push_back(Line("/0001/zl.htm"));
    EXPECT_EQ(services.starts, expected);
    // Every start, including the one from the Enter key, uses show style 2.
    EXPECT_EQ(services.styles, std::vector<std::int16_t>(expected.size(), 2));
    EXPECT_EQ(services.ends, 0);

    // The exit button calls End once. The recording services do not close anything, so the
    // reporter can still be checked afterwards.
    QTest::mouseClick(control("Command4"), Qt::LeftButton);
    EXPECT_EQ(services.ends, 1);
    EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(Form1Window, AFailedStartIsReportedAndTheWindowGoesOn) {
    // ENOENT becomes status 0x80070002: the system error 2 wrapped in a failure status.
    services.start_status = rt::StatusFromSystemError(ENOENT);
    QTest::mouseClick(control("Command1"), Qt::LeftButton);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0],
              "Command1_Click failed: Runtime.StartProcess: No such file or directory (status "
              "0x80070002)");
    // The error is reported and the window stays up. The next click works again, and starts counts
    // 2 because the failed start was recorded as well.
    EXPECT_TRUE(window().isVisible());
    services.start_status = 0;
    QTest::mouseClick(control("Command8"), Qt::LeftButton);
    EXPECT_EQ(services.starts.size(), 2u);
}

TEST_F(Form1Window, ShowsOnlyTheVisibleStripOfThePicturesImage5EightPixelsLeft) {
    // Image5, the first image listed, lies on top and hides the other four.
    EXPECT_EQ(window().decodeStats().decoded, 3);  // icon, Picture2, Image5
    EXPECT_EQ(window().decodeStats().skipped, 4);
    auto* image5 = static_cast<qt::PictureView*>(control("Image5"));
    // Image5 stands at x = −8, so the client shows its picture from column 8 on. Its 3 rows are
    // 235 − 232.
    EXPECT_EQ(image5->visibleAt(), QPoint(8, 0));
    EXPECT_EQ(image5->visible().size(), QSize(409, 3));

    const desc::Description d = desc::read(menu::form1_block());
    // Index 9 in the description is Image5, the same place it has in kControls.
    const desc::Record& rec = d.children[9];
    ASSERT_EQ(rec.name, "Image5");
    const auto& pic = std::get<desc::Picture>(*desc::property(rec, "picture"));
    const QImage full = QImage::fromData(pic.data.data(), static_cast<int>(pic.data.size()), "JPEG")
                            .convertToFormat(QImage::Format_RGB32);
    const QImage shot = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(409, 235));
    // The window's bottom three rows must equal the JPEG's top rows starting at column 8.
    EXPECT_EQ(shot.copy(0, 232, 409, 3), full.copy(8, 0, 409, 3));
    ExpectFollowsItsPlan(window());
}

// Form1 with a button moved over the left end of the picture strip: the button lies
// above the pictures, so less of Image5 is decoded, and the strip beside the button
// still shows it.
TEST(FormWindowPictures, AButtonOverThePicturesHidesWhatItCovers) {
    // Every rectangle property of Command6 is overwritten. The new values, 0, 3300, 1335, 495
    // twips, become 0, 220, 89, 33 pixels, so the button reaches over the strip that starts at row
    // 232.
    desc::Description d = desc::read(menu::form1_block());
    for (desc::Record& r : d.children)
        if (r.name == "Command6")
            for (desc::Property& p : r.properties)
                if (auto* rect = std::get_if<desc::Rect>(&p.value)) *rect = {0, 3300, 1335, 495};
    // The window is built directly from the edited description, with no handlers and no program
    // around it.
    qt::FormWindow w(d, {}, nullptr);
    ExpectFollowsItsPlan(w);
    auto* image5 = static_cast<qt::PictureView*>(w.control(QStringLiteral("Image5")));
    // The button covers columns 0 to 88, so the decoded part of Image5 starts 89 columns further
    // right.
    EXPECT_EQ(image5->visibleAt(), QPoint(8 + 89, 0));
    EXPECT_EQ(image5->visible().size(), QSize(409 - 89, 3));

    const desc::Record& rec = d.children[9];
    const auto& pic = std::get<desc::Picture>(*desc::property(rec, "picture"));
    const QImage full = QImage::fromData(pic.data.data(), static_cast<int>(pic.data.size()), "JPEG")
                            .convertToFormat(QImage::Format_RGB32);
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.copy(89, 232, 409 - 89, 3), full.copy(8 + 89, 0, 409 - 89, 3));
    // Under the button the shot shows the button, not the picture.
    EXPECT_NE(shot.copy(0, 232, 89, 3), full.copy(8, 0, 89, 3));
}

// Moves the images so that each shows a strip of its own: the three identical pictures
// then share one decoding wherever they show the same part.
TEST(FormWindowPictures, IdenticalPicturesAreDecodedOnce) {
    desc::Description d = desc::read(menu::form1_block());
    // In pixels the new tops are 229, 228, 227 and 226. Each image is covered from the next row
    // down by the image above it, so Image3, Image2 and Image1 each show only their row 0, while
    // Image4 shows rows 0 to 2.
    const std::pair<const char*, std::int32_t> tops[] = {
        {"Image4", 3435}, {"Image3", 3420}, {"Image2", 3405}, {"Image1", 3390}};
    for (const auto& [name, top] : tops)
        for (desc::Record& r : d.children)
            if (r.name == name)
                for (desc::Property& p : r.properties)
                    if (auto* rect = std::get_if<desc::Rect>(&p.value)) rect->top = top;
    qt::FormWindow w(d, {}, nullptr);
    EXPECT_EQ(w.decodeStats().decoded, 5);  // icon, Picture2, Image5, Image4, Image3
    EXPECT_EQ(w.decodeStats().shared, 2);   // Image2 and Image1: Image3's bytes
    EXPECT_EQ(w.decodeStats().skipped, 0);
    ExpectFollowsItsPlan(w);
}

TEST(Form1Start, ADamagedDescriptionOrAnUnboundHandlerStopsTheStartWithWhere) {
    // Four kinds of bad start: the first byte flipped, the last byte replaced with 0x05, the block
    // cut one byte short, and handlers that name a control or event the description lacks.
    const auto block = menu::form1_block();
    std::vector<std::uint8_t> first(block.begin(), block.end());
    first[0] ^= 0xff;
    std::vector<std::uint8_t> end(block.begin(), block.end());
    end.back() = 0x05;
    std::vector<std::uint8_t> cut(block.begin(), block.end() - 1);
    static constexpr rt::HandlerEntry stray[] = {{"Command9", "Click", menu::Command1_Click}};
    static constexpr rt::HandlerEntry unraised[] = {{"Label3", "Click", menu::Command1_Click}};

    struct {
        const char* name;
        rt::ProgramDescription program;
        std::string said;
    } const cases[] = {
        {"leading byte", Form1(menu::form1_handlers(), first),
         "damaged: window description, byte 0"},
        {"end byte", Form1(menu::form1_handlers(), end),
         "damaged: window description, byte " + std::to_string(end.size() - 1)},
        {"cut short", Form1(menu::form1_handlers(), cut), "damaged: window description, byte"},
        {"no such control", Form1(stray), "Command9_Click has no control"},
        {"no such event", Form1(unraised), "Label3_Click has no event"},
    };
    RecordingServices services;
    RecordingReporter reporter;
    for (const auto& c : cases) {
        try {
            // Construction must throw a StartError. If it returns normally the case fails, and any
            // other exception fails the whole test.
            qt::Program p(c.program, reporter, services);
            ADD_FAILURE() << c.name << ": started";
        } catch (const qt::StartError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    // Headless, and at 96 dpi so that 15 twips make a pixel.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
