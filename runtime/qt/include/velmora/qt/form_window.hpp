// A form's window built with Qt Widgets from its window description.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "velmora/core/layout.hpp"
#include "velmora/description/model.hpp"

namespace velmora::qt {

// The description holds something this backend cannot show (bad text, a picture that
// does not decode): says what and where.
class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pixels per twip on each axis, from the screen's logical resolution.
struct TwipScale {
    double x = 96.0 / 1440.0, y = 96.0 / 1440.0;
    static TwipScale FromDpi(double dpi_x, double dpi_y) {
        return {dpi_x / 1440.0, dpi_y / 1440.0};
    }
};

// A command button: never a default button; Enter presses it like Space when it has
// the focus; a caption wider than the button wraps.
class CommandButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// An image or the picture box: paints the piece of its picture that can be seen. The
// picture box fills the rest of itself with the window's colour; an image leaves it.
class PictureView : public QWidget {
public:
    PictureView(QWidget* parent, QImage visible, QPoint at);
    const QImage& visible() const { return visible_; }
    QPoint visibleAt() const { return at_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage visible_;  // null when nothing of the picture can be seen
    QPoint at_;       // where it stands in the control
};

// How many pictures were decoded, and how many controls share one: for tests.
struct DecodeStats {
    int decoded = 0;
    int shared = 0;
    int skipped = 0;  // nothing of the picture can ever be seen
};

class FormWindow : public QWidget {
public:
    // `on_click(index)` runs for a click on the command button with that child index.
    // Throws BuildError.
    FormWindow(const desc::Description& description, TwipScale scale,
               std::function<void(std::size_t)> on_click);

    // Each child's widget by child index - 1 (objectName is the control's name).
    const std::vector<QWidget*>& controls() const { return controls_; }
    QWidget* control(const QString& name) const;
    // The controls that take the focus, in tab order.
    const std::vector<QWidget*>& tabOrder() const { return tab_order_; }
    const DecodeStats& decodeStats() const { return stats_; }
    TwipScale scale() const { return scale_; }
    // What the window follows; it refers into the description.
    const core::LayoutPlan& plan() const { return plan_; }

private:
    core::LayoutPlan plan_;
    std::vector<QWidget*> controls_;
    std::vector<QWidget*> tab_order_;
    DecodeStats stats_;
    TwipScale scale_;
};

}  // namespace velmora::qt
