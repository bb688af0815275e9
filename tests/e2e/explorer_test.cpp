// The stand-in shell: `Explorer /s , ADDRESS` hands the address to xdg-open (found on
// absolute PATH entries, never in the current folder; here a recorder); anything else
// is a usage error.
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// status is the exit code. err is what the program wrote to stderr. opened is what a recorder
// wrote, and stays empty when none ran.
struct Result {
    int status;
    std::string err, opened;
};

// Runs Explorer in `dir` with PATH=`path` (the bin folder by default).
Result RunExplorer(std::vector<std::string> args, const fs::path& dir, std::string path = {}) {
    // Leftovers from an earlier run are removed, so a run that writes nothing reads back as empty
    // strings.
    const fs::path err = dir / "err", opened = dir / "opened";
    fs::remove(err);
    fs::remove(opened);
    std::vector<std::string> all = {EXPLORER_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers stay valid while all lives, and that lasts past the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // An empty argument selects the bin folder, so a truly empty PATH cannot be passed. The
    // searches use ":" plus bin instead.
    path = "PATH=" + (path.empty() ? (dir / "bin").string() : path);
    // The child gets PATH and nothing else.
    char* envp[] = {path.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child runs in dir, which holds a recorder of its own, so a search of the current folder
    // would show up in opened.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    // Only stderr goes to the file; stdout is inherited.
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // argv[0] is a full path, so posix_spawn does no PATH search for Explorer itself.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    return {WEXITSTATUS(status), slurp(err), slurp(opened)};
}

TEST(Explorer, OpensTheAddressOrRefusesWithUsage) {
    // mkdtemp fills in the XXXXXX in place and creates the folder.
    std::string t = (fs::temp_directory_path() / "velmora-explorer-XXXXXX").string();
    const fs::path dir = ::mkdtemp(t.data());
    // Recorders: each writes where it lies and its arguments.
    for (const fs::path& at : {dir / "bin", dir / "locked", dir}) {
        fs::create_directories(at);
        // printf repeats its format once per argument, so each argument becomes
        // "folder:argument|". The > replaces any earlier record.
        std::ofstream(at / "xdg-open")
            << "#!/bin/sh\nprintf '" << at.filename().string() << ":%s|' \"$@\" > \""
            << (dir / "opened").string() << "\"\n";
        // The locked copy can be read but not executed.
        fs::permissions(at / "xdg-open",
                        at == dir / "locked" ? fs::perms::owner_read : fs::perms::owner_all);
    }

    const Result ok = RunExplorer({"/s", ",", "http://h/0001/zl.htm"}, dir);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.opened, "bin:http://h/0001/zl.htm|");
    EXPECT_EQ(ok.err, "");

    // Wrong counts, a wrong switch or separator, an empty address and an address that looks like
    // an option must all exit with status 2, print the usage line and open nothing.
    const std::vector<std::vector<std::string>> bad = {{},
                                                       {"/s"},
                                                       {"/s", ","},
                                                       {"/s", ",", ""},
                                                       {"/x", ",", "http://h"},
                                                       {"/s", ";", "http://h"},
                                                       {"/s", ",", "http://h", "extra"},
                                                       {"/s", ",", "--help"}};
    for (const auto& args : bad) {
        const Result r = RunExplorer(args, dir);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.err, "usage: Explorer /s , ADDRESS\n");
        EXPECT_EQ(r.opened, "");
    }

    // The opener is never taken from the current folder (the test's folder, which has
    // one): relative and empty PATH entries mean it and are skipped.
    const std::string bin = (dir / "bin").string(), locked = (dir / "locked").string();
    // "::.:bin" holds only empty and relative entries, and bin is relative too although dir/bin
    // exists. When the only absolute entry is locked, the error is Permission denied rather than
    // No such file.
    const struct {
        std::string path, opened, err;
    } searches[] = {
        {".:" + bin, "bin:http://h|", ""},
        {":" + bin, "bin:http://h|", ""},
        {locked + ":" + bin, "bin:http://h|", ""},
        {".", "", "Explorer: cannot run xdg-open: No such file or directory\n"},
        {"::.:bin", "", "Explorer: cannot run xdg-open: No such file or directory\n"},
        {locked + ":.", "", "Explorer: cannot run xdg-open: Permission denied\n"},
    };
    for (const auto& c : searches) {
        const Result r = RunExplorer({"/s", ",", "http://h"}, dir, c.path);
        // 127 is the status expected whenever xdg-open cannot be run.
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 127) << c.path;
        EXPECT_EQ(r.opened, c.opened) << c.path;
        EXPECT_EQ(r.err, c.err) << c.path;
    }
    fs::remove_all(dir);
}

}  // namespace
