// The source form: round trips to the same bytes, and every fault named at file:line:column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "fixture.hpp"
#include "velmora/description/codec.hpp"
#include "velmora/description/source.hpp"

namespace fs = std::filesystem;

namespace velmora::desc {
namespace {

// Builds the long keys and the deeply nested values used by the limit cases.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Gives each test its own temporary folder, which is removed afterwards.
class SourceForm : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why the template is a writable array.
        char tmpl[] = "/tmp/velmora-source-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the pictures beside the text, as the form tool does.
    std::string format(const Description& d) {
        // The counter is shared by every call of the callback, so the pictures become p0.bin,
        // p1.bin and so on. The returned name is what the text refers to.
        int n = 0;
        return format_source(d, [&](const Record&, std::string_view, Bytes data) {
            std::string name = "p" + std::to_string(n++) + ".bin";
            // The temporary stream closes at the end of this statement, so the file is complete
            // before it is read.
            std::ofstream(dir_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()),
                       static_cast<std::streamsize>(data.size()));
            return name;
        });
    }

    fs::path dir_;
};

TEST_F(SourceForm, RoundTripGivesTheSameBytes) {
    testing::Fixture f = testing::small_description();
    std::string text = format(f.description);
    // The file name puts the source in dir_, beside the pictures, which is where the
    // missing-picture case shows that relative names are looked up.
    Source back = parse_source(text, dir_ / "form.toml");
    EXPECT_EQ(back.description, f.description);
    EXPECT_EQ(write(back.description), write(f.description));
    // The text shows people UTF-8 and plain numbers.
    EXPECT_NE(text.find("caption = \"退出\""), std::string::npos);
    // The fixture's 105000 in 0.0001 pt steps.
    EXPECT_NE(text.find("size = 10.5"), std::string::npos);
    // 1.0266666f is printed with enough digits to read back as the same float.
    EXPECT_NE(text.find("floats = [0.0, 0.0, 1.02666664, 1.0]"), std::string::npos);
    EXPECT_NE(text.find("rect = [-120, 3480, 15360, 11520]"), std::string::npos);
}

// Checks only that the model survives; the byte test covers the bytes.
TEST_F(SourceForm, Form1SourceRoundTrips) {
    Source first = load_source(VELMORA_FORM1_TOML);
    Source second = parse_source(format(first.description), dir_ / "again.toml");
    EXPECT_EQ(second.description, first.description);
}

