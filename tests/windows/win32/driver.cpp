// The Win32 test driver's checks: starts the Windows program and checks it from outside,
// the way Windows and a user see it: the window, its controls, fonts, tooltips, pixels,
// that it follows its layout plan, the tab order and focus, the converter buttons
// (through a recording Explorer.exe beside the program), the exit button and the close
// box. Its support code is in driver_support.*.
//
//   velmora-wine-driver window   <velmora.exe> <log folder> <host> <velmora.ico> <picture2.gif>
//   <image1.jpg> velmora-wine-driver no-shell <velmora.exe> <log folder> velmora-wine-driver show
//   <velmora.exe> <log folder>
//
// "window" runs every check with Explorer.exe beside the program; "no-shell" expects no
// Explorer.exe anywhere and checks the error message; "show" starts the program, prints
// "READY left top right bottom" and closes it after a line on standard input.
// Each check prints "ok - ..." or "FAIL - ..."; the exit status counts the failures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "driver_support.hpp"
#include "velmora/core/layout.hpp"
#include "velmora/description/codec.hpp"
#include "velmora/menu/form1_block.hpp"

namespace {

using namespace driver;
namespace core = velmora::core;
namespace desc = velmora::desc;
namespace menu = velmora::menu;

// ------------------------------------------------------------------ what the window must be
constexpr int kClientWidth = 6135, kClientHeight = 3525;  // twips
constexpr COLORREF kBackColour = RGB(192, 192, 255);      // stored as 0x00FFC0C0

struct Expected {
    const char* name;
    const wchar_t* klass;
    const wchar_t* text;
    int left, top, width, height;  // twips, in the client area
    int font;                      // points x 10000; 0: no font
    const wchar_t* tooltip;        // null: none
    const char* page;              // converter buttons: the page path
};

// In Z order (the first on top): the tab stops by tab index, then the other controls as
// the description lists them. Command4 has no font of its own and takes the form's.
const Expected kControls[] = {
    {"Picture2", L"VelmoraPictureBox", L"", 4800, 1440, 1215, 1935, 90000, nullptr, nullptr},
    {"Command4", L"Button", L"退出", 1800, 2400, 1335, 495, 120000, nullptr, nullptr},
    {"Command3", L"Button", L"功率换算器", 240, 240, 1335, 495, 105000, L"功率换算器",
     "/0001/gl.htm"},
    {"Command5", L"Button", L"面积换算器", 240, 960, 1335, 495, 105000, L"面积换算器",
     "/0001/mj.htm"},
    {"Command6", L"Button", L"体积容量换算器", 240, 2400, 1335, 495, 90000, L"体积容量换算器",
     "/0001/tj.htm"},
    {"Command7", L"Button", L"温度换算器 ", 1800, 240, 1335, 495, 105000, L"温度换算器",
     "/0001/wd.htm"},
    {"Command1", L"Button", L"重量换算器", 240, 1680, 1335, 495, 105000, L"重量换算器",
     "/0001/zl.htm"},
    {"Command2", L"Button", L"功能和热量单位换算器", 1800, 960, 1335, 495, 90000,
     L"功能和热量换算器", "/0001/rl.htm"},
    {"Command8", L"Button", L"长度换算器", 1800, 1680, 1335, 495, 105000, L"长度换算器",
     "/0001/cd.htm"},
    {"Image5", L"VelmoraImage", L"", -120, 3480, 15360, 11520, 0, nullptr, nullptr},
    {"Image4", L"VelmoraImage", L"", 0, 3480, 15360, 11520, 0, nullptr, nullptr},
    {"Image3", L"VelmoraImage", L"", 0, 3480, 15360, 11520, 0, nullptr, nullptr},
    {"Image2", L"VelmoraImage", L"", 0, 3480, 15360, 11520, 0, nullptr, nullptr},
    {"Image1", L"VelmoraImage", L"", 0, 3480, 15360, 11520, 0, nullptr, nullptr},
    {"Label5", L"Static", L"本软件需要数据库支持！！", 360, 3240, 2535, 255, 105000, nullptr,
     nullptr},
    {"Label3", L"Static", L"使用前请检查网络是否畅通", 360, 3000, 2655, 255, 105000, nullptr,
     nullptr},
};
constexpr std::size_t kControlCount = std::size(kControls);

// Tab and Shift+Tab walk the picture box and the buttons by tab index.
const char* const kTabOrder[] = {"Picture2", "Command4", "Command3", "Command5", "Command6",
                                 "Command7", "Command1", "Command2", "Command8"};

int dpi_x = 96, dpi_y = 96;
int px_x(int twips) { return MulDiv(twips, dpi_x, 1440); }
int px_y(int twips) { return MulDiv(twips, dpi_y, 1440); }

// ------------------------------------------------------------------ the program under test
struct Program {
    PROCESS_INFORMATION process{};
    HWND form = nullptr;
    HWND controls[kControlCount] = {};

