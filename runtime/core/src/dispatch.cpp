// Running a handler and the handling of what it did not trap.
#include <cstdio>
#include <new>

#include "velmora/core/dispatch.hpp"

namespace velmora::core {
namespace {

// E_OUTOFMEMORY and E_FAIL, as Windows numbers them.
constexpr rt::Status kOutOfMemory = static_cast<rt::Status>(0x8007000Eu);
// This status is returned for any exception that is neither a CallError nor bad_alloc.
constexpr rt::Status kFail = static_cast<rt::Status>(0x80004005u);

}  // namespace

// Rethrows the exception to tell its kind, and the more specific cases come first so that a
// CallError keeps its object, operation and described status. For example, bad_alloc in
// Command1_Click gives "Command1_Click failed: out of memory".
std::string UntrappedMessage(std::string_view handler, std::exception_ptr error,
                             rt::Services& services) {
    std::string head = std::string(handler) + " failed: ";
    try {
        std::rethrow_exception(error);
    } catch (const rt::CallError& e) {
        return head + e.object() + "." + e.operation() + ": " + services.Describe(e.status()) +
               " (status " + rt::HexStatus(e.status()) + ")";
    } catch (const rt::FloatingPointError& e) {
        return head + e.what();
    } catch (const std::bad_alloc&) {
        return head + "out of memory";
    } catch (const std::exception& e) {
        return head + e.what();
    } catch (...) {
        return head + "an unknown error";
    }
}

// Returns the handler's own status when it returns normally. Any exception becomes a status and
// one report instead, since nothing may leave this noexcept function.
rt::Status Dispatch(const BoundHandler& bound, rt::Form* form, rt::Services& services,
                    ErrorReporter& reporter) noexcept {
    try {
        return bound.handler(form);
    } catch (...) {
        auto error = std::current_exception();
        rt::Status status = kFail;
        // This rethrow only picks the status; for an unrecognised exception, kFail stays.
        try {
            std::rethrow_exception(error);
        } catch (const rt::CallError& e) {
            status = e.status();
        } catch (const std::bad_alloc&) {
            status = kOutOfMemory;
        } catch (...) {}
        // Building or sending the report can itself throw, and an escaping exception would end the
        // program here because the function is noexcept.
        try {
            reporter.ReportUntrapped(UntrappedMessage(bound.name, error, services));
        } catch (...) {
            // Nothing more can be told; the program goes on.
        }
        return status;
    }
}

}  // namespace velmora::core
