// The real velmora binary on its own Xvfb display, driven with xdotool, with a
// recording Explorer beside a copy of it; and velmora with no display at all.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "../support/processes.hpp"
#include "../support/zombies.hpp"

extern char** environ;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::optional<int> ExitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using velmora::testing::Spawn;
using velmora::testing::Stop;
using velmora::testing::WaitFor;
using velmora::testing::Zombies;

// What every velmora started here gets besides its display: a sanitizer build must not
// fail at exit for memory that a system library holds.
std::vector<std::string> BaseEnvironment(const fs::path& home) {
    return {"PATH=/usr/bin:/bin", "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string(),
            "XDG_CONFIG_HOME=" + home.string(),
            std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
}

// Our children, the running and the ended ones: with us as the subreaper, programs whose
// parent ended come to us.
std::set<pid_t> Children() {
    std::set<pid_t> out;
    const std::string self = std::to_string(::getpid());
    std::ifstream in("/proc/self/task/" + self + "/children");
    for (pid_t pid; in >> pid;) out.insert(pid);
    return out;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "velmora-e2e-XXXXXX").string();
        dir_ = ::mkdtemp(t.data());
        display_ = velmora::testing::StartXvfb("1024x768", xvfb_);
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        env_ = BaseEnvironment(dir_);
        env_.push_back("DISPLAY=" + display_);
        app_dir_ = dir_ / "app";
        fs::create_directories(app_dir_);
        fs::copy_file(VELMORA_BIN, app_dir_ / "velmora");
    }

    void TearDown() override {
        Stop(app_);
        Stop(wm_);
        Stop(xvfb_);
        fs::remove_all(dir_);
    }

    // Runs a tool to its end on our display; returns its output.
    std::string Run(const std::vector<std::string>& args) {
        const fs::path out = dir_ / "tool.out";
        pid_t pid = Spawn(args, env_, out.string());
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Only where a test needs one: a window manager's click-to-focus grabs lose an odd
    // click when the machine is busy.
    void WithWindowManager() {
        wm_ = Spawn({"openbox"}, env_);
        ASSERT_TRUE(WaitFor([&] {
            return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                   std::string::npos;
        })) << "no window manager";
    }

    void WithExplorer() { fs::copy_file(FAKE_EXPLORER_BIN, app_dir_ / "Explorer"); }

    void Start() {
        app_ = Spawn({(app_dir_ / "velmora").string()}, env_, "/dev/null",
                     (dir_ / "velmora.err").string());
        ASSERT_GT(app_, 0);
        // Generous: a sanitizer build on a loaded machine may take long to show it.
        ASSERT_TRUE(WaitFor([&] { return !Windows().empty(); }, 120))
            << "no window; status " << ExitStatus(app_).value_or(-1) << "; " << Stderr();
        window_ = Windows().front();
        if (wm_ > 0) {  // it gives the window the focus; clicks before that may go astray
            ASSERT_TRUE(WaitFor([&] {
                return Run({"xdotool", "getactivewindow"}) == window_ + "\n";
            }));
        }
    }

    std::vector<std::string> Windows() {
        std::istringstream in(Run({"xdotool", "search", "--onlyvisible", "--name", "^Velmora$"}));
        std::vector<std::string> ids;
        for (std::string id; in >> id;) ids.push_back(id);
        return ids;
    }

    // A click at a control's centre, in client pixels.
    void Click(int x, int y, int times = 1) {
        Run({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y),
             "click", "--repeat", std::to_string(times), "--delay", "3", "1"});
    }
    struct At {
        int x, y;
    };
    static At Button(const std::string& name) {
        static const std::pair<const char*, At> grid[] = {
            {"Command3", {60, 32}},  {"Command7", {164, 32}}, {"Command5", {60, 80}},
            {"Command2", {164, 80}}, {"Command1", {60, 128}}, {"Command8", {164, 128}},
            {"Command6", {60, 176}}, {"Command4", {164, 176}}};
        for (const auto& [n, at] : grid)
            if (name == n) return at;
        return {0, 0};
    }
    void Press(const std::string& name, int times = 1) {
        Click(Button(name).x, Button(name).y, times);
    }

    fs::path Log() const { return app_dir_ / "starts.log"; }
    std::string Stderr() const {
        std::ifstream in(dir_ / "velmora.err");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    fs::path dir_, app_dir_;
    std::string display_, window_;
    std::vector<std::string> env_;
    pid_t xvfb_ = -1, wm_ = -1, app_ = -1;
};

std::string Expected(const char* path) {
    return std::string("/s|,|http://") + VELMORA_TEST_SITE_HOST + path;
}

TEST_F(Desktop, EveryConverterButtonStartsExactlyItsCommandLine) {
    WithExplorer();
    Start();
    const std::pair<const char*, const char*> pages[] = {
        {"Command3", "/0001/gl.htm"}, {"Command7", "/0001/wd.htm"}, {"Command5", "/0001/mj.htm"},
        {"Command2", "/0001/rl.htm"}, {"Command1", "/0001/zl.htm"}, {"Command8", "/0001/cd.htm"},
        {"Command6", "/0001/tj.htm"}};
    std::vector<std::string> expected;
    for (const auto& [button, path] : pages) {
        Press(button);
        expected.push_back(Expected(path));
        // One at a time, so the log's order is the clicks' order.
        ASSERT_TRUE(WaitFor([&] { return Lines(Log()).size() == expected.size(); })) << button;
    }
    EXPECT_EQ(Lines(Log()), expected);
    EXPECT_FALSE(ExitStatus(app_).has_value()) << "the window must stay";
}