    ~Program() {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    bool running() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
    HWND control(const char* name) const {
        for (std::size_t i = 0; i < kControlCount; ++i)
            if (std::string_view(kControls[i].name) == name) return controls[i];
        return nullptr;
    }
    const char* name_of(HWND hwnd) const {
        for (std::size_t i = 0; i < kControlCount; ++i)
            if (controls[i] == hwnd && hwnd) return kControls[i].name;
        return "(none)";
    }
};

void start(Program& p, const std::wstring& exe, const std::wstring& log) {
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Started from the log folder, so its current folder is not the program's.
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        log.c_str(), &startup, &p.process))
        abort_run("start " + utf8(exe) + " (error " + std::to_string(GetLastError()) + ")");
    WaitForInputIdle(p.process.hProcess, 20000);
    const bool shown = wait_for([&] {
        for (HWND w : windows_of(p.process.dwProcessId, L"VelmoraForm"))
            if (IsWindowVisible(w)) {
                p.form = w;
                return true;
            }
        return !p.running();
    });
    if (!shown || !p.form) abort_run("the program shows its window");
    // Painted, and the tooltips made (they may come after the first paint).
    WaitForInputIdle(p.process.hProcess, 20000);
    wait_for([&] { return !GetUpdateRect(p.form, nullptr, FALSE); }, 5000);
    wait_for([&] { return !windows_of(p.process.dwProcessId, TOOLTIPS_CLASSW).empty(); }, 10000);
}

// ------------------------------------------------------------------ the checks
void check_frame(const Program& p) {
    check_eq(text_of(p.form), std::wstring(L"Velmora"), "title");
    const auto style = static_cast<DWORD>(GetWindowLongW(p.form, GWL_STYLE));
    const auto ex = static_cast<DWORD>(GetWindowLongW(p.form, GWL_EXSTYLE));
    check((style & WS_CAPTION) == WS_CAPTION, "frame: a title bar");
    check(style & WS_SYSMENU, "frame: system menu and close box");
    check(!(style & WS_THICKFRAME), "frame: no sizing border");
    check(!(style & WS_MINIMIZEBOX), "frame: no minimise box");
    check(!(style & WS_MAXIMIZEBOX), "frame: no maximise box");
    check(ex & WS_EX_DLGMODALFRAME, "frame: a dialog frame");
    check(!GetMenu(p.form), "frame: no menu bar");
    check(!IsIconic(p.form) && !IsZoomed(p.form), "window opens in its normal state");

    RECT client;
    GetClientRect(p.form, &client);
    check_eq(static_cast<int>(client.right), px_x(kClientWidth), "client width in pixels");
    check_eq(static_cast<int>(client.bottom), px_y(kClientHeight), "client height in pixels");

    // Centred by the outer size, as the load handler computes it.
    RECT outer;
    GetWindowRect(p.form, &outer);
    const double sw = std::nearbyint(GetSystemMetrics(SM_CXSCREEN) * 1440.0 / dpi_x);
    const double sh = std::nearbyint(GetSystemMetrics(SM_CYSCREEN) * 1440.0 / dpi_y);
    const double ww = static_cast<float>((outer.right - outer.left) * 1440.0 / dpi_x);
    const double wh = static_cast<float>((outer.bottom - outer.top) * 1440.0 / dpi_y);
    const double left = std::nearbyint((sw - ww) / 2.0);
    const double top = std::nearbyint((sh - wh) / 2.0);
    check_eq(static_cast<int>(outer.left), static_cast<int>(std::nearbyint(left * dpi_x / 1440.0)),
             "centred: left edge in pixels");
    check_eq(static_cast<int>(outer.top), static_cast<int>(std::nearbyint(top * dpi_y / 1440.0)),
             "centred: top edge in pixels");
}

