#include "form.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <stdexcept>

#include <windows.h>
#include <commctrl.h>

#include "services.hpp"
#include "text.hpp"
#include "velmora/core/window_move.hpp"
#include "velmora/description/encoding.hpp"
#include "velmora/description/schema.hpp"

namespace velmora::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"VelmoraForm";
constexpr wchar_t kPictureBoxClass[] = L"VelmoraPictureBox";
constexpr wchar_t kImageClass[] = L"VelmoraImage";
// Control ids stay clear of IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstId = 1000;
constexpr UINT kCreateTooltips = WM_APP + 1;

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

[[noreturn]] void fail(const desc::Record& r, const std::string& what) {
    throw std::runtime_error(r.name + ": " + what);
}

std::wstring text(const desc::Record& r, std::string_view name) { return wide(desc::text_of(r, name)); }

int pixels(std::int32_t twips, int dpi) { return MulDiv(twips, dpi, 1440); }

// Picture boxes and images keep their picture in window slot 0; a picture box keeps
// its font in slot 1 and the brush of what shows around its picture in slot 2.
constexpr int kFontSlot = static_cast<int>(sizeof(LONG_PTR));
constexpr int kBrushSlot = static_cast<int>(2 * sizeof(LONG_PTR));

void paint_piece(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const auto* piece = reinterpret_cast<const Piece*>(GetWindowLongPtrW(hwnd, 0));
    if (piece && piece->bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, piece->bitmap);
        BitBlt(dc, piece->part.left, piece->part.top, piece->part.right - piece->part.left,
               piece->part.bottom - piece->part.top, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

// What the picture box and the image do alike: keep the piece they were created with,
// paint it, and fill with `background` where it does not reach.
bool piece_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, HBRUSH (*background)(HWND),
                   LRESULT* result) {
    switch (msg) {
        case WM_NCCREATE:
            SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(
                                           reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
            return false;  // the default creation goes on
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, background(hwnd));
            *result = 1;
            return true;
        }
        case WM_PAINT:
            paint_piece(hwnd);
            *result = 0;
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK picture_box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    auto own_brush = [](HWND h) { return reinterpret_cast<HBRUSH>(GetWindowLongPtrW(h, kBrushSlot)); };
    if (piece_message(hwnd, msg, wp, lp, own_brush, &result)) return result;
    switch (msg) {
        case WM_LBUTTONDOWN:  // a click takes the focus, as on any tab stop
            SetFocus(hwnd);
            return 0;
        case WM_SETFONT:
            SetWindowLongPtrW(hwnd, kFontSlot, static_cast<LONG_PTR>(wp));
            return 0;
        case WM_GETFONT:
            return GetWindowLongPtrW(hwnd, kFontSlot);
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK image_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    // Where its picture does not reach, the window's colour.
    auto window_brush = [](HWND h) {
        return reinterpret_cast<HBRUSH>(GetClassLongPtrW(GetParent(h), GCLP_HBRBACKGROUND));
    };
    if (piece_message(hwnd, msg, wp, lp, window_brush, &result)) return result;
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;  // no target: the mouse goes to what lies below
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void register_control_classes() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = picture_box_proc;
    wc.cbWndExtra = 3 * sizeof(LONG_PTR);
    wc.hInstance = instance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPictureBoxClass;
    if (!RegisterClassExW(&wc)) throw std::runtime_error("cannot register the picture box class");
    wc.lpfnWndProc = image_proc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = kImageClass;
    if (!RegisterClassExW(&wc)) throw std::runtime_error("cannot register the image class");
    done = true;
}

std::string error_text(DWORD code) { return "Windows error " + std::to_string(code); }

}  // namespace

FormWindow::FormWindow(const desc::Description& description, core::BoundForm handlers,
                       rt::Services& services)
    : description_(description),
      handlers_(std::move(handlers)),
      services_(services),
      name_(description.form.name),
      dpi_x_(screen_dpi_x()),
      dpi_y_(screen_dpi_y()) {
    try {
        register_control_classes();
        CreateFrame();

        controls_.resize(description_.children.size());
        for (std::size_t i = 0; i < controls_.size(); ++i)
            controls_[i].record = &description_.children[i];
        // Windows walks the tab stops in Z order, which is the order of creation (the
        // first created lies on top). So the controls that take the focus come first,
        // by tab index; the others follow as the description lists them.
        auto stop = [this](std::size_t i) -> std::optional<std::uint16_t> {
            const desc::Record& r = *controls_[i].record;
            const auto* tab = desc::get<std::uint16_t>(r, "tab_index");
            if (!tab || (r.klass != desc::ClassCode::CommandButton &&
                         r.klass != desc::ClassCode::PictureBox))
                return std::nullopt;
            return *tab;
        };
        std::vector<std::size_t> order(controls_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&stop](std::size_t a, std::size_t b) {
            const auto ta = stop(a), tb = stop(b);
            if (!ta || !tb) return ta && !tb;
            return *ta < *tb;
        });
        // What the controls created so far hide of those below them: a picture that
        // lies wholly under others is never seen, so it is never decoded.
        HRGN covered = CreateRectRgn(0, 0, 0, 0);
        try {
            for (std::size_t i : order)
                CreateControl(controls_[i], kFirstId + static_cast<int>(i), covered);
        } catch (...) {
            DeleteObject(covered);
            throw;
        }
        DeleteObject(covered);
        CollectTooltips();

        // Children count from 1 in the order of the description.
        for (const core::BoundHandler& h : handlers_.all())
            if (h.event == core::Event::Click && h.control >= 1 && h.control <= controls_.size())
                controls_[h.control - 1].click = &h;
    } catch (...) {
        if (hwnd_) DestroyWindow(hwnd_);
        hwnd_ = nullptr;
        throw;
    }
}

