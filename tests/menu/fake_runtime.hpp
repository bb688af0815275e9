// A runtime that records what a handler asks of it, in order, and can fail any call.
#pragma once

#include <cfenv>
#include <optional>
#include <string>
#include <vector>

#include "velmora/runtime.hpp"

namespace velmora::test {

// One log is shared by every fake, so it records the calls of screen, form and services
// interleaved in the order they happen.
struct Log {
    std::vector<std::string> calls;
    void add(std::string s) { calls.push_back(std::move(s)); }
};

class FakeScreen final : public rt::Screen {
public:
    explicit FakeScreen(Log& log) : log_(log) {}
    // AddRef on the screen is not logged; only its Release is. The expected call orders therefore
    // show Screen.Release and no Screen.AddRef. The count starts at 0, so a balanced handler
    // leaves it at 0.
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override {
        log_.add("Screen.Release");
        return --refs;
    }
    std::string_view TypeName() const override { return "Screen"; }
    // The value is written even when a failing status is returned, so only the status tells the
    // handler whether to use it.
    rt::Status get_Width(float* v) override {
        log_.add("Screen.Width");
        *v = width;
        return width_status;
    }
    rt::Status get_Height(float* v) override {
        log_.add("Screen.Height");
        *v = height;
        return height_status;
    }

    float width = 0, height = 0;
    rt::Status width_status = 0, height_status = 0;
    std::uint32_t refs = 0;

private:
    Log& log_;
};

class FakeForm final : public rt::Form {
public:
    // The form's count starts at 1 for the runtime's own reference. Tests expect it back at 1
    // after each handler.
    explicit FakeForm(Log& log) : log_(log) {}
    std::uint32_t AddRef() override {
        log_.add("Form.AddRef");
        return ++refs;
    }
    std::uint32_t Release() override {
        log_.add("Form.Release");
        return --refs;
    }
    std::string_view TypeName() const override { return "Form1"; }
    rt::Status get_Width(float* v) override {
        log_.add("Form.Width");
        *v = width;
        // Flags are raised after the value is stored, so they are pending when the handler begins
        // its own arithmetic.
        LeaveStaleFlags();
        return width_status;
    }
    rt::Status get_Height(float* v) override {
        log_.add("Form.Height");
        *v = height;
        LeaveStaleFlags();
        return height_status;
    }
    rt::Status Move(float left, std::optional<std::int32_t> top, std::optional<float> w,
                    std::optional<float> h) override {
        log_.add("Form.Move");
        // The move is recorded before its status is returned, so a failing Move still appears in
        // `moves`.
        moves.push_back({left, top, w, h});
        return move_status;
    }

    struct MoveCall {
        float left;
        std::optional<std::int32_t> top;
        std::optional<float> width, height;
    };
    float width = 0, height = 0;
    rt::Status width_status = 0, height_status = 0, move_status = 0;
    std::uint32_t refs = 1;  // the runtime's own
    std::vector<MoveCall> moves;

private:
    // A real runtime may leave exception flags behind from its own work; the handler
    // must not take them for its own.
    static void LeaveStaleFlags() { std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }
    Log& log_;
};

class FakeServices final : public rt::Services {
public:
    FakeServices(Log& log, FakeScreen& screen) : log_(log), screen_(screen) {}
    rt::Status GetScreen(rt::Screen** s) override {
        log_.add("GetScreen");
        // On failure the screen gets no extra reference and *s is left untouched.
        if (rt::failed(screen_status)) return screen_status;
        screen_.AddRef();
        *s = &screen_;
        return 0;
    }
    rt::Status StartProcess(const rt::Variant& line, std::int16_t style, double* id) override {
        log_.add("StartProcess");
        // The copy records the variant's type, its text, the style, and how many BStr strings are
        // alive at that moment. Tests use that count to see that a fresh string existed during the
        // call.
        Start s{line.vt(), std::u16string(line.bstr().view()), style, rt::BStr::LiveCount()};
        starts.push_back(std::move(s));
        *id = 4242;
        return start_status;
    }
    rt::Status End() override {
        log_.add("End");
        return end_status;
    }
    std::string Describe(rt::Status) override { return "fake reason"; }

    struct Start {
        rt::VarType vt;
        std::u16string text;
        std::int16_t style;
        std::size_t live_strings;  // during the call
    };
    std::vector<Start> starts;
    rt::Status screen_status = 0, start_status = 0, end_status = 0;

private:
    Log& log_;
    FakeScreen& screen_;
};

// Everything a handler test needs, installed for the test's scope.
struct FakeRuntime {
    // Declaration order matters: `log` comes first because every fake takes it by reference, and
    // `services` follows `screen` for the same reason.
    Log log;
    FakeScreen screen{log};
    FakeForm form{log};
    FakeServices services{log, screen};
    // Declared last, so it is constructed after the fakes it refers to and destroyed before them.
    rt::ScopedServices installed{services};
};

}  // namespace velmora::test
