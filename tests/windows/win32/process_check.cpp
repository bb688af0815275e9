// Checks the Windows program start from inside, under Wine: the program search (our own
// folder, the system's, the Windows folder, absolute PATH entries, never the current
// folder), the system's text for a failed start, and the services' refusal of a null
// pointer. Prints "ok - ..." or "FAIL - ..." per check; the exit status counts failures.
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "services.hpp"

namespace {

// Incremented by every failing check() across all three groups; main returns it, so a run with no
// failures exits 0.
int failures = 0;

// The first call's count includes the terminating null, so the string gets n - 1 bytes and the
// second call's null lands on the string's own terminator; an empty or unconvertible input gives
// an empty string.
std::string utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

// The detail is converted to UTF-8 and follows a colon only when it is non-empty.
void check(bool ok, const std::string& what, const std::wstring& detail = {}) {
    std::printf("%s - %s%s%s\n", ok ? "ok" : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
                utf8(detail).c_str());
    if (!ok) ++failures;
}

// CREATE_NEW fails on a name that already exists and leaves that file untouched; any failure to
// create is ignored here.
void touch(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

// Builds a throwaway tree in the temporary folder, named by process id so runs do not collide. It
// then checks find_program against a hand-made folder list and program_folders against a hand-made
// PATH, and removes the tree.
void search() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root =
        std::wstring(temp) + L"velmora-search-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring own = root + L"\\own", sys = root + L"\\sys", win = root + L"\\win",
                       p1 = root + L"\\p1", here = root + L"\\here";
    // Folder.exe is made as a directory inside p1, so the "Folder" case meets a name that exists
    // but is not a file.
    for (const std::wstring& d : {root, own, sys, win, p1, here, p1 + L"\\Folder.exe"})
        CreateDirectoryW(d.c_str(), nullptr);
    for (const std::wstring& f :
         {own + L"\\Both.exe", sys + L"\\Both.exe", sys + L"\\InSys.exe", win + L"\\InSys.exe",
          win + L"\\InWin.exe", p1 + L"\\InWin.exe", p1 + L"\\OnPath.exe", p1 + L"\\Tool.com",
          p1 + L"\\Bare", here + L"\\Here.exe", root + L"\\Here.exe"})
        touch(f);
    // The current folder has its own Here.exe, and so does "here" below it: relative and
    // empty entries would find them.
    SetCurrentDirectoryW(root.c_str());
    // The order matches what program_folders yields: own, system, Windows, then PATH entries. The
    // empty, dot and two "here" entries are relative, and with root current each would reach a
    // Here.exe, so the "Here" case passes only if they are skipped.
    const std::vector<std::wstring> folders = {own, sys, win, L"", L".", L"here", L"here\\", p1};
    // An empty found means no match is expected. A name in two folders resolves to the earlier one
    // (Both to own, InSys to sys, InWin to win), and a name without an extension is tried with
    // .exe only, so Tool and Bare find nothing though Tool.com and Bare exist. An absolute path is
    // searched as it stands.
    const struct {
        std::wstring name, found;
    } cases[] = {
        {L"Both", own + L"\\Both.exe"},
        {L"InSys", sys + L"\\InSys.exe"},
        {L"InWin", win + L"\\InWin.exe"},
        {L"OnPath", p1 + L"\\OnPath.exe"},
        {L"OnPath.exe", p1 + L"\\OnPath.exe"},
        {L"Tool.com", p1 + L"\\Tool.com"},
        {L"Tool", L""},    // Tool.exe: there is none
        {L"Bare", L""},    // Bare.exe: there is none
        {L"Folder", L""},  // a folder is not a program
        {L"Here", L""},    // only in the current folder and below it
        {L".\\Here.exe", L""},
        {L"", L""},
        {p1 + L"\\OnPath", p1 + L"\\OnPath.exe"},
        {p1 + L"\\Missing.exe", L""},
    };
    for (const auto& c : cases) {
        const std::wstring found = velmora::win32::find_program(c.name, folders);
        check(found == c.found, "search for \"" + utf8(c.name) + "\"",
              found.empty() ? L"none" : found);
    }

    // The PATH has a quoted absolute entry, a relative one, an empty one between two semicolons,
    // and sys. The expected list has the quotes stripped but the relative and empty entries kept
    // in place, leaving their rejection to find_program.
    SetEnvironmentVariableW(L"PATH", (L"\"" + p1 + L"\";here;;" + sys).c_str());
    const std::vector<std::wstring> all = velmora::win32::program_folders();
    wchar_t exe[MAX_PATH], system[MAX_PATH], windows[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring self(exe);
    // The program's own folder is its module path cut at the last backslash.
    const std::vector<std::wstring> expected = {
        self.substr(0, self.find_last_of(L'\\')), system, windows, p1, L"here", L"", sys};
    std::wstring listed;
    for (const auto& f : all) listed += L"[" + f + L"]";
    check(all == expected, "the folders: own, system, Windows, then PATH as it stands", listed);

    // Leaves root before deleting it, since Windows will not remove a folder that is a process's
    // current directory.
    SetCurrentDirectoryW(temp);
    for (const std::wstring& f :
         {own + L"\\Both.exe", sys + L"\\Both.exe", sys + L"\\InSys.exe", win + L"\\InSys.exe",
          win + L"\\InWin.exe", p1 + L"\\InWin.exe", p1 + L"\\OnPath.exe", p1 + L"\\Tool.com",
          p1 + L"\\Bare", here + L"\\Here.exe", root + L"\\Here.exe"})
        DeleteFileW(f.c_str());
    // Children go before parents and root goes last, because RemoveDirectoryW only removes empty
    // folders; Folder.exe sits inside p1, so it goes first.
    for (const std::wstring& d : {p1 + L"\\Folder.exe", own, sys, win, p1, here, root})
        RemoveDirectoryW(d.c_str());
}

void messages() {
    velmora::win32::Win32Services services;
    for (const DWORD code :
         {DWORD{ERROR_BAD_EXE_FORMAT}, DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}}) {
        // Each Win32 code is wrapped as an HRESULT before being described.
        const std::string text = services.Describe(HRESULT_FROM_WIN32(code));
        check(!text.empty() && text.find('%') == std::string::npos,
              "the text for error " + std::to_string(code) + " has no unfilled insert",
              std::wstring(text.begin(), text.end()));
    }
    // The cases expect %1, %1!s! and %12 each to become "the program", and a % not followed by a
    // digit, as in 100%, to stay as it is.
    const struct {
        std::wstring in, out;
    } fills[] = {
        {L"Bad EXE format for %1.", L"Bad EXE format for the program."},
        {L"%1 is not a valid Win32 application.", L"The program is not a valid Win32 application."},
        {L"%1!s! and %12 at 100%", L"The program and the program at 100%"},
    };
    for (const auto& f : fills) {
        const std::wstring got = velmora::win32::fill_inserts(f.in);
        check(got == f.out, "inserts filled in \"" + utf8(f.in) + "\"", got);
    }
}

// The command line is a real string Variant, so only the null output pointer is left to be refused
// with E_POINTER.
void null_pointers() {
    velmora::win32::Win32Services services;
    const velmora::rt::Variant line =
        velmora::rt::Variant::FromBStr(velmora::rt::BStr::Alloc(u"Explorer /s , x"));
    check(services.GetScreen(nullptr) == E_POINTER, "GetScreen refuses a null pointer");
    check(services.StartProcess(line, 1, nullptr) == E_POINTER,
          "StartProcess refuses a null pointer");
}

}  // namespace

int main() {
    search();
    messages();
    null_pointers();
    return failures;
}