// The form's small icon, as the probe read it inside the program, against the ICO file.
void check_icon(const std::vector<std::wstring>& row, const std::wstring& ico) {
    if (!check(row.size() >= 4, "the probe reports the window icon")) return;
    const Pixels want = decode(ico);
    const int w = _wtoi(row[1].c_str()), h = _wtoi(row[2].c_str());
    check(w == want.width && h == want.height,
          "window icon: " + std::to_string(w) + "x" + std::to_string(h) + ", like the ICO");
    if (w != want.width || h != want.height || row[3].size() != static_cast<std::size_t>(w * h) * 6)
        return;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::wstring got = row[3].substr(static_cast<std::size_t>(y * w + x) * 6, 6);
            const std::uint32_t p = want.at(x, y);
            wchar_t expect[8];
            if ((p >> 24) == 0)
                std::wcscpy(expect, L"------");
            else
                std::swprintf(expect, 8, L"%06X", static_cast<unsigned>(p & 0xffffff));
            wrong += got != expect;
        }
    check(wrong == 0,
          "window icon shows the ICO's image (" + std::to_string(wrong) + " pixels differ)");
}

// Returns the probe's rows, one a control in Z order.
std::vector<std::vector<std::wstring>> check_controls(Program& p, const std::wstring& ico) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(p.form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    if (!check_eq(children.size(), kControlCount, "number of controls"))
        abort_run("the controls stand as expected");
    for (std::size_t i = 0; i < kControlCount; ++i) p.controls[i] = children[i];

    auto rows = probe(p.process.hProcess);
    std::vector<std::wstring> icon;
    if (!rows.empty() && !rows.back().empty() && rows.back()[0] == L"icon") {
        icon = rows.back();
        rows.pop_back();
    }
    check_eq(rows.size(), kControlCount, "the probe reports every control");
    check_icon(icon, ico);

    for (std::size_t i = 0; i < kControlCount; ++i) {
        const Expected& e = kControls[i];
        const HWND c = children[i];
        const std::string n = e.name;
        check(lstrcmpiW(class_of(c).c_str(), e.klass) == 0,
              n + ": class " + utf8(class_of(c)) + ", want " + utf8(e.klass));
        check_eq(text_of(c), std::wstring(e.text), n + ": text");
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, p.form, reinterpret_cast<POINT*>(&r), 2);
        const RECT want{px_x(e.left), px_y(e.top), px_x(e.left + e.width), px_y(e.top + e.height)};
        check(EqualRect(&r, &want) != 0,
              n + ": rectangle (" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                  std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + ")");
        check(IsWindowVisible(c) && IsWindowEnabled(c), n + ": visible and enabled");
        const bool tab_stop = (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP) != 0;
        const bool want_tab = std::any_of(std::begin(kTabOrder), std::end(kTabOrder),
                                          [&](const char* t) { return n == t; });
        check(tab_stop == want_tab, n + (want_tab ? ": a tab stop" : ": no tab stop"));
        if (lstrcmpiW(e.klass, L"Button") == 0) {
            const auto kind = GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
            check(kind == BS_PUSHBUTTON, n + ": a push button, not the default one");
        }

        if (i >= rows.size() || rows[i].size() < 6) continue;
        const auto& row = rows[i];
        if (e.font) {
            check_eq(row[1], std::wstring(L"宋体"), n + ": font face");
            check_eq(row[2], std::wstring(L"134"), n + ": font charset");
            check_eq(row[3], std::to_wstring(-MulDiv(e.font, dpi_y, 720000)), n + ": font height");
            // The test prefix maps 宋体 to AR PL UMing, so that real glyphs show.
            check_eq(row[4], std::wstring(L"AR PL UMing CN"), n + ": 宋体 drawn with");
        } else {
            check_eq(row[1], std::wstring(L"-"), n + ": no font");
        }
        check_eq(row[5], std::wstring(e.tooltip ? e.tooltip : L"-"), n + ": tooltip");
    }
    return rows;
}

