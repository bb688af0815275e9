// The runtime services that are not methods of the form: the screen, the process
// start, the end, and the system's text for a status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <velmora/runtime.hpp>

namespace velmora::win32 {

class Win32Services final : public rt::Services {
public:
    rt::Status GetScreen(rt::Screen** screen) override;
    rt::Status StartProcess(const rt::Variant& command_line, std::int16_t window_style,
                            double* process_id) override;
    rt::Status End() override;
    std::string Describe(rt::Status status) override;
};

// Where a program named on a command line is looked for, in order: our own folder, the
// system folder, the Windows folder, then the PATH entries as they stand.
std::vector<std::wstring> program_folders();

// The file that starting `name` runs: an absolute name as it is; otherwise the first
// `folder\name` that exists, skipping every folder that is not absolute (that would be
// the current folder, which is never searched). A name without an extension gets
// ".exe", as Windows gives it. Empty when there is none.
std::wstring find_program(std::wstring_view name, const std::vector<std::wstring>& folders);

// The system's text for a message that has inserts ("%1") with each insert filled.
std::wstring fill_inserts(std::wstring_view text);

// The screen's logical resolution in dots per inch (1440 twips to the inch).
int screen_dpi_x();
int screen_dpi_y();

}  // namespace velmora::win32
