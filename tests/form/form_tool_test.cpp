// The form tool as people run it: exit status, messages, what it leaves in the folder,
// and a dump that builds back to the same bytes.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fixture.hpp"
#include "velmora/description/codec.hpp"
#include "velmora/description/source.hpp"
#include "velmora/menu/form1_block.hpp"

namespace fs = std::filesystem;

namespace velmora::desc {
namespace {

using B = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the stream's buffer reports end of input at once.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates or creates the file and writes the bytes unchanged. The temporary stream is closed at
// the end of the statement, so the data is on disk before the next line runs.
void put(const fs::path& p, std::string_view data) {
    std::ofstream(p, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Byte-vector overload that views the same memory as chars and forwards to the string_view
// version.
void put(const fs::path& p, const B& data) {
    put(p, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// Result of one run of the tool, with both captured streams as text.
struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Runs the tool in `cwd`. Output goes to files outside `cwd`, so the folder holds only
// what the tool made. A run that hangs is ended by an alarm the child carries through
// exec, and then fails the test by its status; nothing here measures time.
// `file_limit`, when given, stands for a full disk: writes past it fail with EFBIG.
Outcome run_tool(const fs::path& cwd, const std::vector<std::string>& args, rlim_t file_limit = 0) {
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable array and not a literal. The
    // log folder lies outside `cwd`, so the folder snapshots never see the logs.
    char tmpl[] = "/tmp/velmora-form-log-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    const fs::path logs = tmpl;
    const std::string out = (logs / "out").string(), err = (logs / "err").string();
    // execv takes non-const char pointers that must stay valid until exec. They point into
    // `argv`'s strings, which live until the function returns, and the list must end with a null
    // pointer.
    std::vector<std::string> argv{VELMORA_FORM_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // Everything inside the `pid == 0` branch runs only in the child.
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        // Exit code 126 marks a failed setup in the child and 127 a failed exec. Either one fails
        // the test's status expectation instead of running the tool in the wrong place.
        if (o < 0 || e < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        // Standard input comes from /dev/null, so a tool that reads it gets end of input instead
        // of waiting on the test's own input.
        dup2(in, 0), dup2(o, 1), dup2(e, 2);
        if (file_limit) {
            // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of killing the
            // process. This lets the tool report "File too large" and exit with its own status.
            // Soft and hard limits are set to the same value.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{file_limit, file_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A pending alarm survives execv. If the tool still runs after 300 seconds, SIGALRM ends
        // it and the status becomes 128 plus SIGALRM.
        alarm(300);
        execv(cargv[0], cargv.data());
        // _exit, not exit, so a failed exec does not run the parent's atexit handlers or flush
        // stdio buffers copied from it.
        _exit(127);
    }
    Outcome r;
    int status = 0;
    waitpid(pid, &status, 0);
    // For example, a tool killed by SIGALRM reports 128 + SIGALRM. A normal exit reports its own
    // code.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    // The logs are read before their folder is removed.
    fs::remove_all(logs);
    return r;
}

// Every entry of a folder: its type, and its bytes, device number or link target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        struct stat st {};
        // lstat does not follow links, so a planted link is recorded as a link. A write through it
        // shows up as a change to `victim`.
        lstat(e.path().c_str(), &st);
        std::string what;
        // Regular files over 1 MiB are described by size and the nanosecond part of their change
        // time, not their content. This keeps multi-gigabyte sparse inputs out of memory while
        // still noticing a rewrite.
        if (S_ISREG(st.st_mode) && st.st_size > (1 << 20))  // the large sparse inputs
            what = "file:" + std::to_string(st.st_size) + " bytes, changed " +
                   std::to_string(st.st_mtim.tv_nsec);
        else if (S_ISREG(st.st_mode))
            what = "file:" + slurp(e.path());
        else if (S_ISLNK(st.st_mode))
            what = "link:" + fs::read_symlink(e.path()).string();
        else if (S_ISCHR(st.st_mode))
            what = "char:" + std::to_string(major(st.st_rdev)) + "," +
                   std::to_string(minor(st.st_rdev));
        else
            what = "type:" + std::to_string(st.st_mode & S_IFMT);
        // Keyed by name, so comparing two snapshots catches added, removed and altered entries
        // alike.
        entries[e.path().filename().string()] = what;
    }
    return entries;
}

// Each test gets its own temporary root. TearDown removes it with everything the cases left
// behind.
class FormTool : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-form-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A fresh folder holding the small description as a source with its pictures
    // (form.toml), as a block (good.block), as a block whose label caption is no code
    // page 936 (bad-text.block), and a file that planted links point at (victim).
    fs::path scratch(const std::string& name) {
        const fs::path d = dir_ / name;
        fs::create_directory(d);
        // Each folder starts from a fresh copy of the fixture, so the caption change below never
        // leaks into another folder.
        testing::Fixture f = testing::small_description();
        // format_source calls the lambda once per picture. The lambda writes the picture bytes to
        // pic-<record name> and returns that name for the source to refer to.
        put(d / "form.toml",
            format_source(f.description, [&](const Record& r, std::string_view, Bytes data) {
                std::string file = "pic-" + r.name;
                put(d / file, B(data.begin(), data.end()));
                return file;
            }));
        // good.block is encoded straight from the description. A correct build of form.toml must
        // match it byte for byte.
        put(d / "good.block", write(f.description));
        // The first property of the fourth child is changed only after good.block is written, so
        // only bad-text.block carries the changed caption. std::get throws if that property is not
        // a Text.
        std::get<Text>(f.description.children[3].properties[0].value).bytes = "\x81\x20";
        put(d / "bad-text.block", write(f.description));
        // `victim` is the target of every planted link. Because its content is in the snapshot,
        // any write through a link fails the comparison.
        put(d / "victim", "keep me");
        return d;
    }

    // The source with one piece of its text replaced.
    static void edit(const fs::path& file, const std::string& from, const std::string& to) {
        // Only the first occurrence is replaced. A missing pattern throws, so a setup that does
        // not apply cannot pass silently.
        std::string s = slurp(file);
        const auto at = s.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("no '" + from + "' in " + file.string());
        put(file, s.replace(at, from.size(), to));
    }

    fs::path dir_;
};

TEST_F(FormTool, RunsRefusalsAndLeftovers) {
    using Setup = std::function<void(const fs::path&)>;
    // Each helper returns a Setup closure, so one case can combine several of them.
    auto fifo = [](const char* name) {
        return [=](const fs::path& d) { mkfifo((d / name).c_str(), 0600); };
    };
    auto folder = [](const char* name) {
        return [=](const fs::path& d) { fs::create_directory(d / name); };
    };
    // The link target is the relative name `victim`, so it resolves inside the case's own folder.
    auto link_to_victim = [](std::vector<const char*> names) {
        return [=](const fs::path& d) {
            for (const char* n : names) fs::create_symlink("victim", d / n);
        };
    };
    // Creates an empty file, then extends it with truncate so it reports the size without data
    // being written. For example, (64 << 20) + 1 gives 67108865, the size the "source too large"
    // message names.
    auto sparse = [](const char* name, off_t size) {
        return [=](const fs::path& d) {
            truncate((d / name).c_str(), 0), put(d / name, ""), truncate((d / name).c_str(), size);
        };
    };
    // Rewrites the source's icon reference from "pic-Form1" to another file. The expected messages
    // point at form.toml:12:8, where that reference stands.
    auto icon = [](const char* to) {
        return [=](const fs::path& d) {
            edit(d / "form.toml", "\"pic-Form1\"", std::string("\"") + to + "\"");
        };
    };
    // 300 characters, longer than common Linux file systems allow in a single name, so creating it
    // fails with ENAMETOOLONG.
    const std::string long_name(300, 'n');
    // The entries a dump to t.toml is expected to add: the text and its three picture files.
    const std::set<std::string> dumped{"t.toml", "Form1.icon.ico", "Picture2.picture.gif",
                                       "Image5.picture.jpg"};

    // One run of the tool: the folder setup, the arguments, the expected status, a fragment of
    // standard error, and which entries may change.
    struct Case {
        const char* name;
        Setup setup;
        std::vector<std::string> args;
        int status;
        std::string message;            // part of what the tool prints on standard error
        std::set<std::string> written;  // entries new or changed afterwards; all else stays
        rlim_t file_limit = 0;          // bytes a file may grow to (a full disk), when given
    };
    const std::vector<Case> cases{
        {"build", nullptr, {"build", "form.toml", "-o", "out.block"}, 0, "", {"out.block"}},
        {"build over an older block",
         [](const fs::path& d) { put(d / "out.block", "old"); },
         {"build", "form.toml", "-o", "out.block"},
         0,
         "",
         {"out.block"}},
        {"links planted at guessable temporaries",
         link_to_victim({"out.block.tmp", ".out.block.tmp", "out.block~", ".velmora-form-XXXXXX"}),
         {"build", "form.toml", "-o", "out.block"},
         0,
         "",
         {"out.block"}},
        {"target is a device",
         [](const fs::path& d) { mknod((d / "out.block").c_str(), S_IFCHR | 0600, makedev(1, 3)); },
         {"build", "form.toml", "-o", "out.block"},
         1,
         "out.block: exists and is a character device",
         {}},
        {"target is a FIFO",
         fifo("out.block"),
         {"build", "form.toml", "-o", "out.block"},
         1,
         "is a FIFO",
         {}},
        {"target is a directory",
         folder("out.block"),
         {"build", "form.toml", "-o", "out.block"},
         1,
         "is a directory",
         {}},
        {"target is a link",
         link_to_victim({"out.block"}),
         {"build", "form.toml", "-o", "out.block"},
         1,
         "is a symbolic link",
         {}},
        {"disk full while building",
         nullptr,
         {"build", "form.toml", "-o", "out.block"},
         1,
         "File too large",
         {},
         100},
        {"disk full while dumping the source",
         nullptr,
         {"dump", "good.block", "-o", "t.toml"},
         1,
         "t.toml: cannot write",
         {},
         100},
        {"target in no folder",
         nullptr,
         {"build", "form.toml", "-o", "nowhere/out.block"},
         1,
         "No such file or directory",
         {}},
        {"target name too long",
         nullptr,
         {"build", "form.toml", "-o", long_name},
         1,
         "File name too long",
         {}},
        {"source is a FIFO",
         fifo("fifo.toml"),
         {"build", "fifo.toml", "-o", "out.block"},
         1,
         "fifo.toml: is a FIFO, not a regular file",
         {}},
        {"source is a directory",
         folder("dir.toml"),
         {"build", "dir.toml", "-o", "out.block"},
         1,
         "dir.toml: is a directory",
         {}},
        {"source is a device",
         nullptr,
         {"build", "/dev/zero", "-o", "out.block"},
         1,
         "/dev/zero: is a character device",
         {}},
        {"source too large",
         sparse("huge.toml", (64 << 20) + 1),
         {"build", "huge.toml", "-o", "out.block"},
         1,
         "is 67108865 bytes, more than",
         {}},
        {"picture too large",
         [&](const fs::path& d) { sparse("big.ico", 5ll << 30)(d), icon("big.ico")(d); },
         {"build", "form.toml", "-o", "out.block"},
         1,
         "form.toml:12:8: picture big.ico: is 5368709120 bytes",
         {}},
        {"picture is a FIFO",
         [&](const fs::path& d) { fifo("p.ico")(d), icon("p.ico")(d); },
         {"build", "form.toml", "-o", "out.block"},
         1,
         "form.toml:12:8: picture p.ico: is a FIFO",
         {}},
        {"picture is no picture",
         icon("form.toml"),
         {"build", "form.toml", "-o", "out.block"},
         1,
         "form.toml:12:8: picture 'form.toml' is no ICO, GIF or JPEG",
         {}},
        {"two controls of one name",
         [](const fs::path& d) { edit(d / "form.toml", "\"Label3\"", "\"Image5\""); },
         {"build", "form.toml", "-o", "out.block"},
         1,
         "name 'Image5' is already used at line",
         {}},
        {"key of 35000 dotted parts",
         [](const fs::path& d) {
             // "a" followed by 35000 ".a" pieces makes 35001 dotted parts, far beyond the 32 the
             // expected message allows.
             std::string key = "a";
             for (int i = 0; i < 35000; ++i) key += ".a";
             put(d / "deep.toml", key + " = 1\n");
         },
         {"build", "deep.toml", "-o", "out.block"},
         1,
         "deep.toml:1:1: a key of more than 32 dotted parts",
         {}},
        {"dump", nullptr, {"dump", "good.block", "-o", "t.toml"}, 0, "", dumped},
        {"dump to standard output",
         nullptr,
         {"dump", "good.block"},
         0,
         "",
         {"Form1.icon.ico", "Picture2.picture.gif", "Image5.picture.jpg"}},
        {"dump named as one of its pictures",
         nullptr,
         {"dump", "good.block", "-o", "Picture2.picture.gif"},
         0,
         "",
         {"Picture2.picture.gif", "Picture2.picture-2.gif", "Form1.icon.ico",
          "Image5.picture.jpg"}},
        {"dump onto a directory",
         folder("t.toml"),
         {"dump", "good.block", "-o", "t.toml"},
         1,
         "t.toml: exists and is a directory",
         {}},
        {"dump with a name too long",
         nullptr,
         {"dump", "good.block", "-o", long_name},
         1,
         "File name too long",
         {}},
        {"dump of a text that is no code page 936",
         nullptr,
         {"dump", "bad-text.block", "-o", "t.toml"},
         1,
         "bad-text.block: Label3 (record at byte ",
         {}},
        {"dump of a damaged block",
         [](const fs::path& d) { put(d / "cut.block", slurp(d / "good.block").substr(0, 200)); },
         {"dump", "cut.block", "-o", "t.toml"},
         1,
         "cut.block: window description, byte 89",
         {}},
        {"dump of a FIFO",
         fifo("fifo.block"),
         {"dump", "fifo.block", "-o", "t.toml"},
         1,
         "fifo.block: is a FIFO",
         {}},
        {"no command", nullptr, {}, 2, "usage:", {}},
        {"unknown command", nullptr, {"make", "form.toml", "-o", "out.block"}, 2, "usage:", {}},
    };
    // The counter gives each case its own folder (case0, case1, …), so nothing one case leaves can
    // affect the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path d = scratch("case" + std::to_string(n++));
        if (c.setup) c.setup(d);
        // The snapshot is taken after setup, so entries the setup planted count as already
        // present.
        const auto before = snapshot(d);
        const Outcome r = run_tool(d, c.args, c.file_limit);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty expected message is found in any output, so for successful cases this check
        // passes and only the next check constrains standard error.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status == 0) {
            // A successful run must print nothing at all on standard error.
            EXPECT_EQ(r.err, "");
        }
        auto after = snapshot(d);
        for (const std::string& name : c.written) {
            // operator[] inserts an empty description for a missing name, so a file that was never
            // written also fails this prefix check.
            EXPECT_EQ(after[name].rfind("file:", 0), 0u) << name << " is no regular file";
            after.erase(name);
        }
        // The written names are removed from both sides. For example, "build over an older block"
        // starts with out.block holding "old", and only that entry may differ. Any leftover
        // temporary, vanished input or write through a link makes the maps unequal.
        auto unchanged = before;
        for (const std::string& name : c.written) unchanged.erase(name);
        EXPECT_EQ(after, unchanged) << "the folder holds more, less or other than it should";
    }
}

// A dump builds back to the very same bytes: the small description (its text also
// named as one of its own pictures) and Form1 as the program embeds it.
TEST_F(FormTool, DumpBuildsBackToTheSameBytes) {
    // The folder also holds good.block, the direct encoding of the same description.
    const fs::path d = scratch("round");
    ASSERT_EQ(run_tool(d, {"build", "form.toml", "-o", "a.block"}).status, 0);
    EXPECT_EQ(slurp(d / "a.block"), slurp(d / "good.block"));
    // The second name collides with a picture the dump itself writes. The "dump named as one of
    // its pictures" case shows that picture moving to Picture2.picture-2.gif. Building from either
    // text must still give a.block's bytes.
    for (const char* text : {"t.toml", "Picture2.picture.gif"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(run_tool(d, {"dump", "a.block", "-o", text}).status, 0);
        const Outcome r = run_tool(d, {"build", text, "-o", "b.block"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(d / "b.block"), slurp(d / "a.block"));
    }

    // Form1 gets a folder of its own, so the dump's picture files do not mix with the small
    // description's.
    const fs::path f = dir_ / "form1";
    fs::create_directory(f);
    ASSERT_EQ(run_tool(f, {"build", VELMORA_FORM1_TOML, "-o", "form1.block"}).status, 0);
    const Bytes embedded = menu::form1_block();
    const std::string built = slurp(f / "form1.block");
    // ASSERT stops the test here if the built block differs from the embedded one, so the round
    // trip below only runs on matching bytes.
    ASSERT_EQ(built, std::string(embedded.begin(), embedded.end()));
    ASSERT_EQ(run_tool(f, {"dump", "form1.block", "-o", "form1.toml"}).status, 0);
    ASSERT_EQ(run_tool(f, {"build", "form1.toml", "-o", "again.block"}).status, 0);
    EXPECT_EQ(slurp(f / "again.block"), built);
}

}  // namespace
}  // namespace velmora::desc
