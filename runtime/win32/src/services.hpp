// The runtime services that are not methods of the form: the screen, the process
// start, the end, and the system's text for a status.
#pragma once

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

// The screen's logical resolution in dots per inch (1440 twips to the inch).
int screen_dpi_x();
int screen_dpi_y();

}  // namespace velmora::win32
