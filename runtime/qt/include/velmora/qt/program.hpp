// The running program on Qt: the form's window, its runtime objects and the delivery of
// its events.
#pragma once

#include <memory>
#include <stdexcept>

#include "velmora/core/binding.hpp"
#include "velmora/core/dispatch.hpp"
#include "velmora/description/model.hpp"
#include "velmora/qt/form_window.hpp"
#include "velmora/runtime.hpp"

namespace velmora::qt {

// The program cannot start: a damaged description, a handler with nothing to bind to,
// a window that cannot be built.
using StartError = core::StartError;

class QtForm;

// Needs a QApplication. Reads and checks the description, binds the handlers and builds
// the window, not yet shown.
class Program {
public:
    Program(const rt::ProgramDescription& program, core::ErrorReporter& reporter,
            rt::Services& services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    FormWindow& window() { return *window_; }
    rt::Form& form();
    // Raises Load, then shows the window with the focus on the first tab stop.
    void LoadAndShow();

private:
    void Raise(std::size_t control, core::Event event);

    core::ReadyForm ready_;
    std::unique_ptr<FormWindow> window_;
    QtForm* form_ = nullptr;  // one reference, ours
    core::ErrorReporter& reporter_;
    rt::Services& services_;
};

// The runtime's own services on Qt and POSIX.
class QtServices final : public rt::Services {
public:
    rt::Status GetScreen(rt::Screen** screen) override;
    rt::Status StartProcess(const rt::Variant& command_line, std::int16_t window_style,
                            double* process_id) override;
    rt::Status End() override;
    std::string Describe(rt::Status status) override;
};

// Runs the program to its end and returns the process's exit status. Needs no
// QApplication; makes its own.
int RunProgram(const rt::ProgramDescription& program);

// For the start-up benchmark only: called once, right after the window's first paint.
void SetFirstPaintHook(void (*hook)());

}  // namespace velmora::qt
