// A form's window on Win32: the frame and the controls created as the layout plan says,
// fonts, brushes and tooltips, and the window's message handling.
#include <algorithm>
#include <stdexcept>

#include <windows.h>
#include <commctrl.h>

#include "form.hpp"
#include "picture_controls.hpp"
#include "services.hpp"
#include "text.hpp"
#include "velmora/description/encoding.hpp"
#include "velmora/description/schema.hpp"

namespace velmora::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"VelmoraForm";
// Control ids stay clear of IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstId = 1000;

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

[[noreturn]] void fail(const desc::Record& r, const std::string& what) {
    throw std::runtime_error(r.name + ": " + what);
}

std::wstring text(const desc::Record& r, std::string_view name) {
    return wide(desc::text_of(r, name));
}

std::string error_text(DWORD code) { return "Windows error " + std::to_string(code); }

}  // namespace

// Builds the whole window in a fixed order: the layout plan, the picture classes, the frame, the
// controls, the tooltip list, then the click handlers. The plan's scale is dots per inch over
// 1440, so at 96 dpi it is 96/1440 ≈ 0.0667 and 1440 description units become 96 pixels.
FormWindow::FormWindow(const desc::Description& description, core::BoundForm handlers,
                       rt::Services& services)
    : description_(description),
      handlers_(std::move(handlers)),
      services_(services),
      name_(description.form.name),
      dpi_x_(screen_dpi_x()),
      dpi_y_(screen_dpi_y()) {
    // Any failure below destroys whatever frame exists and rethrows, because a constructor that
    // throws never reaches the destructor.
    try {
        try {
            // Turned into std::runtime_error so every failure of this constructor reaches the
            // caller as one type.
            plan_ = core::PlanLayout(description_, {dpi_x_ / 1440.0, dpi_y_ / 1440.0});
        } catch (const core::LayoutError& e) {
            throw std::runtime_error(e.what());
        }
        // Must come before the controls, since picture boxes and images are created from these
        // classes.
        register_picture_controls();
        CreateFrame();

        // Records are linked by index before any control is made, because creation follows the
        // stacking order and not the description's order. The child at index 2 gets id 1002.
        controls_.resize(description_.children.size());
        for (std::size_t i = 0; i < controls_.size(); ++i)
            controls_[i].record = &description_.children[i];
        // Created in the plan's stacking order: the first created lies on top, and dialog
        // navigation walks the same order, which begins with the tab order.
        for (std::size_t i : plan_.stacking)
            CreateControl(controls_[i], kFirstId + static_cast<int>(i), plan_.controls[i]);
        // Only gathers the tips here; the tooltip window itself is made later, when
        // kCreateTooltips arrives.
        CollectTooltips();

        // Children count from 1 in the order of the description.
        for (const core::BoundHandler& h : handlers_.all())
            if (h.event == core::Event::Click && h.control >= 1 && h.control <= controls_.size())
                controls_[h.control - 1].click = &h;
    } catch (...) {
        // DestroyWindow also sends WM_DESTROY, which posts a quit message through Handle.
        if (hwnd_) DestroyWindow(hwnd_);
        hwnd_ = nullptr;
        throw;
    }
}

// Windows go first, then the fonts and brushes they may still be using. The tooltip is owned by
// the frame and may already be gone with it, hence the IsWindow check.
FormWindow::~FormWindow() {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
    for (auto& [key, font] : fonts_) DeleteObject(font);
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
    destroy(icons_);
}

