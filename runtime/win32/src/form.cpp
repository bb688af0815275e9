// A form's object on Win32, as the handlers see it: its load event, its showing, its
// outer size and its move.

#include <windows.h>

#include "form.hpp"
#include "text.hpp"
#include "velmora/core/window_move.hpp"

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

rt::Status FormWindow::Move(float left, std::optional<std::int32_t> top, std::optional<float> width,
                            std::optional<float> height) {
    RECT r;
    if (!GetWindowRect(hwnd_, &r)) return HRESULT_FROM_WIN32(GetLastError());
    // The primary screen's corner is the desktop's origin on Windows.
    const auto move = core::MoveInPixels(
        left, top, width, height, {static_cast<double>(dpi_x_), static_cast<double>(dpi_y_)});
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

}  // namespace velmora::win32
