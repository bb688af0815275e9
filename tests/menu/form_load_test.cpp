// Form_Load: centring figures, and the errors each of its calls can raise.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_runtime.hpp"
#include "form1.hpp"

namespace velmora::test {
namespace {

// Every failing fake call in these cases returns this status. The tests check that the raised
// error carries it unchanged.
constexpr rt::Status kDenied = rt::StatusFromSystemError(5);

// OwnFpError and ConversionError both arrive as FloatingPointError. They are told apart by whether
// the error carries a detail.
enum class Outcome { Moved, CallError, OwnFpError, ConversionError };

struct Case {
    const char* name;
    float screen_w, screen_h, window_w, window_h;
    Outcome outcome;
    std::int32_t left = 0, top = 0;            // when moved
    const char* failing = "";                  // the call that fails
    const char *object = "", *operation = "";  // what the raised error names
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kSignalingNaN = std::numeric_limits<float>::signaling_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The figures follow these rules: screen size rounded first, window size used unrounded, half the
// difference rounded to even. For example, 15360 − 6225 = 9135, and 4567.5 rounds to 4568. Next,
// 20490 − 6225 = 14265, and 7132.5 rounds to 7132. For a 1002.5 screen, it rounds to 1002, 1002 −
// 1 = 1001, and 500.5 rounds to 500. A negative example: 9600 − 10000 = −400, which halves to
// −200. For 6225.4: 9134.6 / 2 = 4567.3, which rounds to 4567.
const Case kCases[] = {
    {"1024x768 screen", 15360, 11520, 6225, 3900, Outcome::Moved, 4568, 3810},
    {"1366 wide: half goes to even", 20490, 11520, 6225, 3900, Outcome::Moved, 7132, 3810},
    {"screen size rounded first", 1002.5f, 11520, 1, 3900, Outcome::Moved, 500, 3810},
    {"window larger than screen", 9600, 7200, 10000, 8000, Outcome::Moved, -200, -400},
    {"window as wide as screen", 15360, 11520, 15360, 3900, Outcome::Moved, 0, 3810},
    {"window size used unrounded", 15360, 11520, 6225.4f, 3901.4f, Outcome::Moved, 4567, 3809},
    // Near 2^24 a float holds only whole numbers: 16777216 - 2.75 is 16777213.25 in
    // double (half 8388606.625, rounds to 8388607) but 16777213 in single (half
    // 8388606.5, rounds to even 8388606).
    {"double precision at 2^24", 16777216, 11520, 2.75f, 3900, Outcome::Moved, 8388607, 3810},
    {"failed screen height read", 15360, 11520, 6225, 3900, Outcome::CallError, 0, 0,
     "Screen.Height", "Screen", "Height"},
    {"failed window height read", 15360, 11520, 6225, 3900, Outcome::CallError, 0, 0, "Form.Height",
     "Form1", "Height"},
    {"failed screen fetch", 15360, 11520, 6225, 3900, Outcome::CallError, 0, 0, "GetScreen",
     "Runtime", "Screen"},
    {"failed move", 15360, 11520, 6225, 3900, Outcome::CallError, 0, 0, "Form.Move", "Form1",
     "Move"},
    // Quiet NaN and infinity raise no flag in the subtraction; the conversion refuses them.
    {"NaN window width", 15360, 11520, kNaN, 3900, Outcome::ConversionError},
    {"infinite window height", 15360, 11520, 6225, kInf, Outcome::ConversionError},
    {"infinite screen width", kInf, 11520, 6225, 3900, Outcome::ConversionError},
    // A signalling NaN raises "invalid" in the arithmetic itself: only the handler's own
    // flag test, placed after the arithmetic and not before it, sees that.
    {"signalling NaN window width", 15360, 11520, kSignalingNaN, 3900, Outcome::OwnFpError},
};

// gtest uses this to print a case as its name and not as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FormLoad : public ::testing::TestWithParam<Case> {};

TEST_P(FormLoad, CentresOnceOrRaises) {
    const Case& c = GetParam();
    FakeRuntime rt;
    rt.screen.width = c.screen_w;
    rt.screen.height = c.screen_h;
    rt.form.width = c.window_w;
    rt.form.height = c.window_h;
    const std::string failing = c.failing;
    // At most one call is made to fail per case, chosen by the `failing` text.
    if (failing == "Screen.Height") rt.screen.height_status = kDenied;
    if (failing == "Form.Height") rt.form.height_status = kDenied;
    if (failing == "GetScreen") rt.services.screen_status = kDenied;
    if (failing == "Form.Move") rt.form.move_status = kDenied;

    switch (c.outcome) {
        case Outcome::Moved: {
            EXPECT_EQ(menu::Form_Load(&rt.form), 0);
            ASSERT_EQ(rt.form.moves.size(), 1u);
            const auto& m = rt.form.moves[0];
            // Left is checked as the float the fake receives and top as an int32. Width and height
            // must stay absent, so only the position changes.
            EXPECT_EQ(m.left, static_cast<float>(c.left));
            EXPECT_EQ(m.top, c.top);
            EXPECT_FALSE(m.width.has_value());
            EXPECT_FALSE(m.height.has_value());
            // The screen is fetched twice and released after each read. The form is referenced
            // first and released last, around every other call.
            const std::vector<std::string> order = {
                "Form.AddRef", "GetScreen",     "Screen.Width",   "Screen.Release",
                "GetScreen",   "Screen.Height", "Screen.Release", "Form.Width",
                "Form.Height", "Form.Move",     "Form.Release"};
            EXPECT_EQ(rt.log.calls, order);
            break;
        }
        case Outcome::CallError:
            try {
                menu::Form_Load(&rt.form);
                ADD_FAILURE() << "no error raised";
            } catch (const rt::CallError& e) {
                // The failing status reaches the error unchanged, with the object and operation
                // that produced it.
                EXPECT_EQ(e.status(), kDenied);
                EXPECT_EQ(e.object(), c.object);
                EXPECT_EQ(e.operation(), c.operation);
            }
            // A failing Move has already been recorded by the fake, so only the other failures
            // must leave `moves` empty.
            if (failing != "Form.Move") {
                EXPECT_TRUE(rt.form.moves.empty());
            }
            break;
        case Outcome::OwnFpError:
        case Outcome::ConversionError:
            try {
                menu::Form_Load(&rt.form);
                ADD_FAILURE() << "no error raised";
            } catch (const rt::FloatingPointError& e) {
                // The handler's own flag test raises with an empty detail, while a refused
                // conversion carries one.
                EXPECT_EQ(e.detail().empty(), c.outcome == Outcome::OwnFpError) << e.what();
            }
            EXPECT_TRUE(rt.form.moves.empty());
            break;
    }
    // These checks run after every outcome, including thrown errors, so references must be
    // balanced on the error paths too.
    EXPECT_EQ(rt.screen.refs, 0u) << "screen references left";
    EXPECT_EQ(rt.form.refs, 1u) << "window references unbalanced";
}

// gtest parameter names may hold only letters, digits and underscores. For example, "1024x768
// screen" becomes "1024x768_screen".
INSTANTIATE_TEST_SUITE_P(Figures, FormLoad, ::testing::ValuesIn(kCases), [](const auto& p) {
    std::string n = p.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}  // namespace
}  // namespace velmora::test
