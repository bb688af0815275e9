// Form1's handlers: the centring at load, the seven converter pages and the exit.
#include "form1.hpp"

#include <cfenv>

#include "velmora/menu/command_lines.hpp"

namespace velmora::menu {
namespace {

using rt::failed;
using rt::Ref;
using rt::Status;

constexpr int kTestedFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// One edge: (screen - window) / 2.0 in double precision, with the exception flags
// cleared first and tested after. GCC does not honour FENV_ACCESS, so the operands and
// the result pass through volatiles: that pins the arithmetic between the two calls.
std::int32_t Edge(std::int32_t screen, float window) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double s = screen;
    volatile double w = window;
    volatile double half = (s - w) / 2.0;
    if (std::fetestexcept(kTestedFlags)) rt::RaiseFloatingPointError();
    return rt::ToInt32(half);
}

std::int32_t ScreenSize(bool height) {
    rt::Screen* raw = nullptr;
    Status st = rt::services().GetScreen(&raw);
    if (failed(st)) rt::RaiseCallError(st, nullptr, "Screen");
    Ref<rt::Screen> screen = Ref<rt::Screen>::Adopt(raw);
    float size = 0;
    st = height ? screen->get_Height(&size) : screen->get_Width(&size);
    if (failed(st)) rt::RaiseCallError(st, screen.get(), height ? "Height" : "Width");
    return rt::ToInt32(size);
}

// The seven converter buttons: start the button's own command line, minimised, and
// forget the process.
Status StartPage(rt::Form* me, const char16_t* command_line) {
    Ref<rt::Form> self = Ref<rt::Form>::Retain(me);
    rt::Variant copy;
    copy = rt::Variant::FromBStr(rt::BStr::Alloc(command_line));
    double id = 0;
    Status st = rt::services().StartProcess(copy, rt::kShowMinimized, &id);
    if (failed(st)) rt::RaiseCallError(st, nullptr, "StartProcess");
    copy.Clear();
    return rt::kOk;
}

}  // namespace

Status Form_Load(rt::Form* me) {
    Ref<rt::Form> self = Ref<rt::Form>::Retain(me);
    const std::int32_t screen_width = ScreenSize(false);
    const std::int32_t screen_height = ScreenSize(true);

    float width = 0;
    Status st = me->get_Width(&width);
    if (failed(st)) rt::RaiseCallError(st, me, "Width");
    const std::int32_t left = Edge(screen_width, width);

    float height = 0;
    st = me->get_Height(&height);
    if (failed(st)) rt::RaiseCallError(st, me, "Height");
    const std::int32_t top = Edge(screen_height, height);

    st = me->Move(static_cast<float>(left), top, std::nullopt, std::nullopt);
    if (failed(st)) rt::RaiseCallError(st, me, "Move");
    return rt::kOk;
}

Status Command1_Click(rt::Form* me) { return StartPage(me, lines::kCommand1); }
Status Command2_Click(rt::Form* me) { return StartPage(me, lines::kCommand2); }
Status Command3_Click(rt::Form* me) { return StartPage(me, lines::kCommand3); }
Status Command5_Click(rt::Form* me) { return StartPage(me, lines::kCommand5); }
Status Command6_Click(rt::Form* me) { return StartPage(me, lines::kCommand6); }
Status Command7_Click(rt::Form* me) { return StartPage(me, lines::kCommand7); }
Status Command8_Click(rt::Form* me) { return StartPage(me, lines::kCommand8); }

Status Command4_Click(rt::Form* me) {
    Ref<rt::Form> self = Ref<rt::Form>::Retain(me);
    Status st = rt::services().End();
    if (failed(st)) rt::RaiseCallError(st, nullptr, "End");
    return rt::kOk;
}

std::span<const rt::HandlerEntry> form1_handlers() {
    // One handler a line.
    // clang-format off
    static constexpr rt::HandlerEntry table[] = {
        {"Form", "Load", Form_Load},
        {"Command1", "Click", Command1_Click},
        {"Command2", "Click", Command2_Click},
        {"Command3", "Click", Command3_Click},
        {"Command4", "Click", Command4_Click},
        {"Command5", "Click", Command5_Click},
        {"Command6", "Click", Command6_Click},
        {"Command7", "Click", Command7_Click},
        {"Command8", "Click", Command8_Click},
    };
    // clang-format on
    return table;
}

}  // namespace velmora::menu
