// The Win32 test driver's support code: how checks are reported, finding the program's
// windows, the recording Explorer's files, the probe run inside the program, pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <windows.h>

namespace driver {

// ------------------------------------------------------------------ reporting
// Each check prints "ok - ..." or "FAIL - ..."; the driver's exit status counts the
// failures.
int failures();
std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);
bool check(bool ok, const std::string& what);

template <class T>
bool check_eq(const T& got, const T& want, const std::string& what) {
    if constexpr (std::is_same_v<T, std::wstring>) {
        return check(got == want,
                     what + ": got \"" + utf8(got) + "\", want \"" + utf8(want) + "\"");
    } else if constexpr (std::is_same_v<T, std::string>) {
        return check(got == want, what + ": got " + got + ", want " + want);
    } else {
        return check(got == want,
                     what + ": got " + std::to_string(got) + ", want " + std::to_string(want));
    }
}

// A failed check that leaves the rest nothing to check: reports it and ends the run.
[[noreturn]] void abort_run(const std::string& why);

// A bounded wait for something to become true; never a measure of speed.
bool wait_for(const std::function<bool()>& done, DWORD ms = 20000);

// ------------------------------------------------------------------ windows
std::wstring class_of(HWND hwnd);
std::wstring text_of(HWND hwnd);
// Top-level windows of a process with a class, visible or not.
std::vector<HWND> windows_of(DWORD pid, const wchar_t* klass);

// ------------------------------------------------------------------ the explorer records
// What the recording Explorer.exe wrote for one start.
struct Record {
    DWORD flags = 0;
    unsigned show = 0;
    std::wstring command;
};
std::set<std::wstring> record_files(const std::wstring& log);
Record read_record(const std::wstring& path);
// Waits for `count` records beyond `seen` and returns them; `seen` takes them in.
std::vector<Record> new_records(const std::wstring& log, std::set<std::wstring>& seen,
                                std::size_t count);

// ------------------------------------------------------------------ inside the program
// Loads velmora-probe.dll (beside the driver) into the process and runs it there; its
// report, one row of tab-separated fields a line (see probe.cpp).
std::vector<std::vector<std::wstring>> probe(HANDLE process);

// ------------------------------------------------------------------ pixels
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> bgra;  // 0xAARRGGBB
    std::uint32_t at(int x, int y) const {
        return bgra[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
};
// What the screen shows in a rectangle (screen coordinates).
Pixels grab(const RECT& r);
// The first frame of a picture file, decoded by Windows (premultiplied BGRA).
Pixels decode(const std::wstring& path);
std::uint32_t rgb(COLORREF c);
std::string hex(std::uint32_t v);

// ------------------------------------------------------------------ input
// A click that returns once the handler has: the start it made is then on record.
void click(HWND button);
void press_key(HWND target, WPARAM key);

}  // namespace driver