FormWindow::~FormWindow() {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
    for (auto& [key, font] : fonts_) DeleteObject(font);
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
    destroy(icons_);
}

void FormWindow::CreateFrame() {
    const desc::Record& form = description_.form;
    const auto* border = desc::get<std::uint8_t>(form, "border_style");
    if (!border || *border != 3)
        fail(form, "border style " + (border ? std::to_string(*border) : std::string("(none)")) +
                       " is not supported; this runtime makes fixed dialog frames (3)");
    const auto* client = desc::get<desc::Rect>(form, "client");
    if (!client || client->width <= 0 || client->height <= 0)
        fail(form, "the client area needs a width and a height");
    const auto* icon = desc::get<desc::Picture>(form, "icon");
    if (icon) {
        try {
            icons_ = icons_from_ico(icon->data);
        } catch (const std::runtime_error& e) {
            fail(form, std::string("icon: ") + e.what());
        }
    }
    const auto* back = desc::get<desc::Colour>(form, "back_colour");
    form_back_ = back ? back->value : GetSysColor(COLOR_BTNFACE);
    if (const auto* font = desc::get<desc::Font>(form, "font")) form_font_ = Font(*font);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance();
    wc.hIcon = icons_.large;
    wc.hIconSm = icons_.small;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = Brush(form_back_);
    wc.lpszClassName = kFormClass;
    if (!RegisterClassExW(&wc)) fail(form, "cannot register its window class");

    // A fixed dialog frame: caption, system menu and close box, no sizing border.
    const auto* max_button = desc::get<std::uint8_t>(form, "max_button");
    const auto* min_button = desc::get<std::uint8_t>(form, "min_button");
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (max_button && *max_button) style |= WS_MAXIMIZEBOX;
    if (min_button && *min_button) style |= WS_MINIMIZEBOX;
    const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW;

    const int cw = pixels(client->width, dpi_x_);
    const int ch = pixels(client->height, dpi_y_);
    RECT outer{0, 0, cw, ch};
    AdjustWindowRectEx(&outer, style, FALSE, ex_style);
    hwnd_ = CreateWindowExW(ex_style, kFormClass, text(form, "caption").c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                            outer.bottom - outer.top, nullptr, nullptr, instance(), this);
    if (!hwnd_) fail(form, "Windows could not create the window (" + error_text(GetLastError()) + ")");

    // Should the system's frame differ from what it predicted, the client area still wins.
    RECT got;
    GetClientRect(hwnd_, &got);
    if (got.right != cw || got.bottom != ch) {
        RECT w;
        GetWindowRect(hwnd_, &w);
        SetWindowPos(hwnd_, nullptr, 0, 0, w.right - w.left + cw - got.right,
                     w.bottom - w.top + ch - got.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void FormWindow::CreateControl(Control& control, int id, HRGN covered) {
    const desc::Record& r = *control.record;
    const auto* rect = desc::get<desc::Rect>(r, "rect");
    if (!rect) fail(r, "has no rectangle");
    const RECT place{pixels(rect->left, dpi_x_), pixels(rect->top, dpi_y_),
                     pixels(rect->left + rect->width, dpi_x_),
                     pixels(rect->top + rect->height, dpi_y_)};
    const auto* font = desc::get<desc::Font>(r, "font");

    // The part of a picture control that can ever be seen, in its own pixels: inside the
    // client area and not under a control above it. The window cannot be resized and
    // nothing moves, hides or shows a control, so this never changes.
    auto visible_piece = [&](COLORREF background) -> const Piece* {
        const auto* picture = desc::get<desc::Picture>(r, "picture");
        if (!picture) return nullptr;
        RECT client, inside{};
        GetClientRect(hwnd_, &client);
        IntersectRect(&inside, &place, &client);
        HRGN seen = CreateRectRgnIndirect(&inside);
        const int kind = CombineRgn(seen, seen, covered, RGN_DIFF);
        RECT view{};
        GetRgnBox(seen, &view);
        DeleteObject(seen);
        if (kind == NULLREGION || kind == ERROR) return nullptr;
        OffsetRect(&view, -place.left, -place.top);
        try {
            return &pictures_.get(picture->data, view, background);
        } catch (const std::runtime_error& e) {
            fail(r, std::string("picture: ") + e.what());
        }
    };

    const wchar_t* window_class = nullptr;
    std::wstring caption;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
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
            control.back_colour = back ? back->value : GetSysColor(COLOR_BTNFACE);
            control.back = Brush(control.back_colour);
            break;
        }
        case desc::ClassCode::PictureBox:
            // Without a back colour of its own, the box shows the window's around and
            // through its picture.
            window_class = kPictureBoxClass;
            style |= WS_TABSTOP;
            control.back_colour = form_back_;
            control.back = Brush(form_back_);
            piece = visible_piece(form_back_);
            break;
        case desc::ClassCode::Image:
            window_class = kImageClass;
            piece = visible_piece(form_back_);
            break;
        case desc::ClassCode::Form:
            fail(r, "a form cannot stand inside a form");
    }
    control.hwnd = CreateWindowExW(0, window_class, caption.c_str(), style, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(),
                                   const_cast<Piece*>(piece));
    if (!control.hwnd)
        fail(r, "Windows could not create the control (" + error_text(GetLastError()) + ")");
    if (hfont) SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(hfont), FALSE);
    if (r.klass == desc::ClassCode::PictureBox)
        SetWindowLongPtrW(control.hwnd, kBrushSlot, reinterpret_cast<LONG_PTR>(control.back));

    // Buttons, notes and the picture box paint all of their area; an image only where
    // its picture is, and only if that has no transparent pixel.
    RECT opaque = place;
    if (r.klass == desc::ClassCode::Image) {
        opaque = {};
        if (piece && piece->bitmap && piece->opaque) {
            opaque = piece->part;
            OffsetRect(&opaque, place.left, place.top);
        }
    }
    HRGN area = CreateRectRgnIndirect(&opaque);
    CombineRgn(covered, covered, area, RGN_OR);
    DeleteObject(area);
}

