// A recording stand-in for the Windows shell, placed beside the program under test as
// Explorer.exe: it writes how it was started (command line, start-up flags and show
// style) to one file in the folder named by VELMORA_EXPLORER_LOG, and ends.
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    wchar_t dir[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"VELMORA_EXPLORER_LOG", dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 3;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    char head[64];
    std::snprintf(head, sizeof head,
                  "flags=%lu\nshow=%u\ncommand=", static_cast<unsigned long>(startup.dwFlags),
                  static_cast<unsigned>(startup.wShowWindow));
    const std::string record = head + utf8(GetCommandLineW());

    // Written under a temporary name and then renamed, so a reader never sees half.
    const std::wstring base = std::wstring(dir) + L"\\" + std::to_wstring(GetCurrentProcessId());
    const std::wstring part = base + L".part";
    HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(f, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(f);
    if (!ok || written != record.size()) return 5;
    return MoveFileW(part.c_str(), (base + L".txt").c_str()) ? 0 : 6;
}
