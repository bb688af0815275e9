// The picture box and image window classes: painting a picture's piece, the picture
// box's focus and font, the image's transparency to the mouse.
#include "picture_controls.hpp"

#include <stdexcept>

#include "pictures.hpp"

namespace velmora::win32 {
namespace {

constexpr int kFontSlot = static_cast<int>(sizeof(LONG_PTR));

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
            SetWindowLongPtrW(
                hwnd, 0,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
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
        default: return false;
    }
}

LRESULT CALLBACK picture_box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    auto own_brush = [](HWND h) {
        return reinterpret_cast<HBRUSH>(GetWindowLongPtrW(h, kPictureBoxBrushSlot));
    };
    if (piece_message(hwnd, msg, wp, lp, own_brush, &result)) return result;
    switch (msg) {
        case WM_LBUTTONDOWN:  // a click takes the focus, as on any tab stop
            SetFocus(hwnd);
            return 0;
        case WM_SETFONT: SetWindowLongPtrW(hwnd, kFontSlot, static_cast<LONG_PTR>(wp)); return 0;
        case WM_GETFONT: return GetWindowLongPtrW(hwnd, kFontSlot);
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK image_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    // Its window region keeps it to its picture; within that, where the piece does not
    // reach (hidden by a control above), the window's colour.
    auto window_brush = [](HWND h) {
        return reinterpret_cast<HBRUSH>(GetClassLongPtrW(GetParent(h), GCLP_HBRBACKGROUND));
    };
    if (piece_message(hwnd, msg, wp, lp, window_brush, &result)) return result;
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;  // no target: the mouse goes to what lies below
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void register_picture_controls() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = picture_box_proc;
    wc.cbWndExtra = 3 * sizeof(LONG_PTR);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPictureBoxClass;
    if (!RegisterClassExW(&wc)) throw std::runtime_error("cannot register the picture box class");
    wc.lpfnWndProc = image_proc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = kImageClass;
    if (!RegisterClassExW(&wc)) throw std::runtime_error("cannot register the image class");
    done = true;
}

}  // namespace velmora::win32