// Accepts only border style 3 and a client area that is not empty; anything else throws through
// fail with the form's name in front.
void FormWindow::CreateFrame() {
    const desc::Record& form = description_.form;
    const auto* border = desc::get<std::uint8_t>(form, "border_style");
    if (!border || *border != 3)
        fail(form, "border style " + (border ? std::to_string(*border) : std::string("(none)")) +
                       " is not supported; this runtime makes fixed dialog frames (3)");
    if (plan_.client.empty()) fail(form, "the client area needs a width and a height");
    if (plan_.icon) {
        try {
            icons_ = icons_from_ico(plan_.icon->data);
        } catch (const std::runtime_error& e) {
            fail(form, std::string("icon: ") + e.what());
        }
    }
    const auto* back = desc::get<desc::Colour>(form, "back_colour");
    // With no back colour of its own, the form uses the system's button face colour.
    form_back_ = back ? back->value : GetSysColor(COLOR_BTNFACE);
    if (const auto* font = desc::get<desc::Font>(form, "font")) form_font_ = Font(*font);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance();
    wc.hIcon = icons_.large;
    wc.hIconSm = icons_.small;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The class brush paints the frame. The image class reads it back through GetClassLongPtrW to
    // fill what its picture does not cover.
    wc.hbrBackground = Brush(form_back_);
    wc.lpszClassName = kFormClass;
    // Windows refuses to register a class name twice, so only one FormWindow can be built in a
    // process.
    if (!RegisterClassExW(&wc)) fail(form, "cannot register its window class");

    // A fixed dialog frame: caption, system menu and close box, no sizing border.
    const auto* max_button = desc::get<std::uint8_t>(form, "max_button");
    const auto* min_button = desc::get<std::uint8_t>(form, "min_button");
    // WS_CLIPCHILDREN keeps the frame's background painting from wiping out its controls.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (max_button && *max_button) style |= WS_MAXIMIZEBOX;
    if (min_button && *min_button) style |= WS_MINIMIZEBOX;
    const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW;

    const int cw = plan_.client.width;
    const int ch = plan_.client.height;
    RECT outer{0, 0, cw, ch};
    // Grows the client size by the caption and borders these styles add, so the outer size leaves
    // exactly cw by ch inside.
    AdjustWindowRectEx(&outer, style, FALSE, ex_style);
    // Passing `this` lets Proc bind the object and set hwnd_ at WM_NCCREATE, so messages sent
    // during creation already reach Handle.
    hwnd_ = CreateWindowExW(ex_style, kFormClass, text(form, "caption").c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                            outer.bottom - outer.top, nullptr, nullptr, instance(), this);
    if (!hwnd_)
        fail(form, "Windows could not create the window (" + error_text(GetLastError()) + ")");

    // Should the system's frame differ from what it predicted, the client area still wins.
    RECT got;
    GetClientRect(hwnd_, &got);
    // If a client area of 400 comes out 398 wide, the window is widened by 2.
    if (got.right != cw || got.bottom != ch) {
        RECT w;
        GetWindowRect(hwnd_, &w);
        SetWindowPos(hwnd_, nullptr, 0, 0, w.right - w.left + cw - got.right,
                     w.bottom - w.top + ch - got.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Creates one child at the plan's pixel rectangle, with the control id given as its menu handle.
void FormWindow::CreateControl(Control& control, int id, const core::PlannedControl& planned) {
    const desc::Record& r = *control.record;
    const core::PixelRect& place = planned.rect;
    const auto* font = desc::get<desc::Font>(r, "font");

    // The piece of the picture that the plan says can be seen; none when it is empty.
    auto seen_piece = [&](COLORREF background) -> const Piece* {
        // With no picture, or nothing of it visible, the control gets no piece and paints its
        // background alone.
        if (!planned.picture || planned.picture->seen.empty()) return nullptr;
        const core::PixelRect& s = planned.picture->seen;
        try {
            // The cache decodes each distinct picture, view and background once, so controls with
            // the same picture share one Piece.
            return &pictures_.get(planned.picture->data, RECT{s.left, s.top, s.right(), s.bottom()},
                                  background);
        } catch (const std::runtime_error& e) {
            fail(r, std::string("picture: ") + e.what());
        }
    };

    const wchar_t* window_class = nullptr;
    std::wstring caption;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    // Fonts come from the cache, so equal fonts share one handle.
    HFONT hfont = font ? Font(*font) : nullptr;
    const Piece* piece = nullptr;
    switch (r.klass) {
        case desc::ClassCode::CommandButton:
            window_class = L"BUTTON";
            caption = text(r, "caption");
            style |= WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE;
            if (!hfont) hfont = form_font_;  // a button without a font of its own
            break;
        case desc::ClassCode::Label: {
            window_class = L"STATIC";
            caption = text(r, "caption");
            style |= SS_LEFT;
            const auto* back = desc::get<desc::Colour>(r, "back_colour");
            // Kept for WM_CTLCOLORSTATIC, which paints the label in this colour with this brush.
            control.back_colour = back ? back->value : GetSysColor(COLOR_BTNFACE);
            control.back = Brush(control.back_colour);
            break;
        }
        case desc::ClassCode::PictureBox:
            // Without a back colour of its own, the box shows the window's around and
            // through its picture.
            window_class = kPictureBoxClass;
            style |= WS_TABSTOP;
            // The box takes the form's colour both for its fill brush and as the background the
            // picture is blended over.
            control.back_colour = form_back_;
            control.back = Brush(form_back_);
            piece = seen_piece(form_back_);
            break;
        case desc::ClassCode::Image:
            window_class = kImageClass;
            // The image's transparent pixels are blended with the form's colour when the picture
            // is decoded.
            piece = seen_piece(form_back_);
            break;
        case desc::ClassCode::Form: fail(r, "a form cannot stand inside a form");
    }
    control.hwnd =
        CreateWindowExW(0, window_class, caption.c_str(), style, place.left, place.top, place.width,
                        place.height, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                        instance(), const_cast<Piece*>(piece));
    if (!control.hwnd)
        fail(r, "Windows could not create the control (" + error_text(GetLastError()) + ")");
    // FALSE skips a repaint, since the control has not been drawn yet.
    if (hfont) SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(hfont), FALSE);
    // WM_ERASEBKGND of the picture box fills from this slot.
    if (r.klass == desc::ClassCode::PictureBox)
        SetWindowLongPtrW(control.hwnd, kPictureBoxBrushSlot,
                          reinterpret_cast<LONG_PTR>(control.back));
    // An image paints only where its picture is: beyond that, what lies below shows.
    if (r.klass == desc::ClassCode::Image) {
        // Clips the image to its picture's size. A control of 200x100 holding a 120x80 picture
        // gets the region 0,0–120,80. Without a picture the region is empty, so nothing of it is
        // drawn.
        const int w = planned.picture ? std::min(place.width, planned.picture->header.width) : 0;
        const int h = planned.picture ? std::min(place.height, planned.picture->header.height) : 0;
        if (w < place.width || h < place.height)
            SetWindowRgn(control.hwnd, CreateRectRgn(0, 0, w, h), FALSE);
    }
}

// Keeps a tooltip only for command buttons whose tooltip text is not empty.
void FormWindow::CollectTooltips() {
    for (const Control& c : controls_) {
        if (c.record->klass != desc::ClassCode::CommandButton) continue;
        std::wstring tip = text(*c.record, "tooltip");
        if (!tip.empty()) tips_.emplace_back(c.hwnd, std::move(tip));
    }
}

// Runs at most once, and only when some button has a tip.
void FormWindow::CreateTooltips() {
    if (tips_.empty() || tooltip_) return;
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance(), nullptr);
    if (!tooltip_)
        throw std::runtime_error("Windows could not create the tooltip window (" +
                                 error_text(GetLastError()) + ")");
    for (auto& [button, tip] : tips_) {
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every comctl32 version
        // TTF_IDISHWND makes uId the button's window; TTF_SUBCLASS lets the tooltip watch the
        // button's mouse messages by itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(button);
        tool.lpszText = tip.data();
        if (!SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
            throw std::runtime_error("Windows refused a tooltip");
    }
    // Once every tool is added, the list is no longer needed.
    tips_.clear();
}

// Keyed on every field that changes the font, so each distinct font is created once and deleted in
// the destructor.
HFONT FormWindow::Font(const desc::Font& font) {
    const FontKey key{font.face, font.size, font.weight, font.charset, font.style};
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    std::wstring face;
    try {
        // The face name is stored in code page 936 and is converted to UTF-16 for CreateFontW.
        face = wide(desc::cp936_to_utf16(font.face));
    } catch (const desc::TextError& e) {
        throw std::runtime_error(std::string("font face: ") + e.what());
    }
    // Points x 10000 to a character height in pixels (negative: without leading).
    const int height = -MulDiv(static_cast<int>(font.size), dpi_y_, 72 * 10000);
    HFONT h = CreateFontW(height, 0, 0, 0, font.weight, (font.style & desc::Font::kItalic) != 0,
                          (font.style & desc::Font::kUnderline) != 0,
                          (font.style & desc::Font::kStrikeOut) != 0,
                          static_cast<BYTE>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    if (!h) throw std::runtime_error("Windows could not make the font");
    fonts_.emplace(key, h);
    return h;
}

// One solid brush per colour, shared by the frame, labels and picture boxes, and freed in the
// destructor.
HBRUSH FormWindow::Brush(COLORREF colour) {
    if (auto it = brushes_.find(colour); it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(colour);
    if (!b) throw std::runtime_error("Windows could not make a brush");
    brushes_.emplace(colour, b);
    return b;
}

// A linear search; it returns null for a null window or one that is not a control, such as the
// tooltip.
FormWindow::Control* FormWindow::ControlOf(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (Control& c : controls_)
        if (c.hwnd == hwnd) return &c;
    return nullptr;
}

// Messages that come before WM_NCCREATE find no object in GWLP_USERDATA and go to DefWindowProcW.
LRESULT CALLBACK FormWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT FormWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            // Only a button's own click; the dialog keys' IDOK and IDCANCEL press nothing.
            if (HIWORD(wp) == BN_CLICKED && lp) {
                Control* c = ControlOf(reinterpret_cast<HWND>(lp));
                if (c && c->click) Run(*c->click);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
            // Only controls with a brush of their own get their back colour and the button text
            // colour; the rest are painted the default way.
            if (Control* c = ControlOf(reinterpret_cast<HWND>(lp)); c && c->back) {
                auto dc = reinterpret_cast<HDC>(wp);
                SetBkColor(dc, c->back_colour);
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                return reinterpret_cast<LRESULT>(c->back);
            }
            break;
        // IsDialogMessageW asks this when Enter is pressed. Returning the focused button's id with
        // DC_HASDEFID clicks it, and 0 means there is no default button.
        case DM_GETDEFID:
            // Enter presses the button that has the focus, and no button otherwise.
            if (Control* c = ControlOf(GetFocus());
                c && c->record->klass == desc::ClassCode::CommandButton)
                return MAKELRESULT(GetDlgCtrlID(c->hwnd), DC_HASDEFID);
            return 0;
        // Saves the focused child when the window is deactivated and restores it when it comes
        // back. Returning 0 keeps DefWindowProcW from moving the focus to the frame itself.
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (f && IsChild(hwnd_, f)) focus_ = f;
            } else if (focus_) {
                SetFocus(focus_);
            }
            return 0;
        case WM_SETFOCUS:
            if (focus_) SetFocus(focus_);
            return 0;
        // Sent by the window itself; there is no caller to throw to here, so a failure is reported
        // and the process ends with code 1.
        case kCreateTooltips: try { CreateTooltips();
            } catch (const std::exception& e) {
                ReportUntrapped(name_ + " cannot be created: tooltips: " + e.what());
                ExitProcess(1);
            }
            return 0;
        case WM_DESTROY:
            // The program's only window: when it goes, the program ends.
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    // Every message not handled above gets Windows' default treatment.
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace velmora::win32
