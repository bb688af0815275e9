// A form on Win32: its top-level window and controls, created from the window
// description as the layout plan lays them out, and the form object the handlers see.
// form_window.cpp creates the window and handles its messages; form.cpp holds the
// form object's methods; picture_controls.cpp the picture box and image classes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>
#include <windows.h>

#include "pictures.hpp"
#include "velmora/core/binding.hpp"
#include "velmora/core/dispatch.hpp"
#include "velmora/core/layout.hpp"
#include "velmora/description/model.hpp"
#include "velmora/runtime.hpp"

namespace velmora::win32 {

class FormWindow final : public rt::Form, private core::ErrorReporter {
public:
    // Creates the window and every control, hidden. Throws std::runtime_error naming the
    // record and the property that Windows could not make.
    FormWindow(const desc::Description& description, core::BoundForm handlers,
               rt::Services& services);
    ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    void RaiseLoad();
    void Show();
    HWND hwnd() const { return hwnd_; }

    // rt::Form
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override { return --refs_; }
    std::string_view TypeName() const override { return name_; }
    rt::Status get_Width(float* twips) override;
    rt::Status get_Height(float* twips) override;
    rt::Status Move(float left, std::optional<std::int32_t> top, std::optional<float> width,
                    std::optional<float> height) override;

private:
    struct Control {
        const desc::Record* record = nullptr;
        HWND hwnd = nullptr;
        const core::BoundHandler* click = nullptr;
        HBRUSH back = nullptr;  // notes and the picture box: their background
        COLORREF back_colour = 0;
    };
    using FontKey =
        std::tuple<std::string, std::uint32_t, std::uint16_t, std::uint16_t, std::uint8_t>;

    static constexpr UINT kCreateTooltips = WM_APP + 1;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void CreateFrame();
    void CreateControl(Control& control, int id, const core::PlannedControl& planned);
    void CollectTooltips();
    void CreateTooltips();
    HFONT Font(const desc::Font& font);
    HBRUSH Brush(COLORREF colour);
    Control* ControlOf(HWND hwnd);
    void Run(const core::BoundHandler& handler);
    void ReportUntrapped(std::string_view message) override;

    const desc::Description& description_;
    core::BoundForm handlers_;
    rt::Services& services_;
    std::string name_;
    std::uint32_t refs_ = 1;
    int dpi_x_ = 96;
    int dpi_y_ = 96;
    core::LayoutPlan plan_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND focus_ = nullptr;  // the control that had the focus when the window was left
    HFONT form_font_ = nullptr;
    COLORREF form_back_ = 0;
    Icons icons_;
    PictureCache pictures_;
    std::vector<Control> controls_;  // in the description's order
    std::map<FontKey, HFONT> fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
    std::vector<std::pair<HWND, std::wstring>> tips_;  // until the tooltips are made
};

}  // namespace velmora::win32