TEST_F(Desktop, ExitButtonEndsTheProgramAtOnce) {
    // A program velmora started and left behind becomes ours, so that we can wait for it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    WithExplorer();
    Start();
    // Both clicks wait in the queue while velmora is stopped: the exit, then a converter
    // button. Nothing may come of the second.
    ASSERT_EQ(::kill(app_, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream stat("/proc/" + std::to_string(app_) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line.find(") T ") != std::string::npos;
    }));
    Press("Command4");
    Press("Command1");
    ASSERT_EQ(::kill(app_, SIGCONT), 0);
    std::optional<int> status;
    ASSERT_TRUE(WaitFor([&] { return (status = ExitStatus(app_)).has_value(); }));
    EXPECT_EQ(*status, 0);
    app_ = -1;
    // Whatever velmora started has written its line once it has ended.
    ASSERT_TRUE(WaitFor([&] {
        for (pid_t pid : Children())
            if (pid != xvfb_ && pid != wm_) ::waitpid(pid, nullptr, WNOHANG);
        std::set<pid_t> rest = Children();
        rest.erase(xvfb_);
        rest.erase(wm_);
        return rest.empty();
    }));
    EXPECT_FALSE(fs::exists(Log())) << Lines(Log()).size() << " started after the exit";
}

TEST_F(Desktop, ClosingTheWindowEndsTheProgram) {
    WithWindowManager();
    WithExplorer();
    Start();
    // On a busy machine the window manager now and then drops the first key after it
    // activated the window: press again while the window is still there (never once it
    // has gone, so that no second close can reach a program on its way out).
    std::optional<int> status;
    for (int press = 0; press < 5 && !status; ++press) {
        Run({"xdotool", "windowactivate", "--sync", window_, "key", "--clearmodifiers", "alt+F4"});
        WaitFor([&] { return (status = ExitStatus(app_)).has_value() || Windows().empty(); }, 10);
    }
    // A sanitizer build checks its whole heap for leaks on the way out: slow under load.
    ASSERT_TRUE(status || WaitFor([&] { return (status = ExitStatus(app_)).has_value(); }, 120))
        << (Windows().empty() ? "the window is gone but the program runs on" : "the window stays");
    EXPECT_EQ(*status, 0);
    app_ = -1;
}

TEST_F(Desktop, WithNoExplorerAnywhereTheErrorIsShownAndTheProgramGoesOn) {
    Start();  // no Explorer beside it, none on PATH
    Press("Command1");
    ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; })) << "no message box";
    EXPECT_NE(
        Stderr().find("Command1_Click failed: Runtime.StartProcess: No such file or directory"),
        std::string::npos)
        << Stderr();
    std::string box;
    for (const std::string& id : Windows())
        if (id != window_) box = id;
    Run({"xdotool", "windowfocus", "--sync", box, "key", "Return"});  // dismiss it
    ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
    EXPECT_FALSE(ExitStatus(app_).has_value());

    // Still answering clicks: once Explorer is there, the next press starts it.
    WithExplorer();
    Press("Command8");
    ASSERT_TRUE(WaitFor([&] { return Lines(Log()).size() == 1; }));
    EXPECT_EQ(Lines(Log()).front(), Expected("/0001/cd.htm"));
}

TEST_F(Desktop, AThousandClicksStartAThousandAndLeaveNoZombie) {
    WithExplorer();
    Start();
    Press("Command1", 1000);
    ASSERT_TRUE(WaitFor([&] { return Lines(Log()).size() >= 1000; }, 120))
        << Lines(Log()).size() << " starts; " << Stderr();
    EXPECT_TRUE(WaitFor([&] { return Zombies(app_) == 0; })) << Zombies(app_) << " zombies";
    const auto lines = Lines(Log());
    EXPECT_EQ(lines.size(), 1000u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Expected("/0001/zl.htm")), 1000);
    EXPECT_FALSE(ExitStatus(app_).has_value());
}

// Without a display velmora says so in one line and ends with status 1: no abort, no
// core dump, no advice to reinstall.
TEST(NoDisplay, OneLineAndStatusOne) {
    std::string t = (fs::temp_directory_path() / "velmora-e2e-XXXXXX").string();
    const fs::path dir = ::mkdtemp(t.data());
    const std::string said = "velmora: there is no display to show the window on";
    const struct {
        const char* display;  // nullptr: not set
        std::string line;     // the start of the one line
    } cases[] = {
        {nullptr, said + " (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
        {"", said + " (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
        {":65534", said + ": "},  // named, but no server there
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = BaseEnvironment(dir);
        if (c.display) env.push_back(std::string("DISPLAY=") + c.display);
        const fs::path err = dir / "err";
        fs::remove(err);
        const pid_t pid = Spawn({VELMORA_BIN}, env, "/dev/null", err.string());
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::ifstream in(err);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::string display = c.display ? c.display : "(unset)";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << display << ": status " << status;
        EXPECT_EQ(text.rfind(c.line, 0), 0u) << display << ": " << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << display << ": " << text;
    }
    fs::remove_all(dir);
}

}  // namespace
