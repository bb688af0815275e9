// Loaded into the program under test by the driver: reads what only the program's own
// process can read (the logical fonts of its controls, its tooltip texts) and writes it
// as text into a buffer that the driver reads back.
//
// Output, one line per child window of the form in Z order, fields split by tabs:
//   window handle (hex), font face, charset, height, family Windows draws with, tooltip,
//   the piece of its picture decoded ("left,top,right,bottom" in picture pixels)
// ("-" stands for a control without a font, a tooltip or a decoded piece); then one line
// with the form's small icon (see icon_line).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "pictures.hpp"

namespace {

struct Search {
    DWORD pid;
    const wchar_t* klass;
    HWND found = nullptr;
    std::vector<HWND>* all = nullptr;
};

BOOL CALLBACK find_own(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64];
    if (pid != s->pid || !GetClassNameW(hwnd, name, 64) || lstrcmpiW(name, s->klass) != 0)
        return TRUE;
    if (s->all) {
        s->all->push_back(hwnd);
        return TRUE;
    }
    s->found = hwnd;
    return FALSE;
}

std::wstring hex(const void* p) {
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(p)));
    return buf;
}

// The family name inside the font file that Windows draws with (its English name from
// the file's own name table): a substituted face is reported under the name asked for,
// the file tells the truth.
std::wstring file_family(HDC dc) {
    const DWORD tag = 'n' | ('a' << 8) | ('m' << 16) | (static_cast<DWORD>('e') << 24);
    const DWORD size = GetFontData(dc, tag, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 6) return L"?";
    std::vector<BYTE> t(size);
    if (GetFontData(dc, tag, 0, t.data(), size) != size) return L"?";
    auto u16 = [&](std::size_t at) -> unsigned {
        return at + 1 < t.size() ? static_cast<unsigned>(t[at] << 8 | t[at + 1]) : 0u;
    };
    const unsigned count = u16(2), strings = u16(4);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t r = 6 + 12 * static_cast<std::size_t>(i);
        // Windows platform, Unicode, US English, family name.
        if (u16(r) != 3 || u16(r + 2) != 1 || u16(r + 4) != 0x409 || u16(r + 6) != 1) continue;
        const std::size_t at = strings + u16(r + 10), length = u16(r + 8);
        std::wstring name;
        for (std::size_t k = 0; k + 1 < length; k += 2) name += static_cast<wchar_t>(u16(at + k));
        return name;
    }
    return L"?";
}

// "icon", width, height, then every pixel as RRGGBB, or ------ where the mask leaves it
// transparent.
std::wstring icon_line(HICON icon, HDC dc) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return L"icon\t0\t0\t\n";
    BITMAP bm{};
    GetObjectW(info.hbmMask, sizeof bm, &bm);
    const int w = bm.bmWidth;
    const int h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    auto read = [&](HBITMAP b) {
        std::vector<DWORD> px(static_cast<std::size_t>(w * h));
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        GetDIBits(dc, b, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS);
        return px;
    };
    const auto colour = read(info.hbmColor ? info.hbmColor : info.hbmMask);
    const auto mask = read(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    wchar_t head[64];
    std::swprintf(head, 64, L"icon\t%d\t%d\t", w, h);
    std::wstring line = head;
    for (std::size_t i = 0; i < colour.size(); ++i) {
        wchar_t px[8];
        if (mask[i] & 0xffffff)
            line += L"------";
        else {
            std::swprintf(px, 8, L"%06lX", static_cast<unsigned long>(colour[i] & 0xffffff));
            line += px;
        }
    }
    return line + L"\n";
}

// A picture box or an image keeps the piece it paints in window slot 0.
std::wstring piece_of(HWND c) {
    wchar_t klass[64] = {};
    GetClassNameW(c, klass, 64);
    if (lstrcmpiW(klass, L"VelmoraPictureBox") != 0 && lstrcmpiW(klass, L"VelmoraImage") != 0)
        return L"-";
    const auto* piece = reinterpret_cast<const velmora::win32::Piece*>(GetWindowLongPtrW(c, 0));
    if (!piece || !piece->bitmap) return L"-";
    wchar_t text[64];
    std::swprintf(text, 64, L"%ld,%ld,%ld,%ld", static_cast<long>(piece->part.left),
                  static_cast<long>(piece->part.top), static_cast<long>(piece->part.right),
                  static_cast<long>(piece->part.bottom));
    return text;
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI velmora_probe(void* out) {
    const DWORD pid = GetCurrentProcessId();
    Search form{pid, L"VelmoraForm"};
    EnumWindows(find_own, reinterpret_cast<LPARAM>(&form));
    if (!form.found) return 1;

    // Tooltip texts by the window they belong to.
    std::map<HWND, std::wstring> tips;
    std::vector<HWND> tooltip_windows;
    Search tooltips{pid, TOOLTIPS_CLASSW, nullptr, &tooltip_windows};
    EnumWindows(find_own, reinterpret_cast<LPARAM>(&tooltips));
    for (HWND tt : tooltip_windows) {
        const auto count = SendMessageW(tt, TTM_GETTOOLCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[1024] = {};
            TOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.lpszText = text;
            if (SendMessageW(tt, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(&tool)) &&
                (tool.uFlags & TTF_IDISHWND))
                tips[reinterpret_cast<HWND>(tool.uId)] = text;
        }
    }

    std::wstring report;
    HDC dc = GetDC(nullptr);
    for (HWND c = GetWindow(form.found, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        report += hex(c);
        auto font = reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0));
        LOGFONTW lf{};
        if (font && GetObjectW(font, sizeof lf, &lf) == sizeof lf) {
            HGDIOBJ old = SelectObject(dc, font);
            const std::wstring chosen = file_family(dc);
            SelectObject(dc, old);
            wchar_t line[256];
            std::swprintf(line, 256, L"\t%ls\t%d\t%ld\t%ls", lf.lfFaceName, lf.lfCharSet,
                          static_cast<long>(lf.lfHeight), chosen.c_str());
            report += line;
        } else {
            report += L"\t-\t-\t-\t-";
        }
        auto tip = tips.find(c);
        report += L"\t" + (tip == tips.end() ? std::wstring(L"-") : tip->second);
        report += L"\t" + piece_of(c) + L"\n";
    }
    report += icon_line(reinterpret_cast<HICON>(GetClassLongPtrW(form.found, GCLP_HICONSM)), dc);
    ReleaseDC(nullptr, dc);

    // The driver reserved 64 KiB: a character count, then the text.
    constexpr std::size_t capacity = (65536 - sizeof(DWORD)) / sizeof(wchar_t);
    if (report.size() > capacity) report.resize(capacity);
    auto* count = static_cast<DWORD*>(out);
    *count = static_cast<DWORD>(report.size());
    CopyMemory(count + 1, report.data(), report.size() * sizeof(wchar_t));
    return 0;
}
