// Core's portable parts: rounding, command-line splitting, binding, dispatch and text.
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmora/core/binding.hpp"
#include "velmora/core/cmdline.hpp"
#include "velmora/core/dispatch.hpp"
#include "velmora/description/encoding.hpp"

namespace velmora {
namespace {

// ---------------------------------------------------------------- rounding
TEST(ToInt32, RoundsHalvesToEvenAndRefusesWhatHasNoInteger) {
    // Halves go to the even neighbour: 4567.5 becomes 4568 but 7132.5 becomes 7132, -0.5 becomes 0
    // and -1.5 becomes -2. The lowest value is written as -2147483647 - 1 because 2147483648 alone
    // does not fit an int.
    struct {
        double in;
        std::int32_t out;
    } const ok[] = {{4567.5, 4568},
                    {7132.5, 7132},
                    {1002.5, 1002},
                    {500.5, 500},
                    {-0.5, 0},
                    {-1.5, -2},
                    {-200.0, -200},
                    {2147483647.4, 2147483647},
                    {-2147483648.5, -2147483647 - 1}};
    for (const auto& c : ok) EXPECT_EQ(rt::ToInt32(c.in), c.out) << c.in;
    // 2147483647.5 rounds to the even 2147483648, past the int32 range; -2147483649 lies below it;
    // NaN and negative infinity have no integer at all. Each must throw rather than wrap.
    for (double bad : {2147483647.5, -2147483649.0, std::numeric_limits<double>::quiet_NaN(),
                       -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(rt::ToInt32(bad), rt::FloatingPointError) << bad;
}

// ---------------------------------------------------------------- command lines
TEST(SplitCommandLine, FollowsTheWindowsRules) {
    // Spaces and tabs separate arguments and may lead or trail. A lone comma is an argument,
    // quotes only group and may open or close mid-word, an unclosed quote runs to the end of the
    // line, and an empty line gives no arguments.
    struct {
        std::u16string_view line;
        std::vector<std::u16string> args;
    } const cases[] = {
        {u"Explorer /s , http://h/0001/zl.htm",
         {u"Explorer", u"/s", u",", u"http://h/0001/zl.htm"}},
        {u"  a\t b   c  ", {u"a", u"b", u"c"}},
        {u"\"C:\\Program Files\\x.exe\" y", {u"C:\\Program Files\\x.exe", u"y"}},
        {u"p\\\"q r", {u"p\\q r"}},  // program name: no escapes, quote toggles
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p a\"b c\"d", {u"p", u"ab cd"}},
        {u"p \\\\\\\"x", {u"p", u"\\\"x"}},    // 3 backslashes + quote: 1 + literal quote
        {u"p \\\\\"x y\"", {u"p", u"\\x y"}},  // 2 backslashes + quote: 1, quote groups
        {u"p a\\\\b", {u"p", u"a\\\\b"}},      // backslashes alone stay
        {u"p \"\"", {u"p", u""}},              // an empty argument
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},    // "" inside quotes
        {u"p \"open end", {u"p", u"open end"}},
        {u"", {}},
    };
    // The line is converted to UTF-8 only to make a failure message readable.
    for (const auto& c : cases)
        EXPECT_EQ(core::SplitCommandLine(c.line), c.args) << desc::utf16_to_utf8(c.line);
}

// ---------------------------------------------------------------- text
TEST(Text, CodePage936AndUtf8) {
    EXPECT_EQ(desc::cp936_to_utf16("\xcd\xcb\xb3\xf6"), u"退出");
    EXPECT_EQ(desc::cp936_to_utf16("\xcb\xce\xcc\xe5"), u"宋体");
    EXPECT_EQ(desc::cp936_to_utf16("Velmora "), u"Velmora ");
    // The last byte starts a two-byte character that never gets its second byte; the error must
    // name its offset, 2.
    try {
        desc::cp936_to_utf16("ab\xcd");
        ADD_FAILURE();
    } catch (const desc::TextError& e) {
        EXPECT_NE(std::string(e.what()).find("byte 2"), std::string::npos) << e.what();
    }
    // A character outside the basic plane arrives as a surrogate pair and must leave as one 4-byte
    // UTF-8 sequence.
    EXPECT_EQ(desc::utf16_to_utf8(u"退出 \U0001F600"), "退出 \U0001F600");
    // A lone high surrogate has no character to encode and becomes the replacement character
    // U+FFFD.
    EXPECT_EQ(desc::utf16_to_utf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

// ---------------------------------------------------------------- binding
rt::Status Nop(rt::Form*) { return 0; }

// A form with three children. The binding test addresses the form as 0 and the children from 1 in
// the order added, so Command8 is 1 and Label3 is 2. The first id byte, 0x21, matches the id given
// to Bind.
desc::Description SmallForm() {
    desc::Description d;
    d.form_id.bytes[0] = 0x21;
    d.form.name = "Form1";
    d.form.klass = desc::ClassCode::Form;
    // Appends a child with only a name and a class; no properties are set.
    auto child = [&](const char* name, desc::ClassCode k) {
        desc::Record r;
        r.name = name;
        r.klass = k;
        d.children.push_back(r);
    };
    child("Command8", desc::ClassCode::CommandButton);
    child("Label3", desc::ClassCode::Label);
    child("Picture2", desc::ClassCode::PictureBox);
    return d;
}

TEST(Bind, AcceptsExistingEventsAndRefusesTheRest) {
    // Same first byte as SmallForm's form_id.
    const rt::FormId id = {0x21};
    struct {
        const char* name;
        std::vector<rt::HandlerEntry> table;
        const char* refusal;  // null: binds
    } const cases[] = {
        {"form and button", {{"Form", "Load", Nop}, {"Command8", "Click", Nop}}, nullptr},
        {"no such control", {{"Command9", "Click", Nop}}, "Command9_Click has no control"},
        {"no such event", {{"Command8", "DblClick", Nop}}, "Command8_DblClick has no event"},
        {"form click", {{"Form", "Click", Nop}}, "Form_Click has no event"},
        {"label click", {{"Label3", "Click", Nop}}, "Label3_Click has no event"},
        {"picture click", {{"Picture2", "Click", Nop}}, "Picture2_Click has no event"},
        {"twice", {{"Command8", "Click", Nop}, {"Command8", "Click", Nop}}, "given twice"},
        {"null", {{"Command8", "Click", nullptr}}, "missing"},
    };
    const desc::Description d = SmallForm();
    for (const auto& c : cases) {
        // Each case gets a fresh form description holding only its own handler table.
        rt::FormDescription form{"Form1", id, {}, c.table};
        if (!c.refusal) {
            core::BoundForm b = core::Bind(d, form);
            // A bound form finds handlers by control index and event.
            ASSERT_NE(b.find(1, core::Event::Click), nullptr) << c.name;
            EXPECT_EQ(b.find(1, core::Event::Click)->name, "Command8_Click");
            EXPECT_NE(b.find(0, core::Event::Load), nullptr);
            // Label3, at index 2, has no handler, so the lookup gives null.
            EXPECT_EQ(b.find(2, core::Event::Click), nullptr);
            continue;
        }
        // A refusal must be a BindError whose message contains the expected text; the wording
        // around it is not checked.
        try {
            core::Bind(d, form);
            ADD_FAILURE() << c.name << " was bound";
        } catch (const core::BindError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // The block must be this form's.
    EXPECT_THROW(core::Bind(d, {"Form2", id, {}, {}}), core::BindError);
    // A matching name is not enough: an id whose first byte differs from 0x21 is refused too.
    EXPECT_THROW(core::Bind(d, {"Form1", rt::FormId{0x22}, {}, {}}), core::BindError);
}

// ---------------------------------------------------------------- untrapped errors
struct Reporter final : core::ErrorReporter {
    virtual ~Reporter() = default;
    std::vector<std::string> messages;
    void ReportUntrapped(std::string_view m) override { messages.emplace_back(m); }
};

// Every service call fails with -1, and Describe gives one text for any status; that text shows up
// in the expected message of the failed call.
struct ReasonServices final : rt::Services {
    virtual ~ReasonServices() = default;
    rt::Status GetScreen(rt::Screen**) override { return -1; }
    rt::Status StartProcess(const rt::Variant&, std::int16_t, double*) override { return -1; }
    rt::Status End() override { return -1; }
    std::string Describe(rt::Status) override { return "No such file or directory"; }
};

// Each handler either returns or leaves by an exception. Dispatch must turn each outcome into a
// status and at most one report naming the handler, and return instead of throwing.
TEST(Dispatch, ReportsWhatLeftTheHandlerAndGoesOn) {
    struct {
        rt::Handler handler;
        rt::Status status;
        const char* message;
    } const cases[] = {
        {[](rt::Form*) -> rt::Status { return 0; }, 0, nullptr},
        {[](rt::Form*) -> rt::Status {
             // Dispatch returns the very status raised here, and the message shows it after the
             // service's description.
             rt::RaiseCallError(rt::StatusFromSystemError(2), nullptr, "StartProcess");
         },
         rt::StatusFromSystemError(2),
         "Command1_Click failed: Runtime.StartProcess: No such file or directory (status "
         "0x80070002)"},
        {[](rt::Form*) -> rt::Status { rt::RaiseFloatingPointError(); },
         static_cast<rt::Status>(0x80004005u),
         "Command1_Click failed: floating-point error (invalid operation, division by zero or "
         "overflow)"},
        {[](rt::Form*) -> rt::Status { throw std::bad_alloc(); },
         static_cast<rt::Status>(0x8007000Eu), "Command1_Click failed: out of memory"},
    };
    // New reporter and services per case, so messages never carry over.
    for (const auto& c : cases) {
        Reporter reporter;
        ReasonServices services;
        // Index 1, Click, the case's handler, and the name that prefixes the message.
        core::BoundHandler h{1, core::Event::Click, c.handler, "Command1_Click"};
        // The form pointer is null; none of these handlers use it.
        EXPECT_EQ(core::Dispatch(h, nullptr, services, reporter), c.status);
        if (c.message) {
            ASSERT_EQ(reporter.messages.size(), 1u);
            EXPECT_EQ(reporter.messages[0], c.message);
        } else {
            EXPECT_TRUE(reporter.messages.empty());
        }
    }
}

}  // namespace
}  // namespace velmora
