#include "services.hpp"

#include <string>
#include <windows.h>

#include "text.hpp"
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

std::wstring system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out;
    if (n && text) out.assign(text, n);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' '))
        out.pop_back();
    return out;
}

}  // namespace

int screen_dpi_x() { return logical_dpi(LOGPIXELSX); }
int screen_dpi_y() { return logical_dpi(LOGPIXELSY); }

rt::Status Win32Services::GetScreen(rt::Screen** screen) {
    if (!screen) return E_POINTER;
    screen_object().AddRef();
    *screen = &screen_object();
    return rt::kOk;
}

rt::Status Win32Services::StartProcess(const rt::Variant& command_line,
                                       std::int16_t window_style, double* process_id) {
    if (command_line.vt() != rt::VT_BSTR) return DISP_E_TYPEMISMATCH;
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::wstring writable = wide(command_line.bstr().view());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(window_style);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (process_id) *process_id = static_cast<double>(started.dwProcessId);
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
    if (text.empty() && rt::IsSystemError(status)) text = system_message(rt::SystemErrorCode(status));
    return desc::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()),
                                                 text.size()));
}

}  // namespace velmora::win32