void check_pixels(const Program& p, const std::wstring& gif, const std::wstring& jpeg) {
    POINT origin{0, 0};
    ClientToScreen(p.form, &origin);
    RECT client;
    GetClientRect(p.form, &client);
    RECT on_screen{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    SetCursorPos(0, 0);  // no tooltip over the window
    const Pixels shown = grab(on_screen);

    check_eq(hex(shown.at(client.right - 4, 4)), hex(rgb(kBackColour)),
             "back colour of the client area");

    // The picture box: the GIF's first frame at its own size from the box's corner, its
    // transparent pixels and the rest of the box in the window's colour.
    const Pixels picture = decode(gif);
    const int bx = px_x(4800), by = px_y(1440), bw = px_x(4800 + 1215) - bx,
              bh = px_y(1440 + 1935) - by;
    const std::uint32_t box = rgb(kBackColour);
    int wrong = 0;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            std::uint32_t want = box;
            if (x < picture.width && y < picture.height && (picture.at(x, y) >> 24) == 0xff)
                want = picture.at(x, y) & 0xffffff;
            wrong += shown.at(bx + x, by + y) != want;
        }
    check(wrong == 0, "picture box shows the GIF's first frame, unscaled (" +
                          std::to_string(wrong) + " pixels differ)");

    // The strip of images along the bottom edge: Image5 lies on top (also over the row
    // of Label5 that reaches into the strip), 8 pixels to the left, so the client shows
    // its columns from 8 on; the rows below the client's edge are cut.
    const Pixels image = decode(jpeg);
    const int strip_top = px_y(3480), shift = px_x(120);
    wrong = 0;
    for (int y = strip_top; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            wrong += shown.at(x, y) != (image.at(x + shift, y - strip_top) & 0xffffff);
    check(client.bottom - strip_top == px_y(45) && wrong == 0,
          "picture strip: the top rows of the pictures, cut at the client edge (" +
              std::to_string(wrong) + " pixels differ)");
}

HWND focus_of(const Program& p) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(p.process.dwThreadId, &info);
    return info.hwndFocus;
}

// The window follows its layout plan, worked out here from the program's own description
// at this screen's scale: the Z order is the plan's stacking, each control stands where
// the plan puts it, each picture decoded just the piece the plan says is seen, and the
// focus starts where the plan says. The runtime gives each control the id 1000 plus its
// place in the description.
void check_follows_plan(const Program& p, const core::LayoutPlan& plan,
                        const std::vector<std::vector<std::wstring>>& rows) {
    std::string got, want;
    std::size_t k = 0;
    for (HWND c = GetWindow(p.form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++k) {
        const int id = GetDlgCtrlID(c) - 1000;
        if (id < 0 || static_cast<std::size_t>(id) >= plan.controls.size()) {
            check(false,
                  "a control with an id outside the description: " + std::to_string(id + 1000));
            continue;
        }
        const core::PlannedControl& planned = plan.controls[static_cast<std::size_t>(id)];
        const std::string n = planned.record->name;
        got += (got.empty() ? "" : " ") + n;
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, p.form, reinterpret_cast<POINT*>(&r), 2);
        const core::PixelRect& e = planned.rect;
        const RECT at{e.left, e.top, e.right(), e.bottom()};
        check(EqualRect(&r, &at) != 0, n + ": stands where the plan puts it");
        if (planned.picture) {
            const core::PixelRect& seen = planned.picture->seen;
            const std::wstring piece =
                seen.empty()
                    ? L"-"
                    : std::to_wstring(seen.left) + L"," + std::to_wstring(seen.top) + L"," +
                          std::to_wstring(seen.right()) + L"," + std::to_wstring(seen.bottom());
            if (k < rows.size() && rows[k].size() >= 7)
                check_eq(rows[k][6], piece, n + ": the piece of its picture decoded");
            else
                check(false, n + ": the probe reports its piece");
        }
    }
    for (std::size_t i : plan.stacking)
        want += (want.empty() ? "" : " ") + plan.controls[i].record->name;
    check_eq(got, want, "Z order is the plan's stacking");
    const std::string first =
        plan.first_focus ? plan.controls[*plan.first_focus].record->name : "(none)";
    check_eq(std::string(p.name_of(focus_of(p))), first, "the focus starts where the plan says");
}