void FormWindow::CollectTooltips() {
    for (const Control& c : controls_) {
        if (c.record->klass != desc::ClassCode::CommandButton) continue;
        std::wstring tip = text(*c.record, "tooltip");
        if (!tip.empty()) tips_.emplace_back(c.hwnd, std::move(tip));
    }
}

void FormWindow::CreateTooltips() {
    if (tips_.empty() || tooltip_) return;
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               instance(), nullptr);
    if (!tooltip_)
        throw std::runtime_error("Windows could not create the tooltip window (" +
                                 error_text(GetLastError()) + ")");
    for (auto& [button, tip] : tips_) {
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every comctl32 version
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(button);
        tool.lpszText = tip.data();
        if (!SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
            throw std::runtime_error("Windows refused a tooltip");
    }
    tips_.clear();
}

HFONT FormWindow::Font(const desc::Font& font) {
    const FontKey key{font.face, font.size, font.weight, font.charset, font.style};
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    std::wstring face;
    try {
        face = wide(desc::cp936_to_utf16(font.face));
    } catch (const desc::TextError& e) {
        throw std::runtime_error(std::string("font face: ") + e.what());
    }
    // Points x 10000 to a character height in pixels (negative: without leading).
    const int height = -MulDiv(static_cast<int>(font.size), dpi_y_, 72 * 10000);
    HFONT h = CreateFontW(height, 0, 0, 0, font.weight, (font.style & desc::Font::kItalic) != 0,
                          (font.style & desc::Font::kUnderline) != 0,
                          (font.style & desc::Font::kStrikeOut) != 0,
                          static_cast<BYTE>(font.charset), OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          face.c_str());
    if (!h) throw std::runtime_error("Windows could not make the font");
    fonts_.emplace(key, h);
    return h;
}

