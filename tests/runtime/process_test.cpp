// Starting real programs: lookup order, argument passing, failures and their reasons,
// what the child inherits, no zombies; and what the Linux services refuse.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/zombies.hpp"

#include "velmora/core/process_posix.hpp"
#include "velmora/qt/program.hpp"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// A uniquely named directory under the system temp directory, removed with everything in it when
// the object is destroyed. mkdtemp fills in the XXXXXX of the buffer in place, which is why it
// gets the string's own writable data.
class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "velmora-proc-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// The ofstream is a temporary, so the file is written and closed by the end of its statement,
// before its mode is set. fs::permissions replaces the whole mode, so kNoExec leaves only read and
// write.
void Write(const fs::path& p, const std::string& text, fs::perms perms) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    fs::permissions(p, perms);
}

constexpr auto kExec = fs::perms::owner_all;
constexpr auto kNoExec = fs::perms::owner_read | fs::perms::owner_write;

// FindProgram looks first in the program's own directory and then in the search list. Only
// absolute entries of that list are searched. A file that exists but cannot run gives EACCES
// instead of ENOENT, so the caller can tell the two reasons apart.
TEST(FindProgram, OwnDirectoryThenAbsolutePathEntriesNeverTheCurrentOne) {
    TempDir t;
    const fs::path own = t.path / "own", a = t.path / "a", b = t.path / "b", cwd = t.path / "cwd";
    Write(own / "Both", "", kExec);
    Write(a / "Both", "", kExec);
    Write(a / "OnlyOnPath", "", kNoExec);  // not executable: skipped
    Write(b / "OnlyOnPath", "", kExec);
    fs::create_directories(a / "Dir");
    Write(b / "Dir", "", kExec);
    Write(cwd / "Here", "", kExec);
    Write(a / "NeverRuns", "", kNoExec);  // only a file that cannot run: permission denied
    fs::create_directories(b / "OnlyADir");
    // Moving into cwd puts "Here" in the current directory, where only the relative entries of the
    // list would find it; the old directory is restored at the end.
    const fs::path old = fs::current_path();
    fs::current_path(cwd);
    // The list holds ".", an empty entry and the relative "cwd" before the two absolute ones.
    // "Here" must still give ENOENT, which shows all three are skipped.
    const std::string path = ".::cwd:" + a.string() + ":" + b.string();

    struct {
        std::string name;
        fs::path found;  // empty: none
        int error;
    } const cases[] = {
        {"Both", own / "Both", 0},
        {"OnlyOnPath", b / "OnlyOnPath", 0},
        {"Dir", b / "Dir", 0},
        {"Here", {}, ENOENT},
        {"Missing", {}, ENOENT},
        {"", {}, ENOENT},
        {"NeverRuns", {}, EACCES},
        {"OnlyADir", {}, EACCES},
        {(b / "OnlyOnPath").string(), b / "OnlyOnPath", 0},
        {(a / "NeverRuns").string(), {}, EACCES},
        {(a / "Missing").string(), {}, ENOENT},
    };
    // Both has copies in own and a, and own's wins. The copy of OnlyOnPath in a cannot run and
    // a/Dir is a directory, so both fall through to b. A name with a slash is checked as given,
    // with no search.
    for (const auto& c : cases) {
        const core::FoundProgram r = core::FindProgram(c.name, own.string(), path.c_str());
        EXPECT_EQ(r.path, c.found.string()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    fs::current_path(old);
}

// Polls up to 1000 times, 10 ms apart, so it gives up after about ten seconds; true as soon as
// `done` holds.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(StartCommandLine, RunsTheProgramWithWindowsSplitArgumentsAndNoShell) {
    TempDir t;
    const fs::path out = t.path / "args";
    // Writes each argument on its own line: shows how the line was split.
    Write(t.path / "bin" / "recorder",
          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out.string() +
              ".tmp\n/bin/mv " + out.string() + ".tmp " + out.string() + "\n",
          kExec);
    // The saved PATH is put back at the end; the new one holds only bin, so recorder and Explorer
    // are found there.
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", (t.path / "bin").string().c_str(), 1);

    pid_t pid = 0;
    // Blanks split the line and double quotes group "a b". $HOME, ;, backticks and * come through
    // as plain text, which shows no shell saw them.
    EXPECT_EQ(core::StartCommandLine(u"recorder /s , \"a b\" $HOME;x `y` *", &pid), 0);
    EXPECT_GT(pid, 0);
    // The script writes a .tmp file and then renames it, so once `out` exists it already holds
    // every line.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    std::ifstream in(out);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "/s\n,\na b\n$HOME;x\n`y`\n*\n");

    Write(t.path / "bin" / "Explorer", "#!/bin/sh\n", kNoExec);
    EXPECT_EQ(core::StartCommandLine(u"NoSuchProgram /s , x", &pid), ENOENT);
    // A line of only blanks names no program and fails as a missing one would.
    EXPECT_EQ(core::StartCommandLine(u"   ", &pid), ENOENT);
    // Explorer is on PATH but not executable, so this gives EACCES, not ENOENT.
    EXPECT_EQ(core::StartCommandLine(u"Explorer /s , x", &pid), EACCES);
    ::setenv("PATH", old_path.c_str(), 1);
}

// What velmora may have been given by its parent or its toolkit must not reach the
// programs it starts: ignored and handled signals, a blocked mask, open descriptors.
TEST(StartCommandLine, TheChildInheritsNoSignalStateAndNoDescriptorAboveTwo) {
    TempDir t;
    const fs::path out = t.path / "report";
    struct sigaction ignore {
    }, handle{}, old_quit{}, old_pipe{}, old_usr2{};
    // SIGQUIT and SIGPIPE are ignored and SIGUSR2 gets a handler; a child that inherited these
    // would report them.
    ignore.sa_handler = SIG_IGN;
    handle.sa_handler = [](int) {};
    ::sigaction(SIGQUIT, &ignore, &old_quit);
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    ::sigaction(SIGUSR2, &handle, &old_usr2);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    // The duplicate at 57 is a second descriptor, far above 2, that the child must not keep open.
    const int inherited = ::open("/dev/null", O_RDONLY);  // not close-on-exec, as a parent's may be
    ASSERT_GE(inherited, 0);
    const int high = ::dup2(inherited, 57);

    pid_t pid = 0;
    const std::string line = "\"" CHILD_REPORT_BIN "\" \"" + out.string() + "\"";
    // Each byte becomes one UTF-16 unit, so the line keeps its text only while both paths are
    // ASCII.
    const int err = core::StartCommandLine(std::u16string(line.begin(), line.end()), &pid);

    ::close(high);
    ::close(inherited);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::sigaction(SIGUSR2, &old_usr2, nullptr);
    // The signal state and descriptors were restored just above, before any ASSERT can end the
    // test, so a failure leaves this process unchanged.
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    std::ifstream in(out);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    // Nothing may follow any of the three labels: no signal handled or ignored, none blocked, no
    // descriptor above 2.
    EXPECT_EQ(all, "handled:\nblocked:\nfds:\n");
}

// The Linux services answer a missing out-pointer or a wrong value as the Windows ones
// do, and start nothing then.
TEST(QtServices, RefuseANullPointerOrAValueOfTheWrongTypeAsWindowsDoes) {
    constexpr rt::Status kNullPointer = static_cast<rt::Status>(0x80004003u);
    constexpr rt::Status kTypeMismatch = static_cast<rt::Status>(0x80020005u);
    qt::QtServices services;
    const rt::Variant line = rt::Variant::FromBStr(rt::BStr::Alloc(u"/bin/true"));
    const rt::Variant empty;
    // A start refused for a wrong value must leave `id` at -1.
    double id = -1;
    rt::Screen* screen = nullptr;
    EXPECT_EQ(services.GetScreen(nullptr), kNullPointer);
    ASSERT_EQ(services.GetScreen(&screen), rt::kOk);
    EXPECT_EQ(screen->get_Width(nullptr), kNullPointer);
    EXPECT_EQ(screen->get_Height(nullptr), kNullPointer);
    // The count left is expected to be zero, so the screen from GetScreen held the only reference.
    EXPECT_EQ(screen->Release(), 0u);
    EXPECT_EQ(services.StartProcess(line, rt::kShowMinimized, nullptr), kNullPointer);
    EXPECT_EQ(services.StartProcess(empty, rt::kShowMinimized, &id), kTypeMismatch);
    EXPECT_EQ(id, -1);
}

int Zombies() { return velmora::testing::Zombies(::getpid()); }

TEST(ChildReaper, LeavesNoZombie) {
    // The reaper goes in before any start, so that every child's exit is collected; the test
    // itself never waits on `pid`.
    core::InstallChildReaper();
    pid_t pid = 0;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(core::StartCommandLine(u"/bin/true", &pid), 0);
    // Each /bin/true ends at once. The polling allows about ten seconds for all 50 to be reaped,
    // and the count is printed if some remain.
    EXPECT_TRUE(WaitFor([] { return Zombies() == 0; })) << Zombies() << " zombies";
}

}  // namespace
}  // namespace velmora
