// Starting real programs: lookup order, argument passing, failures, no zombies.
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/zombies.hpp"

#include "velmora/qt/posix_process.hpp"

namespace fs = std::filesystem;

namespace velmora {
namespace {

class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "velmora-proc-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

void Write(const fs::path& p, const std::string& text, fs::perms perms) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    fs::permissions(p, perms);
}

constexpr auto kExec = fs::perms::owner_all;
constexpr auto kNoExec = fs::perms::owner_read | fs::perms::owner_write;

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
    const fs::path old = fs::current_path();
    fs::current_path(cwd);
    const std::string path = ".::cwd:" + a.string() + ":" + b.string();

    struct {
        const char* name;
        fs::path found;  // empty: none
    } const cases[] = {
        {"Both", own / "Both"},
        {"OnlyOnPath", b / "OnlyOnPath"},
        {"Dir", b / "Dir"},
        {"Here", {}},
        {"Missing", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qt::FindProgram(c.name, own.string(), path.c_str()), c.found.string()) << c.name;
    EXPECT_EQ(qt::FindProgram((b / "OnlyOnPath").string(), own.string(), ""), (b / "OnlyOnPath").string());
    fs::current_path(old);
}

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
          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out.string() + ".tmp\n/bin/mv " +
              out.string() + ".tmp " + out.string() + "\n",
          kExec);
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", (t.path / "bin").string().c_str(), 1);

    pid_t pid = 0;
    EXPECT_EQ(qt::StartCommandLine(u"recorder /s , \"a b\" $HOME;x `y` *", &pid), 0);
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    std::ifstream in(out);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "/s\n,\na b\n$HOME;x\n`y`\n*\n");

    EXPECT_EQ(qt::StartCommandLine(u"NoSuchProgram /s , x", &pid), ENOENT);
    EXPECT_EQ(qt::StartCommandLine(u"   ", &pid), ENOENT);
    ::setenv("PATH", old_path.c_str(), 1);
}

int Zombies() { return velmora::testing::Zombies(::getpid()); }

TEST(ChildReaper, LeavesNoZombie) {
    qt::InstallChildReaper();
    pid_t pid = 0;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(qt::StartCommandLine(u"/bin/true", &pid), 0);
    EXPECT_TRUE(WaitFor([] { return Zombies() == 0; })) << Zombies() << " zombies";
}

}  // namespace
}  // namespace velmora
