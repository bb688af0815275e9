// The Win32 runtime's start: the program's form from its window description, its load event, the
// window shown, and the message loop until the program ends.
#include <exception>
#include <optional>
#include <string>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "form.hpp"
#include "services.hpp"
#include "text.hpp"
#include "velmora/core/binding.hpp"
#include "velmora/core/dispatch.hpp"

namespace velmora::rt {
namespace {

// A fault that leaves no program to run: told to the user, then the end.
[[noreturn]] void stop(const std::string& message) {
    // A window destroyed on the way here has posted its quit; left queued, it would
    // close the message box before anyone could read it.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    const std::wstring title = win32::from_utf8(core::kMessageTitle);
    MessageBoxW(nullptr, win32::from_utf8(message).c_str(), title.c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    ExitProcess(1);
}

}  // namespace

void Run(const ProgramDescription& program) {
    const FormDescription& form = program.form;
    // One GUI thread; the imaging component is created on it.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
        stop("COM could not be started on this system.");
    INITCOMMONCONTROLSEX common{sizeof common, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&common);

    win32::Win32Services services;
    ScopedServices installed(services);

    std::optional<core::ReadyForm> ready;
    try {
        ready.emplace(core::ReadAndBind(form));
    } catch (const core::StartError& e) {
        stop(e.what());
    }
    std::optional<win32::FormWindow> window;
    try {
        window.emplace(ready->description, std::move(ready->bound), services);
    } catch (const std::exception& e) {
        stop(std::string(form.name) + " cannot be created: " + e.what());
    }

    window->RaiseLoad();
    window->Show();

    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (IsDialogMessageW(window->hwnd(), &msg)) continue;  // Tab, Shift+Tab, arrows
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ExitProcess(got < 0 ? 1 : static_cast<UINT>(msg.wParam));
}

}  // namespace velmora::rt
