// The Win32 test driver's support: reporting, windows and their texts, the recording
// Explorer's files, the probe run inside the program, and pixels.
#include "driver_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <psapi.h>
#include <initguid.h>
#include <wincodec.h>

namespace driver {

int failure_count = 0;
int failures() { return failure_count; }

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

bool check(bool ok, const std::string& what) {
    std::printf("%s - %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failure_count;
    return ok;
}

[[noreturn]] void abort_run(const std::string& why) {
    check(false, why);
    std::printf("# stopped: the remaining checks need what failed above\n");
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(failure_count));
}

// A bounded wait for something to become true; never a measure of speed.
bool wait_for(const std::function<bool()>& done, DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > until) return false;
        Sleep(20);
    }
    return true;
}

// ------------------------------------------------------------------ windows
std::wstring class_of(HWND hwnd) {
    wchar_t name[128] = {};
    GetClassNameW(hwnd, name, 128);
    return name;
}

std::wstring text_of(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

namespace {

struct WindowSearch {
    DWORD pid;
    const wchar_t* klass;
    std::vector<HWND> found;
};

BOOL CALLBACK collect_window(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->pid && lstrcmpiW(class_of(hwnd).c_str(), search->klass) == 0)
        search->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

std::vector<HWND> windows_of(DWORD pid, const wchar_t* klass) {
    WindowSearch search{pid, klass, {}};
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// ------------------------------------------------------------------ the explorer records
std::set<std::wstring> record_files(const std::wstring& log) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((log + L"\\*.txt").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(found.cFileName);
    while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

Record read_record(const std::wstring& path) {
    Record r;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return r;
    std::string data(4096, '\0');
    DWORD got = 0;
    ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(f);
    data.resize(got);
    unsigned long flags = 0;
    std::sscanf(data.c_str(), "flags=%lu\nshow=%u", &flags, &r.show);
    r.flags = static_cast<DWORD>(flags);
    const auto at = data.find("command=");
    if (at != std::string::npos) r.command = wide(data.substr(at + 8));
    return r;
}

// Waits for `count` records beyond `seen` and returns them; `seen` takes them in.
std::vector<Record> new_records(const std::wstring& log, std::set<std::wstring>& seen,
                                std::size_t count) {
    std::vector<std::wstring> fresh;
    wait_for([&] {
        fresh.clear();
        for (const auto& n : record_files(log))
            if (!seen.count(n)) fresh.push_back(n);
        return fresh.size() >= count;
    });
    std::vector<Record> out;
    for (const auto& n : fresh) {
        seen.insert(n);
        out.push_back(read_record(log + L"\\" + n));
    }
    return out;
}

// ------------------------------------------------------------------ inside the program
// Fonts and tooltips are only readable inside the program's process: the probe DLL is
// loaded there and run on a thread of its own.
std::vector<std::vector<std::wstring>> probe(HANDLE process) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dll(self);
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"velmora-probe.dll";

    const SIZE_T path_bytes = (dll.size() + 1) * sizeof(wchar_t);
    void* remote_path =
        VirtualAllocEx(process, nullptr, path_bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    void* remote_out =
        VirtualAllocEx(process, nullptr, 65536, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote_path || !remote_out ||
        !WriteProcessMemory(process, remote_path, dll.c_str(), path_bytes, nullptr))
        abort_run("reserve memory in the program for the probe");

    auto run_remote = [&](void* fn, void* arg) -> DWORD {
        HANDLE t = CreateRemoteThread(
            process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(fn), arg, 0, nullptr);
        if (!t) return 0xffffffff;
        WaitForSingleObject(t, 20000);
        DWORD code = 0xffffffff;
        GetExitCodeThread(t, &code);
        CloseHandle(t);
        return code;
    };
    // kernel32 lies at one address in every process of a session.
    void* load_library =
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW"));
    run_remote(load_library, remote_path);

    HMODULE local = LoadLibraryW(dll.c_str());
    auto* local_fn =
        local ? reinterpret_cast<BYTE*>(GetProcAddress(local, "velmora_probe")) : nullptr;
    if (!local_fn) abort_run("load velmora-probe.dll in the driver");
    BYTE* remote_base = nullptr;
    HMODULE modules[512];
    DWORD needed = 0;
    if (K32EnumProcessModules(process, modules, sizeof modules, &needed)) {
        for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
            wchar_t name[MAX_PATH] = {};
            K32GetModuleBaseNameW(process, modules[i], name, MAX_PATH);
            if (lstrcmpiW(name, L"velmora-probe.dll") == 0)
                remote_base = reinterpret_cast<BYTE*>(modules[i]);
        }
    }
    if (!remote_base) abort_run("load velmora-probe.dll into the program");
    void* remote_fn = remote_base + (local_fn - reinterpret_cast<BYTE*>(local));
    if (run_remote(remote_fn, remote_out) != 0) abort_run("run the probe inside the program");

    std::vector<char> buffer(65536);
    if (!ReadProcessMemory(process, remote_out, buffer.data(), buffer.size(), nullptr))
        abort_run("read the probe's report");
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    std::wstring text(std::min<std::size_t>(count, (buffer.size() - 4) / 2), L'\0');
    std::memcpy(text.data(), buffer.data() + 4, text.size() * sizeof(wchar_t));
    VirtualFreeEx(process, remote_path, 0, MEM_RELEASE);
    VirtualFreeEx(process, remote_out, 0, MEM_RELEASE);

    std::vector<std::vector<std::wstring>> rows;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t end = text.find(L'\n', line_start);
        if (end == std::wstring::npos) end = text.size();
        std::vector<std::wstring> fields;
        std::size_t f = line_start;
        while (true) {
            std::size_t tab = text.find(L'\t', f);
            if (tab == std::wstring::npos || tab > end) tab = end;
            fields.push_back(text.substr(f, tab - f));
            if (tab == end) break;
            f = tab + 1;
        }
        rows.push_back(fields);
        line_start = end + 1;
    }
    return rows;
}

// ------------------------------------------------------------------ pixels
// What the screen shows in a rectangle (screen coordinates).
Pixels grab(const RECT& r) {
    Pixels p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    p.bgra.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, p.width, -p.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, p.width, p.height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    std::memcpy(p.bgra.data(), bits, p.bgra.size() * 4);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    for (auto& v : p.bgra) v &= 0x00ffffff;
    return p;
}

// The first frame of a picture file, decoded by Windows (premultiplied BGRA).
Pixels decode(const std::wstring& path) {
    Pixels p;
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA,
                                        WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom));
    UINT w = 0, h = 0;
    if (ok) ok = SUCCEEDED(frame->GetSize(&w, &h));
    if (ok) {
        p.width = static_cast<int>(w);
        p.height = static_cast<int>(h);
        p.bgra.resize(static_cast<std::size_t>(w) * h);
        ok = SUCCEEDED(converter->CopyPixels(nullptr, w * 4, w * h * 4,
                                             reinterpret_cast<BYTE*>(p.bgra.data())));
    }
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (factory) factory->Release();
    if (!ok) abort_run("decode " + utf8(path) + " for the pixel checks");
    return p;
}

std::uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

// ------------------------------------------------------------------ input
// A click that returns once the handler has: the start it made is then on record.
void click(HWND button) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, 30000, &result))
        abort_run("the program answers a click within 30 s");
}

void press_key(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

}  // namespace driver
