// The portable half of the runtime interface: strings, variants, services, errors, rounding.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "velmora/runtime.hpp"

namespace velmora::rt {

// ---------------------------------------------------------------- strings
namespace {
// Counts the BStr buffers now allocated. Alloc adds one, and Free subtracts one only when it
// actually releases a buffer, so moved-from or already freed strings are never subtracted twice.
// The count orders no other memory, so relaxed operations are enough.
std::atomic<std::size_t> live_strings{0};
}

// Allocates size + 1 code units and copies the text, with size_ excluding the closing 0. For
// example, "ab" takes 3 units with size_ 2. An empty text still allocates one unit and counts as
// live.
BStr BStr::Alloc(std::u16string_view text) {
    BStr s;
    s.data_ = new char16_t[text.size() + 1];  // closing 0 for callers that want one
    std::memcpy(s.data_, text.data(), text.size() * sizeof(char16_t));
    s.data_[text.size()] = 0;
    s.size_ = text.size();
    live_strings.fetch_add(1, std::memory_order_relaxed);
    return s;
}

// Leaves the source null with size 0, so its own Free later does nothing and the live count stays
// exact.
BStr::BStr(BStr&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

BStr& BStr::operator=(BStr&& other) noexcept {
    // Without the self check, Free would release this string's own buffer and then take back the
    // null it had just stored.
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// Safe to call repeatedly: only the first call after an allocation deletes the buffer and
// decrements the count.
void BStr::Free() noexcept {
    if (data_) {
        delete[] data_;
        data_ = nullptr;
        size_ = 0;
        live_strings.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::size_t BStr::LiveCount() noexcept { return live_strings.load(std::memory_order_relaxed); }

Variant Variant::FromBStr(BStr s) noexcept {
    Variant v;
    v.vt_ = VT_BSTR;
    v.bstr_ = std::move(s);
    return v;
}

// The source becomes VT_EMPTY, and its string is emptied by BStr's move.
Variant::Variant(Variant&& other) noexcept
    : vt_(std::exchange(other.vt_, VT_EMPTY)), bstr_(std::move(other.bstr_)) {}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        // Any string already held is released before the source's value is taken.
        Clear();
        vt_ = std::exchange(other.vt_, VT_EMPTY);
        bstr_ = std::move(other.bstr_);
    }
    return *this;
}

void Variant::Clear() noexcept {
    // Frees whatever string is held whatever vt_ says; for non-string variants bstr_ is empty and
    // Free does nothing.
    bstr_.Free();
    vt_ = VT_EMPTY;
}

// ---------------------------------------------------------------- services
namespace {
// The services installed by the innermost live ScopedServices, or null when none is. It is a plain
// global shared by all threads.
Services* current = nullptr;
}

Services& services() {
    if (!current) {
        // Only reachable when a handler runs outside the runtime: a programming fault.
        std::fputs("velmora: a handler ran with no runtime services installed\n", stderr);
        // Aborts instead of throwing, so a handler cannot catch this and carry on.
        std::abort();
    }
    return *current;
}

// Installs s and remembers the pointer it replaces; the destructor puts that pointer back, so
// scopes must end in the reverse order of their start.
ScopedServices::ScopedServices(Services& s) : previous_(std::exchange(current, &s)) {}
ScopedServices::~ScopedServices() { current = previous_; }

// ---------------------------------------------------------------- errors
std::string HexStatus(Status s) {
    char buf[16];
    // "0x", eight hex digits and the terminator fit in the buffer; status 5 prints as 0x00000005.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(s));
    return buf;
}

// what_ reads object_ and operation_, which works only while those members are declared before
// what_, since members initialise in declaration order.
CallError::CallError(Status status, std::string object, std::string operation)
    : status_(status),
      object_(std::move(object)),
      operation_(std::move(operation)),
      what_(object_ + "." + operation_ + " failed with status " + HexStatus(status)) {}

FloatingPointError::FloatingPointError(std::string detail)
    : detail_(std::move(detail)),
      what_(detail_.empty()
                ? "floating-point error (invalid operation, division by zero or overflow)"
                : "floating-point error: " + detail_) {}

void RaiseCallError(Status status, const Object* object, std::string_view operation) {
    // A null object is reported under the name "Runtime".
    throw CallError(status, std::string(object ? object->TypeName() : "Runtime"),
                    std::string(operation));
}

void RaiseFloatingPointError() { throw FloatingPointError(); }

std::int32_t ToInt32(double value) {
    // nearbyint rounds ties to even in the default rounding mode and sets no flag.
    const double r = std::nearbyint(value);
    // The test is written as a negation so that NaN, which fails every comparison, also throws.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g has no 32-bit integer value", value);
        throw FloatingPointError(buf);
    }
    return static_cast<std::int32_t>(r);
}

}  // namespace velmora::rt
