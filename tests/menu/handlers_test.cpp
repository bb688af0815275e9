// Form1's button handlers against a recording runtime: what each starts, ends and frees.
#include <string>

#include <gtest/gtest.h>

#include "fake_runtime.hpp"
#include "form1.hpp"

namespace velmora::test {
namespace {

// Builds the expected UTF-16 command line by widening each char of the host and path in turn.
std::u16string Line(std::string_view path) {
    std::u16string s = u"Explorer /s , http://";
    for (char c : std::string_view(VELMORA_TEST_SITE_HOST)) s += static_cast<char16_t>(c);
    for (char c : path) s += static_cast<char16_t>(c);
    return s;
}

struct Button {
    const char* name;
    rt::Handler handler;
    const char* path;
};

// Each converter button with the page path its command line must end in.
const Button kButtons[] = {
    {"Command3", menu::Command3_Click, "/0001/gl.htm"},
    {"Command7", menu::Command7_Click, "/0001/wd.htm"},  // its caption's blank stays out
    {"Command5", menu::Command5_Click, "/0001/mj.htm"},
    {"Command2", menu::Command2_Click, "/0001/rl.htm"},
    {"Command1", menu::Command1_Click, "/0001/zl.htm"},
    {"Command8", menu::Command8_Click, "/0001/cd.htm"},
    {"Command6", menu::Command6_Click, "/0001/tj.htm"},
};

void PrintTo(const Button& b, std::ostream* os) { *os << b.name; }

class ConverterButton : public ::testing::TestWithParam<Button> {};

TEST_P(ConverterButton, StartsItsPageMinimisedAndFreesEverything) {
    FakeRuntime rt;
    // A baseline, not zero, because other live strings may exist. The checks compare against it.
    const std::size_t strings_before = rt::BStr::LiveCount();

    EXPECT_EQ(GetParam().handler(&rt.form), 0);
    // Both presses must start a process, so the first leaves nothing that stops the second.
    EXPECT_EQ(GetParam().handler(&rt.form), 0);  // a second press starts again

    ASSERT_EQ(rt.services.starts.size(), 2u);
    for (const auto& s : rt.services.starts) {
        EXPECT_EQ(s.vt, rt::VT_BSTR);
        EXPECT_EQ(s.text, Line(GetParam().path));
        EXPECT_EQ(s.style, 2);
        // Exactly one more string is alive during the call: the copy handed to StartProcess.
        EXPECT_EQ(s.live_strings, strings_before + 1) << "the start must get a fresh copy";
    }
    // After both handlers return, the count is back at the baseline, so each copy was freed.
    EXPECT_EQ(rt::BStr::LiveCount(), strings_before) << "copy not freed";
    EXPECT_EQ(rt.form.refs, 1u);
    EXPECT_EQ(rt.log.calls.front(), "Form.AddRef");
    EXPECT_EQ(rt.log.calls.back(), "Form.Release");
}

TEST_P(ConverterButton, FailedStartRaisesAfterFreeingTheCopy) {
    FakeRuntime rt;
    const std::size_t strings_before = rt::BStr::LiveCount();
    rt.services.start_status = rt::StatusFromSystemError(2);
    // The handler is called once; its error must carry the start's status unchanged.
    try {
        GetParam().handler(&rt.form);
        ADD_FAILURE() << "no error raised";
    } catch (const rt::CallError& e) {
        EXPECT_EQ(e.status(), rt::StatusFromSystemError(2));
        EXPECT_EQ(e.operation(), "StartProcess");
        // Unwound by now: nothing may be held while the error is being reported.
        EXPECT_EQ(rt::BStr::LiveCount(), strings_before);
        EXPECT_EQ(rt.form.refs, 1u);
    }
    // The failed start was attempted exactly once and nothing was moved afterwards.
    EXPECT_EQ(rt.services.starts.size(), 1u);
    EXPECT_TRUE(rt.form.moves.empty());
}

INSTANTIATE_TEST_SUITE_P(SevenPages, ConverterButton, ::testing::ValuesIn(kButtons),
                         [](const auto& p) { return std::string(p.param.name); });

// Exit makes exactly one End call between the form's AddRef and Release, and nothing else.
TEST(ExitButton, EndsTheProgramAndBalancesItsReference) {
    FakeRuntime rt;
    EXPECT_EQ(menu::Command4_Click(&rt.form), 0);
    const std::vector<std::string> order = {"Form.AddRef", "End", "Form.Release"};
    EXPECT_EQ(rt.log.calls, order);
    EXPECT_EQ(rt.form.refs, 1u);

    // A separate runtime, so the failing run starts from fresh counts and an empty log. The form
    // reference must still be balanced after the throw.
    FakeRuntime failing;
    failing.services.end_status = rt::StatusFromSystemError(1);
    EXPECT_THROW(menu::Command4_Click(&failing.form), rt::CallError);
    EXPECT_EQ(failing.form.refs, 1u);
}

}  // namespace
}  // namespace velmora::test
