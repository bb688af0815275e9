// What the handlers of a form see of the GUI runtime. Nothing here knows which
// platform it runs on; each backend implements the abstract classes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::rt {

// 32-bit result of every runtime call; the sign bit marks a failure.
using Status = std::int32_t;
constexpr bool failed(Status s) { return s < 0; }
inline constexpr Status kOk = 0;

// A failed status for a system error code (errno, or a Win32 error code), in the
// facility that Windows uses for its own codes, so both backends agree.
constexpr Status StatusFromSystemError(std::uint32_t code) {
    return static_cast<Status>(0x80070000u | (code & 0xffffu));
}
constexpr bool IsSystemError(Status s) {
    return (static_cast<std::uint32_t>(s) & 0xffff0000u) == 0x80070000u;
}
constexpr std::uint32_t SystemErrorCode(Status s) {
    return static_cast<std::uint32_t>(s) & 0xffffu;
}
// "0x80070002": how messages show a status.
std::string HexStatus(Status s);

// ---------------------------------------------------------------- strings
// An owning UTF-16 string, the runtime's counterpart of an automation string. Null until
// allocated; freed when it goes out of scope.
class BStr {
public:
    BStr() noexcept = default;
    // A new string with the text; throws std::bad_alloc when there is no memory.
    static BStr Alloc(std::u16string_view text);

    BStr(BStr&& other) noexcept;
    BStr& operator=(BStr&& other) noexcept;
    BStr(const BStr&) = delete;
    BStr& operator=(const BStr&) = delete;
    ~BStr() { Free(); }

    bool null() const noexcept { return data_ == nullptr; }
    std::u16string_view view() const noexcept { return {data_, size_}; }
    void Free() noexcept;

    // Strings allocated and not yet freed, in the whole program: lets tests see that
    // every temporary copy is freed on every path.
    static std::size_t LiveCount() noexcept;

private:
    char16_t* data_ = nullptr;
    std::size_t size_ = 0;
};

enum VarType : std::uint16_t { VT_EMPTY = 0, VT_BSTR = 8 };

// The one variant kind the program uses: empty, or holding an owned string.
class Variant {
public:
    Variant() noexcept = default;
    static Variant FromBStr(BStr s) noexcept;

    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { Clear(); }

    VarType vt() const noexcept { return vt_; }
    const BStr& bstr() const noexcept { return bstr_; }  // null unless vt() == VT_BSTR
    void Clear() noexcept;

private:
    VarType vt_ = VT_EMPTY;
    BStr bstr_;
};

// ---------------------------------------------------------------- objects
class Object {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual std::string_view TypeName() const = 0;  // "Screen", "Form1": for error messages

protected:
    ~Object() = default;  // lifetime goes by the reference count, never by delete
};

// One reference held for a scope.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    static Ref Adopt(T* p) noexcept { return Ref(p); }  // takes over a reference
    static Ref Retain(T* p) {                           // takes a new one
        if (p) p->AddRef();
        return Ref(p);
    }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

private:
    explicit Ref(T* p) noexcept : p_(p) {}
    T* p_ = nullptr;
};

class Screen : public Object {
public:
    virtual Status get_Width(float* twips) = 0;
    virtual Status get_Height(float* twips) = 0;

protected:
    ~Screen() = default;
};

// A form as its handlers see it: outer size (frame and title bar included) and
// position, in twips.
class Form : public Object {
public:
    virtual Status get_Width(float* twips) = 0;
    virtual Status get_Height(float* twips) = 0;
    // Sets the edges given and keeps those that are not.
    virtual Status Move(float left, std::optional<std::int32_t> top, std::optional<float> width,
                        std::optional<float> height) = 0;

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
    // Starts a command line without waiting; the caller keeps ownership of it. The
    // process id comes back as a double.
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

// Invalid operation, division by zero or overflow in a handler's arithmetic, or a
// value that no conversion can make an integer of. `detail` is empty when a handler
// raised it from its own test of the exception flags.
class FloatingPointError : public std::exception {
public:
    explicit FloatingPointError(std::string detail = {});
    const std::string& detail() const { return detail_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string detail_;
    std::string what_;
};

// `object` null: a service of the runtime itself.
[[noreturn]] void RaiseCallError(Status status, const Object* object, std::string_view operation);
[[noreturn]] void RaiseFloatingPointError();

// To the nearest integer, an exact half to the even neighbour. A NaN or a value out
// of the 32-bit range raises FloatingPointError.
std::int32_t ToInt32(double value);

// ---------------------------------------------------------------- program
using Handler = Status (*)(Form* me);

struct HandlerEntry {
    std::string_view control;  // "Form" for the form's own events
    std::string_view event;    // "Load", "Click"
    Handler handler;
};

// A GUID in its stored 16-byte layout (first three fields little-endian).
using FormId = std::array<std::uint8_t, 16>;

struct FormDescription {
    std::string_view name;                // "Form1"
    FormId id;                            // must match the block's form identifier
    std::span<const std::uint8_t> block;  // the embedded window description
    std::span<const HandlerEntry> handlers;
};

struct ProgramDescription {
    FormDescription form;  // the start-up form, the program's only one
};

// Creates the form, raises Load, shows it and runs until the program ends.
[[noreturn]] void Run(const ProgramDescription& program);

}  // namespace velmora::rt