// One valid form, then a line of it changed per case: the error names file:line:column.
TEST_F(SourceForm, SourceErrorsNameLineAndColumn) {
    // Four bytes are enough to pass as an ICO. The text file, the folder and the FIFO are each
    // rejected for a different reason. Opening a FIFO for reading could wait for a writer, so its
    // type must be refused without waiting.
    std::ofstream(dir_ / "icon.ico", std::ios::binary) << std::string("\0\0\1\0", 4);
    std::ofstream(dir_ / "notes.txt", std::ios::binary) << "no picture";
    fs::create_directory(dir_ / "folder.ico");
    ASSERT_EQ(mkfifo((dir_ / "fifo.ico").c_str(), 0600), 0);
    const std::string base =
        "[description]\n"
        "form_id = \"{00000001-0000-0000-0000-000000000000}\"\n"
        "interface_id = \"{00000002-0000-0000-0000-000000000000}\"\n"
        "class_id = \"{00000003-0000-0000-0000-000000000000}\"\n"
        "[form]\n"
        "name = \"Form1\"\n"
        "icon = \"icon.ico\"\n"
        "[[control]]\n"
        "name = \"Command4\"\n"
        "class = \"command_button\"\n"
        "tab_index = 1\n";  // line 11
    struct Case {
        const char* name;
        std::string from, to;
        unsigned line, column;
        const char* message;
    };
    // Columns, worked out: in "rect = [0, 0, 40000" the 40000 starts at column 15. Thirty-three
    // '[' after "tab_index = " put the last one at 12 + 33 = 45. The 33rd "{a=" after "x = "
    // starts at 4 + 32 × 3 + 1 = 101. Identifier errors point at the opening quote, column 16.
    // Thirty-two parts or levels still reach the ordinary checks; thirty-three are refused.
    const std::vector<Case> cases{
        {"unknown property for the class", "tab_index = 1", "picture = \"icon.ico\"", 11, 1,
         "unknown property 'picture' for class command_button"},
        {"wrong type", "tab_index = 1", "tab_index = \"1\"", 11, 13, "must be an integer"},
        {"out of range", "tab_index = 1", "tab_index = 65536", 11, 13, "out of range 0..65535"},
        {"rectangle out of 16 bits", "tab_index = 1", "rect = [0, 0, 40000, 1]", 11, 15,
         "out of range -32768..32767"},
        {"missing picture file", "icon = \"icon.ico\"", "icon = \"nowhere.ico\"", 7, 8,
         "nowhere.ico: cannot open: No such file or directory"},
        {"picture that is a directory", "icon = \"icon.ico\"", "icon = \"folder.ico\"", 7, 8,
         "folder.ico: is a directory, not a regular file"},
        {"picture that is a FIFO (no wait)", "icon = \"icon.ico\"", "icon = \"fifo.ico\"", 7, 8,
         "fifo.ico: is a FIFO, not a regular file"},
        {"picture that is no picture", "icon = \"icon.ico\"", "icon = \"notes.txt\"", 7, 8,
         "is no ICO, GIF or JPEG file"},
        {"control named as another", "\"Command4\"", "\"Form1\"", 9, 8,
         "name 'Form1' is already used at line 6, column 8"},
        {"name with a blank", "\"Command4\"", "\"Command 4\"", 9, 8, "ASCII letters and digits"},
        {"unknown class", "\"command_button\"", "\"slider\"", 10, 9,
         "unknown control class 'slider'"},
        {"text without a code page 936 form", "tab_index = 1", "caption = \"\xf0\x9f\x98\x80\"", 11,
         11, "has no code page 936 form"},
        {"bad identifier", "{00000002-0000", "{0000002-00000", 3, 16, "must look like"},
        {"identifier with a sign", "{00000002-0000", "{-0000002-0000", 3, 16, "must look like"},
        {"identifier with 0x", "{00000002-0000", "{0x000002-0000", 3, 16, "must look like"},
        {"identifier with a blank", "{00000002-0000", "{ 0000002-0000", 3, 16, "must look like"},
        {"identifier with a blank before a group", "0000-0000-0000-000000000000}\"\nc",
         "0000- 000-0000-000000000000}\"\nc", 3, 16, "must look like"},
        {"key of 32 parts reaches the parser", "tab_index = 1", "a" + repeat(".a", 31) + " = 1", 11,
         1, "unknown property 'a'"},
        {"arrays nested 32 deep reach the parser", "tab_index = 1",
         "tab_index = " + repeat("[", 32) + "1" + repeat("]", 32), 11, 13, "must be an integer"},
        {"key of 33 parts", "tab_index = 1", "a" + repeat(".a", 32) + " = 1", 11, 1,
         "more than 32 dotted parts"},
        {"table header of 33 parts", "tab_index = 1", "[\"a\"" + repeat(" . a", 32) + "]", 11, 2,
         "more than 32 dotted parts"},
        {"arrays nested 33 deep", "tab_index = 1",
         "tab_index = " + repeat("[", 33) + "1" + repeat("]", 33), 11, 45,
         "nested more than 32 levels"},
        {"inline tables nested 33 deep", "tab_index = 1", "x = " + repeat("{a=", 33), 11, 101,
         "nested more than 32 levels"},
        {"not TOML", "tab_index = 1", "tab_index = = 1", 11, 13, ""},
        {"font size off the 0.0001 grid", "tab_index = 1",
         "font = { face = \"x\", size = 1.00001, weight = 400, charset = 134 }", 11, 29,
         "steps of 0.0001"},
    };
    // Only the first occurrence of `from` is replaced, so each `from` must pick out the intended
    // spot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = base;
        auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        try {
            parse_source(text, dir_ / "form.toml");
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.column(), c.column) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The message must begin with the file's path and a colon.
            EXPECT_EQ(std::string(e.what()).rfind((dir_ / "form.toml").string() + ":", 0), 0u)
                << e.what();
        }
    }
    // The base itself is fine.
    EXPECT_NO_THROW(parse_source(base, dir_ / "form.toml"));
}

}  // namespace
}  // namespace velmora::desc
