// Start-up to first paint of two programs, measured side by side: the rounds alternate
// which program goes first, and each start is timed from CreateProcess until the
// program's window is visible and fully painted (no update region left in it or in any
// of its controls), polled every 4 milliseconds (closer polling loads the Wine server that the
// program needs). Each program is then closed.
//
//   velmora-startup-bench <rounds> <program A> <program B>
//
// Prints one line per program: name, median, mean, min and max in milliseconds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace {

struct Found {
    DWORD pid;
    HWND hwnd;
};

BOOL CALLBACK find_visible(HWND hwnd, LPARAM lp) {
    auto* f = reinterpret_cast<Found*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == f->pid && IsWindowVisible(hwnd) && !GetWindow(hwnd, GW_OWNER)) {
        f->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK any_unpainted(HWND hwnd, LPARAM lp) {
    if (GetUpdateRect(hwnd, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(lp) = true;
        return FALSE;
    }
    return TRUE;
}

bool painted(HWND hwnd) {
    if (GetUpdateRect(hwnd, nullptr, FALSE)) return false;
    bool unpainted = false;
    EnumChildWindows(hwnd, any_unpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

double now_ms() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

// One start; a negative result when the program showed nothing within a minute.
double start_once(const std::wstring& exe) {
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const double t0 = now_ms();
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        return -1;
    Found f{pi.dwProcessId, nullptr};
    double t1 = -1;
    const double give_up = t0 + 60000;
    while (now_ms() < give_up) {
        if (!f.hwnd) EnumWindows(find_visible, reinterpret_cast<LPARAM>(&f));
        if (f.hwnd && painted(f.hwnd)) {
            t1 = now_ms();
            break;
        }
        Sleep(4);
    }
    if (f.hwnd) PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return t1 < 0 ? -1 : t1 - t0;
}

void report(const wchar_t* exe, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    const std::size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::wstring name(exe);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    std::printf("%ls\tmedian %.1f ms\tmean %.1f ms\tmin %.1f ms\tmax %.1f ms\n", name.c_str(),
                median, sum / static_cast<double>(n), ms.front(), ms.back());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmora-startup-bench <rounds> <program A> <program B>\n");
        return 2;
    }
    const int rounds = _wtoi(argv[1]);
    const std::wstring exe[2] = {argv[2], argv[3]};
    // One start of each first, unmeasured: the first start of a file pays for the cache.
    start_once(exe[0]);
    start_once(exe[1]);
    std::vector<double> ms[2];
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 2; ++k) {
            const int which = (r + k) % 2;
            const double t = start_once(exe[which]);
            if (t < 0) {
                std::fprintf(stderr, "%ls showed no painted window\n", exe[which].c_str());
                return 1;
            }
            ms[which].push_back(t);
        }
    report(argv[2], ms[0]);
    report(argv[3], ms[1]);
    return 0;
}
