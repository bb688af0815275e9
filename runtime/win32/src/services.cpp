// The Win32 runtime services: the screen object, the process start with our own
// program search, the end, and the system's text for a status.
#include "services.hpp"

#include <cwctype>
#include <string>
#include <windows.h>

#include "text.hpp"
#include "velmora/core/cmdline.hpp"
#include "velmora/description/encoding.hpp"

namespace velmora::win32 {
namespace {

int logical_dpi(int axis) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, axis) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// The screen is one object for the whole run; its count only tells whether every
// reference taken was given back.
class ScreenObject final : public rt::Screen {
public:
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override { return --refs_; }
    std::string_view TypeName() const override { return "Screen"; }
    rt::Status get_Width(float* twips) override {
        if (!twips) return E_POINTER;
        *twips = static_cast<float>(GetSystemMetrics(SM_CXSCREEN) * 1440.0 / screen_dpi_x());
        return rt::kOk;
    }
    rt::Status get_Height(float* twips) override {
        if (!twips) return E_POINTER;
        *twips = static_cast<float>(GetSystemMetrics(SM_CYSCREEN) * 1440.0 / screen_dpi_y());
        return rt::kOk;
    }

private:
    std::uint32_t refs_ = 1;
};

ScreenObject& screen_object() {
    static ScreenObject screen;
    return screen;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:\..." or "\\server\...": a name that does not depend on the current folder.
bool is_absolute(std::wstring_view path) {
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && is_separator(path[2]))
        return true;
    return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder from a system call that fills a buffer and answers with the length it needs.
template <class Call>
std::wstring folder_from(Call call) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = call(buf.data(), static_cast<UINT>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return buf.substr(0, n);
        buf.resize(n + 1);
    }
}

std::wstring own_folder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            const std::size_t slash = buf.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : buf.substr(0, slash);
        }
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

std::wstring system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out;
    if (n && text) out.assign(text, n);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' '))
        out.pop_back();
    return out;
}

}  // namespace

std::vector<std::wstring> program_folders() {
    std::vector<std::wstring> folders = {
        own_folder(),
        folder_from([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); }),
        folder_from([](wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); }),
    };
    const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(n, L'\0');
    if (n && GetEnvironmentVariableW(L"PATH", path.data(), n) == n - 1) {
        path.resize(n - 1);
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = path.find(L';', start);
            std::wstring entry = path.substr(start, end - start);
            if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
                entry = entry.substr(1, entry.size() - 2);
            folders.push_back(std::move(entry));
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
    }
    return folders;
}

std::wstring find_program(std::wstring_view name, const std::vector<std::wstring>& folders) {
    if (name.empty()) return {};
    std::wstring file(name);
    const std::size_t last = file.find_last_of(L"\\/");
    if (file.find(L'.', last == std::wstring::npos ? 0 : last + 1) == std::wstring::npos)
        file += L".exe";
    if (is_absolute(file)) return is_file(file) ? file : std::wstring();
    for (const std::wstring& folder : folders) {
        if (!is_absolute(folder)) continue;
        std::wstring candidate = folder;
        if (!is_separator(candidate.back())) candidate += L'\\';
        candidate += file;
        if (is_file(candidate)) return candidate;
    }
    return {};
}

std::wstring fill_inserts(std::wstring_view text) {
    // Left unfilled, "%1" would reach the user as it stands. The status alone does not
    // say what the insert was, so it is named for what it always is where a start fails.
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
            i += 1;
            while (i + 1 < text.size() && text[i + 1] >= L'0' && text[i + 1] <= L'9') ++i;
            if (i + 1 < text.size() && text[i + 1] == L'!') {  // a format: %1!s!
                const std::size_t close = text.find(L'!', i + 2);
                if (close != std::wstring_view::npos) i = close;
            }
            out += out.empty() ? L"The program" : L"the program";
        } else {
            out += text[i];
        }
    }
    return out;
}

int screen_dpi_x() { return logical_dpi(LOGPIXELSX); }
int screen_dpi_y() { return logical_dpi(LOGPIXELSY); }

rt::Status Win32Services::GetScreen(rt::Screen** screen) {
    if (!screen) return E_POINTER;
    screen_object().AddRef();
    *screen = &screen_object();
    return rt::kOk;
}

rt::Status Win32Services::StartProcess(const rt::Variant& command_line, std::int16_t window_style,
                                       double* process_id) {
    if (!process_id) return E_POINTER;
    if (command_line.vt() != rt::VT_BSTR) return DISP_E_TYPEMISMATCH;
    // Left to itself, CreateProcessW would look in the current folder before the
    // system's: we find the program, and hand the command line over as it is.
    const std::vector<std::u16string> words = core::SplitCommandLine(command_line.bstr().view());
    const std::wstring program =
        words.empty() ? std::wstring() : find_program(wide(words.front()), program_folders());
    if (program.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::wstring writable = wide(command_line.bstr().view());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(window_style);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started))
        return HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    *process_id = static_cast<double>(started.dwProcessId);
    return rt::kOk;
}

rt::Status Win32Services::End() {
    // At once: no further message, no clean-up of ours; Windows takes the window away.
    ExitProcess(0);
}

std::string Win32Services::Describe(rt::Status status) {
    const auto code = static_cast<DWORD>(status);
    std::wstring text = system_message(code);
    // Not every system knows the HRESULT form of a Windows error; its code it knows.
    if (text.empty() && rt::IsSystemError(status))
        text = system_message(rt::SystemErrorCode(status));
    text = fill_inserts(text);
    return desc::utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace velmora::win32
