// The window's outer frame on a real X server (Xvfb), with and without a window
// manager (openbox): the outer size before the window is shown is the frame the window
// manager then draws, and the real program's frame is centred on the screen.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "../support/processes.hpp"
#include "../support/qt_services.hpp"
#include "form1.hpp"
#include "velmora/menu/form1_block.hpp"
#include "velmora/qt/program.hpp"

extern char** environ;
namespace fs = std::filesystem;

namespace velmora {
namespace {

using testing::Spawn;
using testing::Stop;
using testing::WaitFor;

// A private X server for this process (its environment points at it), and optionally
// a window manager on it.
class XServer : public ::testing::Test {
protected:
    void Start(const std::string& screen, bool window_manager) {
        std::string t = (fs::temp_directory_path() / "velmora-frame-XXXXXX").string();
        dir_ = ::mkdtemp(t.data());
        const std::string display = testing::StartXvfb(screen, xvfb_);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("HOME", dir_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (window_manager) {
            wm_ = Spawn({"openbox"});
            ASSERT_TRUE(WaitFor([&] {
                return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                       std::string::npos;
            })) << "no window manager";
        }
    }

    void TearDown() override {
        Stop(app_);
        Stop(wm_);
        Stop(xvfb_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::string Run(const std::vector<std::string>& args) {
        const fs::path out = dir_ / "tool.out";
        const pid_t pid = Spawn(args, std::nullopt, out.string());
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // One number that xwininfo prints after `label`.
    static int Field(const std::string& info, const std::string& label) {
        std::smatch m;
        if (!std::regex_search(info, m, std::regex(label + R"(:\s*(-?\d+))"))) return -1000000;
        return std::stoi(m[1]);
    }

    fs::path dir_;
    pid_t xvfb_ = -1, wm_ = -1, app_ = -1;
};

// The running program's window, found from outside: its outermost window (the frame
// the window manager put it in) is centred on the screen, within a pixel.
class OuterFrame : public XServer, public ::testing::WithParamInterface<const char*> {};

TEST_P(OuterFrame, CentresTheRealProgramOnTheScreen) {
    const std::string screen = GetParam();
    Start(screen, true);
    const int screen_w = std::stoi(screen),
              screen_h = std::stoi(screen.substr(screen.find('x') + 1));
    app_ = Spawn({VELMORA_BIN});
    ASSERT_GT(app_, 0);
    std::string id;
    ASSERT_TRUE(WaitFor([&] {
        std::istringstream in(Run({"xdotool", "search", "--onlyvisible", "--name", "^Velmora$"}));
        return static_cast<bool>(in >> id);
    })) << "no window";
    // Up the tree to the child of the root: the frame, once the window manager has
    // put the window in one.
    std::string top;
    ASSERT_TRUE(WaitFor([&] {
        top = id;
        for (int depth = 0; depth < 10; ++depth) {
            std::smatch m;
            const std::string tree = Run({"xwininfo", "-tree", "-id", top});
            if (!std::regex_search(
                    tree, m,
                    std::regex(R"(Parent window id: (0x[0-9a-f]+)( \(the root window\))?)")))
                return false;
            if (m[2].matched) return top != id;
            top = m[1];
        }
        return false;
    })) << "the window manager gave the window no frame";
    const std::string info = Run({"xwininfo", "-id", top});
    const int border = Field(info, "Border width");
    const double x = Field(info, "Absolute upper-left X") - border,
                 y = Field(info, "Absolute upper-left Y") - border;
    const double w = Field(info, "Width") + 2 * border, h = Field(info, "Height") + 2 * border;
    EXPECT_NEAR(x + w / 2, screen_w / 2.0, 1.0) << info;
    EXPECT_NEAR(y + h / 2, screen_h / 2.0, 1.0) << info;
}

INSTANTIATE_TEST_SUITE_P(Screens, OuterFrame, ::testing::Values("1024x768", "800x600"),
                         [](const auto& p) { return std::string(p.param); });

// In this process: what the form object reports before the window is shown, against
// what the window system then draws.
using NoHandlers = testing::NoStartServices;
struct Silent final : core::ErrorReporter {
    void ReportUntrapped(std::string_view) override {}
};

class OuterSize : public XServer {
protected:
    struct Sizes {
        float before_w = 0, before_h = 0, after_w = 0, after_h = 0;
        QPoint client;  // where the client area was placed, before the window is shown
    };
    Sizes Measure() {
        static int argc = 1;
        static char arg0[] = "frame_test";
        static char* argv[] = {arg0, nullptr};
        QApplication app(argc, argv);
        NoHandlers services;
        rt::ScopedServices installed(services);
        Silent reporter;
        qt::Program p({{"Form1", menu::kForm1Id, menu::form1_block(), menu::form1_handlers()}},
                      reporter, services);
        Sizes s;
        EXPECT_EQ(p.form().get_Width(&s.before_w), 0);
        EXPECT_EQ(p.form().get_Height(&s.before_h), 0);
        p.LoadAndShow();
        // Shown, the frame is known once the window manager has drawn it; with none,
        // there is none to wait for.
        QWidget& w = p.window();
        WaitFor(
            [&] {
                QApplication::processEvents();
                return w.isVisible() && w.frameGeometry() != w.geometry();
            },
            wm_ > 0 ? 30 : 1);
        EXPECT_EQ(p.form().get_Width(&s.after_w), 0);
        EXPECT_EQ(p.form().get_Height(&s.after_h), 0);
        return s;
    }
};

TEST_F(OuterSize, BeforeShowingIsTheFrameTheWindowManagerThenDraws) {
    Start("1024x768", true);
    const Sizes s = Measure();
    EXPECT_EQ(s.before_w, s.after_w);
    EXPECT_EQ(s.before_h, s.after_h);
    // openbox's frame is not the standard one, so this is its answer.
    EXPECT_NE(s.before_h, 3900.0f);
}

TEST_F(OuterSize, WithoutAWindowManagerIsTheClientWithTheStandardFrame) {
    Start("1024x768", false);
    const Sizes s = Measure();
    // 409 x 235 pixels with 3 pixels of frame and 19 of title bar, in twips.
    EXPECT_EQ(s.before_w, 6225.0f);
    EXPECT_EQ(s.before_h, 3900.0f);
}

}  // namespace
}  // namespace velmora
