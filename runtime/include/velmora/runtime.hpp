// What the handlers of a form see of the GUI runtime. Nothing here knows which
// platform it runs on; each backend implements the abstract classes.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::rt {

// 32-bit result of every runtime call; the sign bit marks a failure.
using Status = std::int32_t;
constexpr bool failed(Status s) { return s < 0; }
inline constexpr Status kOk = 0;

// ---------------------------------------------------------------- strings
// An owning UTF-16 string, the runtime's counterpart of an automation string.
class BStr {
public:
    BStr() = default;
    explicit BStr(std::u16string_view text) : text_(text), null_(false) {}
    bool empty() const { return null_; }  // no string allocated yet
    std::u16string_view view() const { return text_; }
    void clear() { text_.clear(); null_ = true; }

private:
    std::u16string text_;
    bool null_ = true;
};

enum VarType : std::uint16_t { VT_EMPTY = 0, VT_BSTR = 8 };

// The one variant kind the program uses: empty, or holding an owned string.
struct Variant {
    VarType vt = VT_EMPTY;
    BStr bstr;
    void clear() { vt = VT_EMPTY; bstr.clear(); }
};

// ---------------------------------------------------------------- objects
class Object {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual std::string_view TypeName() const = 0;  // for error messages

protected:
    ~Object() = default;  // lifetime goes by the reference count, never by delete
};

class Screen : public Object {
public:
    virtual Status get_Width(float* twips) = 0;
    virtual Status get_Height(float* twips) = 0;

protected:
    ~Screen() = default;
};

// A form as its handlers see it: outer size and position in twips.
class Form : public Object {
public:
    virtual Status get_Width(float* twips) = 0;
    virtual Status get_Height(float* twips) = 0;
    // Sets the edges given and keeps those that are not.
    virtual Status Move(float left, std::optional<std::int32_t> top,
                        std::optional<float> width, std::optional<float> height) = 0;

protected:
    ~Form() = default;
};

// Window styles for a started program's main window.
inline constexpr std::int16_t kShowMinimized = 2;  // SW_SHOWMINIMIZED

// The services that are not methods of an object.
class Services {
public:
    // A new reference to the screen object.
    virtual Status GetScreen(Screen** screen) = 0;
    // Starts a command line without waiting; the caller keeps ownership of it.
    virtual Status StartProcess(const Variant& command_line, std::int16_t window_style,
                                double* process_id) = 0;
    // Ends the program at once.
    virtual Status End() = 0;
    // The system's text for a failed status (for the untrapped-error message).
    virtual std::string Describe(Status status) = 0;

protected:
    ~Services() = default;
};

// The services of the running program, installed by the backend (or by a test).
Services& services();
class ScopedServices {
public:
    explicit ScopedServices(Services& s);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services* previous_;
};

// ---------------------------------------------------------------- errors
// A runtime call that returned a failed status.
class CallError : public std::exception {
public:
    CallError(Status status, std::string object, std::string operation);
    Status status() const { return status_; }
    const std::string& object() const { return object_; }
    const std::string& operation() const { return operation_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Status status_;
    std::string object_;
    std::string operation_;
    std::string what_;
};

// Invalid operation, division by zero or overflow in a handler's arithmetic.
class FloatingPointError : public std::exception {
public:
    const char* what() const noexcept override { return "floating-point error"; }
};

[[noreturn]] void RaiseCallError(Status status, const Object* object, std::string_view operation);
[[noreturn]] void RaiseFloatingPointError();

// To the nearest integer, an exact half to the even neighbour.
std::int32_t ToInt32(double value);

// ---------------------------------------------------------------- program
using Handler = Status (*)(Form* me);

struct HandlerEntry {
    std::string_view control;  // "Form" for the form's own events
    std::string_view event;    // "Load", "Click"
    Handler handler;
};

struct FormDescription {
    std::string_view name;                  // "Form1"
    std::span<const std::uint8_t> block;    // the embedded window description
    std::span<const HandlerEntry> handlers;
};

struct ProgramDescription {
    FormDescription form;  // the start-up form, the program's only one
};

// Creates the form, raises Load, shows it and runs until the program ends.
[[noreturn]] void Run(const ProgramDescription& program);

}  // namespace velmora::rt