void check_tab_order(const Program& p) {
    check_eq(std::string(p.name_of(focus_of(p))), std::string("Picture2"), "initial focus");
    for (int backward = 0; backward < 2; ++backward) {
        std::string walk;
        HWND at = p.control("Picture2");
        for (std::size_t i = 0; i <= std::size(kTabOrder); ++i) {
            walk += std::string(i ? " " : "") + p.name_of(at);
            at = GetNextDlgTabItem(p.form, at, backward);
        }
        std::string want;
        const std::size_t n = std::size(kTabOrder);
        for (std::size_t i = 0; i <= n; ++i) {
            const std::size_t k = backward ? (n - i) % n : i % n;
            want += std::string(i ? " " : "") + kTabOrder[k];
        }
        check(walk == want, std::string(backward ? "Shift+Tab" : "Tab") + " order: " + walk);
    }
}

bool same_place(const Program& p, const RECT& before) {
    RECT now;
    GetWindowRect(p.form, &now);
    return EqualRect(&now, &before) && IsWindowVisible(p.form) && !IsIconic(p.form);
}

std::wstring want_command(const std::wstring& host, const char* page) {
    return L"Explorer /s , http://" + host + wide(page);
}

void check_record(const std::vector<Record>& got, const std::wstring& want,
                  const std::string& what) {
    if (!check_eq(got.size(), std::size_t{1}, what + ": one start")) return;
    check_eq(got[0].command, want, what + ": command line");
    check((got[0].flags & STARTF_USESHOWWINDOW) != 0, what + ": show style given");
    check_eq(got[0].show, 2u, what + ": shown minimised (SW_SHOWMINIMIZED)");
}