HBRUSH FormWindow::Brush(COLORREF colour) {
    if (auto it = brushes_.find(colour); it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(colour);
    if (!b) throw std::runtime_error("Windows could not make a brush");
    brushes_.emplace(colour, b);
    return b;
}

FormWindow::Control* FormWindow::ControlOf(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (Control& c : controls_)
        if (c.hwnd == hwnd) return &c;
    return nullptr;
}

void FormWindow::RaiseLoad() {
    if (const core::BoundHandler* load = handlers_.find(0, core::Event::Load)) Run(*load);
}

void FormWindow::Show() {
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(hwnd_);
    // Tooltips show only when the mouse rests on a button: they need not hold up the
    // first paint.
    PostMessageW(hwnd_, kCreateTooltips, 0, 0);
    if (!focus_) {
        // The first tab stop: the first control created with one.
        for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP) {
                focus_ = c;
                break;
            }
    }
    if (focus_) SetFocus(focus_);
}

void FormWindow::Run(const core::BoundHandler& handler) {
    core::Dispatch(handler, this, services_, *this);
}

void FormWindow::ReportUntrapped(std::string_view message) {
    const std::wstring title = from_utf8(core::kMessageTitle);
    MessageBoxW(hwnd_, from_utf8(message).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

rt::Status FormWindow::get_Width(float* twips) {
    if (!twips) return E_POINTER;
    RECT r;
    if (!GetWindowRect(hwnd_, &r)) return HRESULT_FROM_WIN32(GetLastError());
    *twips = static_cast<float>((r.right - r.left) * 1440.0 / dpi_x_);
    return rt::kOk;
}

rt::Status FormWindow::get_Height(float* twips) {
    if (!twips) return E_POINTER;
    RECT r;
    if (!GetWindowRect(hwnd_, &r)) return HRESULT_FROM_WIN32(GetLastError());
    *twips = static_cast<float>((r.bottom - r.top) * 1440.0 / dpi_y_);
    return rt::kOk;
}

rt::Status FormWindow::Move(float left, std::optional<std::int32_t> top,
                            std::optional<float> width, std::optional<float> height) {
    RECT r;
    if (!GetWindowRect(hwnd_, &r)) return HRESULT_FROM_WIN32(GetLastError());
    // The primary screen's corner is the desktop's origin on Windows.
    const auto move = core::MoveInPixels(left, top, width, height,
                                          {static_cast<double>(dpi_x_), static_cast<double>(dpi_y_)});
    if (!move) return E_INVALIDARG;
    const int x = move->left;
    const int y = move->top.value_or(static_cast<int>(r.top));
    const int w = move->width.value_or(static_cast<int>(r.right - r.left));
    const int h = move->height.value_or(static_cast<int>(r.bottom - r.top));
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!width && !height) flags |= SWP_NOSIZE;
    if (!SetWindowPos(hwnd_, nullptr, x, y, w, h, flags)) return HRESULT_FROM_WIN32(GetLastError());
    return rt::kOk;
}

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
            if (Control* c = ControlOf(reinterpret_cast<HWND>(lp)); c && c->back) {
                auto dc = reinterpret_cast<HDC>(wp);
                SetBkColor(dc, c->back_colour);
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                return reinterpret_cast<LRESULT>(c->back);
            }
            break;
        case DM_GETDEFID:
            // Enter presses the button that has the focus, and no button otherwise.
            if (Control* c = ControlOf(GetFocus());
                c && c->record->klass == desc::ClassCode::CommandButton)
                return MAKELRESULT(GetDlgCtrlID(c->hwnd), DC_HASDEFID);
            return 0;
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
        case kCreateTooltips:
            try {
                CreateTooltips();
            } catch (const std::exception& e) {
                ReportUntrapped(name_ + " cannot be created: tooltips: " + e.what());
                ExitProcess(1);
            }
            return 0;
        case WM_DESTROY:
            // The program's only window: when it goes, the program ends.
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace velmora::win32
