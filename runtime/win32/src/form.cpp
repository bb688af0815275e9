// A form's object on Win32, as the handlers see it: its load event, its showing, its
// outer size and its move.
#include <cmath>

#include <windows.h>

#include "form.hpp"
#include "text.hpp"

namespace velmora::win32 {

void FormWindow::RaiseLoad() {
    if (const core::BoundHandler* load = handlers_.find(0, core::Event::Load)) Run(*load);
}

void FormWindow::Show() {
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(hwnd_);
    // Tooltips show only when the mouse rests on a button: they need not hold up the
    // first paint.
    PostMessageW(hwnd_, kCreateTooltips, 0, 0);
    if (!focus_ && plan_.first_focus) focus_ = controls_[*plan_.first_focus].hwnd;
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
    // Twips to whole pixels, to the nearest.
    bool ok = true;
    auto to_pixels = [&ok](double twips, int dpi) {
        const double p = std::nearbyint(twips * dpi / 1440.0);
        if (!(p >= -32768.0 && p <= 32767.0)) {
            ok = false;
            return 0;
        }
        return static_cast<int>(p);
    };
    const int x = to_pixels(left, dpi_x_);
    const int y = top ? to_pixels(*top, dpi_y_) : static_cast<int>(r.top);
    const int w = width ? to_pixels(*width, dpi_x_) : static_cast<int>(r.right - r.left);
    const int h = height ? to_pixels(*height, dpi_y_) : static_cast<int>(r.bottom - r.top);
    if (!ok || w < 0 || h < 0) return E_INVALIDARG;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!width && !height) flags |= SWP_NOSIZE;
    if (!SetWindowPos(hwnd_, nullptr, x, y, w, h, flags)) return HRESULT_FROM_WIN32(GetLastError());
    return rt::kOk;
}

}  // namespace velmora::win32