void check_buttons(Program& p, const std::wstring& log, const std::wstring& host) {
    RECT place;
    GetWindowRect(p.form, &place);
    auto seen = record_files(log);

    // Enter with the focus on the picture box presses nothing: the click posted after it
    // is the only start.
    press_key(p.control("Picture2"), VK_RETURN);
    PostMessageW(p.control("Command1"), BM_CLICK, 0, 0);
    check_record(new_records(log, seen, 1), want_command(host, "/0001/zl.htm"),
                 "Enter on Picture2, then Command1 clicked");
    // The click gave Command1 the focus; now Enter presses it.
    press_key(p.control("Command1"), VK_RETURN);
    check_record(new_records(log, seen, 1), want_command(host, "/0001/zl.htm"),
                 "Enter on the focused Command1");

    for (const Expected& e : kControls) {
        if (!e.page) continue;
        click(p.control(e.name));
        check_record(new_records(log, seen, 1), want_command(host, e.page),
                     std::string(e.name) + " clicked");
        check(same_place(p, place) && p.running(),
              std::string(e.name) + ": the window stays as it was");
    }

    // Two presses, two starts.
    click(p.control("Command7"));
    click(p.control("Command7"));
    auto twice = new_records(log, seen, 2);
    check(twice.size() == 2 && twice[0].command == twice[1].command &&
              twice[0].command == want_command(host, "/0001/wd.htm"),
          "Command7 pressed twice: two starts");

    // Tab through the window's own message loop: from Command8 (focused by its click)
    // round to the picture box.
    click(p.control("Command8"));
    new_records(log, seen, 1);
    press_key(p.control("Command8"), VK_TAB);
    bool moved = wait_for([&] { return focus_of(p) == p.control("Picture2"); }, 10000);
    check(moved, std::string("Tab from Command8 goes round to Picture2 (focus on ") +
                     p.name_of(focus_of(p)) + ")");
    press_key(p.control("Picture2"), VK_TAB);
    moved = wait_for([&] { return focus_of(p) == p.control("Command4"); }, 10000);
    check(moved, std::string("Tab from Picture2 goes to Command4 (focus on ") +
                     p.name_of(focus_of(p)) + ")");

    // Clicks on a note, the picture box and the strip run nothing.
    for (const char* name : {"Label3", "Picture2", "Image1"}) {
        PostMessageW(p.control(name), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
        PostMessageW(p.control(name), WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    }
    PostMessageW(p.control("Command5"), BM_CLICK, 0, 0);
    check_record(new_records(log, seen, 1), want_command(host, "/0001/mj.htm"),
                 "clicks on a note and the pictures start nothing");
}

void check_exit_button(Program& p) {
    PostMessageW(p.control("Command4"), BM_CLICK, 0, 0);
    check(WaitForSingleObject(p.process.hProcess, 20000) == WAIT_OBJECT_0, "退出 ends the program");
    check(windows_of(p.process.dwProcessId, L"#32770").empty(), "退出 asks nothing");
}

int run_window(const std::wstring& exe, const std::wstring& log, const std::wstring& host,
               const std::wstring& ico, const std::wstring& gif, const std::wstring& jpeg) {
    {
        Program p;
        start(p, exe, log);
        check_frame(p);
        const auto rows = check_controls(p, ico);
        check_follows_plan(
            p, core::PlanLayout(desc::read(menu::form1_block()), {dpi_x / 1440.0, dpi_y / 1440.0}),
            rows);
        check_pixels(p, gif, jpeg);
        check_tab_order(p);
        check_buttons(p, log, host);
        check_exit_button(p);
    }
    {
        Program p;
        start(p, exe, log);
        PostMessageW(p.form, WM_CLOSE, 0, 0);
        check(WaitForSingleObject(p.process.hProcess, 20000) == WAIT_OBJECT_0,
              "closing the window ends the program");
    }
    return failures();
}

int run_no_shell(const std::wstring& exe, const std::wstring& log) {
    Program p;
    start(p, exe, log);
    RECT place;
    GetWindowRect(p.form, &place);
    HWND button = nullptr;
    for (HWND c = GetWindow(p.form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (text_of(c) == L"重量换算器") button = c;
    if (!button) abort_run("find Command1");

    for (int round = 1; round <= 2; ++round) {
        const std::string r = " (click " + std::to_string(round) + ")";
        PostMessageW(button, BM_CLICK, 0, 0);
        HWND box = nullptr;
        wait_for([&] {
            for (HWND w : windows_of(p.process.dwProcessId, L"#32770"))
                if (IsWindowVisible(w)) box = w;
            return box != nullptr;
        });
        if (!check(box != nullptr, "a message box tells of the failed start" + r)) break;
        check_eq(text_of(box), std::wstring(L"Velmora"), "message box title" + r);
        const std::wstring message = text_of(GetDlgItem(box, 0xFFFF));
        std::printf("# message: %s\n", utf8(message).c_str());
        check(message.find(L"Command1_Click") != std::wstring::npos &&
                  message.find(L"StartProcess") != std::wstring::npos &&
                  message.find(L"0x80070002") != std::wstring::npos,
              "the message names the handler, the operation and the system's status" + r);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        check(wait_for([&] { return !IsWindow(box); }), "the message box closes" + r);
        DWORD_PTR answer = 0;
        check(p.running() &&
                  SendMessageTimeoutW(p.form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer),
              "the program goes on" + r);
        check(same_place(p, place) && IsWindowEnabled(p.form), "the window is unchanged" + r);
    }
    check(record_files(log).empty(), "nothing was started");
    PostMessageW(p.form, WM_CLOSE, 0, 0);
    check(WaitForSingleObject(p.process.hProcess, 20000) == WAIT_OBJECT_0, "closing ends it");
    return failures();
}

int run_show(const std::wstring& exe, const std::wstring& log) {
    Program p;
    start(p, exe, log);
    SetCursorPos(0, 0);
    RECT r;
    GetWindowRect(p.form, &r);
    std::printf("READY %ld %ld %ld %ld\n", static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right), static_cast<long>(r.bottom));
    std::fflush(stdout);
    char line[64];
    std::fgets(line, sizeof line, stdin);
    PostMessageW(p.form, WM_CLOSE, 0, 0);
    WaitForSingleObject(p.process.hProcess, 20000);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: velmora-wine-driver window|no-shell|show <velmora.exe> <log folder> "
                     "[host ico gif jpeg]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HDC dc = GetDC(nullptr);
    dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);

    const std::wstring mode = argv[1], exe = argv[2], log = argv[3];
    if (mode == L"window" && argc == 8)
        return run_window(exe, log, argv[4], argv[5], argv[6], argv[7]);
    if (mode == L"no-shell") return run_no_shell(exe, log);
    if (mode == L"show") return run_show(exe, log);
    std::fprintf(stderr, "unknown mode or missing arguments\n");
    return 2;
}
