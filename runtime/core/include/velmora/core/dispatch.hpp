// Running a handler: what it did not trap becomes a message to the user, and the
// program goes on.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "velmora/core/binding.hpp"
#include "velmora/runtime.hpp"

namespace velmora::core {

inline constexpr std::string_view kMessageTitle = "Velmora";

class ErrorReporter {
public:
    // `message` is UTF-8, names the handler, what failed and the system's reason.
    virtual void ReportUntrapped(std::string_view message) = 0;

protected:
    ~ErrorReporter() = default;
};

// The message for an error that left the handler `handler`.
std::string UntrappedMessage(std::string_view handler, std::exception_ptr error,
                             rt::Services& services);

// Calls the handler with the form; an error that leaves it goes to `reporter`.
// Returns the handler's status, or the failed status of what it raised.
rt::Status Dispatch(const BoundHandler& bound, rt::Form* form, rt::Services& services,
                    ErrorReporter& reporter) noexcept;

}  // namespace velmora::core
