// Moving Form1's window on Qt: edges count from the primary screen's corner at its
// resolution, and what the move rule refuses leaves the window where it was. Run on
// Qt's offscreen platform with two screens, the primary one away from the desktop's
// origin and at 120 dpi.
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include "form1.hpp"
#include "../support/qt_services.hpp"
#include "velmora/menu/form1_block.hpp"
#include "velmora/qt/program.hpp"

namespace velmora {
namespace {

constexpr QPoint kOrigin(300, 200);  // the primary screen's corner; 800 x 600 pixels at 120 dpi

using NoHandlers = testing::NoStartServices;
struct Recording final : core::ErrorReporter {
    std::vector<std::string> messages;
    void ReportUntrapped(std::string_view m) override { messages.emplace_back(m); }
};

class Form1Move : public ::testing::Test {
protected:
    void SetUp() override {
        const QScreen* primary = QGuiApplication::primaryScreen();
        ASSERT_EQ(primary->geometry(), QRect(kOrigin, QSize(800, 600)));
        ASSERT_EQ(primary->logicalDotsPerInchX(), 120.0);
        program = std::make_unique<qt::Program>(
            rt::ProgramDescription{
                {"Form1", menu::kForm1Id, menu::form1_block(), menu::form1_handlers()}},
            reporter, services);
    }
    NoHandlers services;
    rt::ScopedServices installed{services};
    Recording reporter;
    std::unique_ptr<qt::Program> program;
};

TEST_F(Form1Move, FormLoadCentresTheFrameOnThePrimaryScreen) {
    float w = 0, h = 0;
    ASSERT_EQ(program->form().get_Width(&w), 0);
    ASSERT_EQ(program->form().get_Height(&h), 0);
    program->LoadAndShow();
    EXPECT_TRUE(reporter.messages.empty());
    // 12 twips a pixel at 120 dpi.
    const QPoint at = program->window().pos();
    EXPECT_NEAR(at.x() + w / 12.0 / 2, kOrigin.x() + 400, 1.0);
    EXPECT_NEAR(at.y() + h / 12.0 / 2, kOrigin.y() + 300, 1.0);
}

TEST_F(Form1Move, EdgesInTwipsFromThePrimaryScreensCorner) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    program->window().move(kOrigin + QPoint(10, 20));
    const QSize client = program->window().size();
    struct {
        const char* what;
        float left;
        std::optional<std::int32_t> top;
        std::optional<float> width, height;
        std::optional<QPoint> at;  // the frame's corner on the desktop; nothing: refused
        QSize size;                // the client area's, when not refused
    } const cases[] = {
        {"the corner", 0, 0, {}, {}, kOrigin, client},
        {"a half to the even neighbour", 4568, 3810, {}, {}, kOrigin + QPoint(381, 318), client},
        {"left only: the top stays", 1200, {}, {}, {}, kOrigin + QPoint(100, 20), client},
        {"beyond the corner", -200, -400, {}, {}, kOrigin + QPoint(-17, -33), client},
        // The standard frame at 120 dpi is 4 pixels at the sides and below, 28 above.
        {"outer size", 0, 0, 12000, 6000, kOrigin, QSize(1000 - 8, 500 - 32)},
        {"the last pixel of the range", 389604, 0, {}, {}, QPoint(32767, kOrigin.y()), client},
        {"past it once the origin is added", 389616, 0, {}, {}, std::nullopt, client},
        {"not a number", kNaN, 0, {}, {}, std::nullopt, client},
        {"far away", 1e9f, 0, {}, {}, std::nullopt, client},
        {"smaller than the frame", 0, 0, 12, {}, std::nullopt, client},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget& w = program->window();
        w.move(kOrigin + QPoint(10, 20));
        w.setFixedSize(client);
        const rt::Status status = program->form().Move(c.left, c.top, c.width, c.height);
        EXPECT_EQ(status >= 0, c.at.has_value()) << status;
        EXPECT_EQ(w.pos(), c.at.value_or(kOrigin + QPoint(10, 20)));
        EXPECT_EQ(w.size(), c.size);
    }
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    // Two screens: the primary (sorted first by name) away from the desktop's origin.
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/velmora-screens-XXXXXX.json"));
    if (!config.open()) return 1;
    config.write(R"({"screens": [
        {"name": "A-primary", "x": 300, "y": 200, "width": 800, "height": 600,
         "logicalDpi": 120, "logicalBaseDpi": 120, "dpr": 1},
        {"name": "B-left", "x": 0, "y": 0, "width": 300, "height": 600,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
