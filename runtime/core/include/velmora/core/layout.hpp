// The layout plan: what a form's window shows, worked out once from its description
// and the screen's scale, so that every backend builds the same window.
//
// The rules, each decided here and nowhere else:
//
// - Pixels. Each edge is rounded to the nearest pixel on its own (halves away from
//   zero), not each size, so that controls that meet in twips meet in pixels. The
//   client area starts at (0, 0) and is the rounded width and height.
// - Tab order. The controls that take the focus are the command buttons and the picture
//   boxes; labels and images never do, whatever tab index they hold. They go by tab
//   index, ties in the order the description lists them; those without a tab index
//   follow, in that order too. The focus starts on the first.
// - Stacking. The tab order first, then every other control in the order the
//   description lists them; the first lies on top. Windows' dialog navigation walks the
//   sibling order, which is the order of creation, so a backend that creates the
//   controls in this order gets both the tab order and the stacking from it.
// - What covers. Buttons, labels and picture boxes paint the whole of their rectangle
//   and hide what lies below. An image paints only its picture, and hides what lies
//   below only where that picture is opaque: a JPEG wholly, a GIF or an ICO never (they
//   may hold transparent pixels).
// - Pictures. A picture is shown unscaled from its control's top-left corner, cut at the
//   control's edges, the client area's edges and by every covering control above it.
//   What remains is the piece that can ever be seen (the window cannot be resized and
//   nothing moves), given as the smallest rectangle around it; a picture with an empty
//   piece is never decoded. The window's icon is seen whole.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

#include "velmora/core/picture_header.hpp"
#include "velmora/description/model.hpp"

namespace velmora::core {

// Pixels per twip on each axis: 96 dots per inch make 1/15.
struct Scale {
    double x = 1.0 / 15.0, y = 1.0 / 15.0;
};

// In pixels; right and bottom lie just outside.
struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

PixelRect intersect(const PixelRect& a, const PixelRect& b);

struct PlannedPicture {
    desc::Bytes data;  // the whole file, as the description holds it
    PictureHeader header;
    // The piece that can be seen, in the picture's own pixels (which are its control's:
    // the picture starts at the control's top-left). Empty: never decode it.
    PixelRect seen;
};

struct PlannedControl {
    const desc::Record* record = nullptr;
    PixelRect rect;  // in the client area
    bool takes_focus = false;
    PixelRect cover;  // what of the client area it hides below it; may be empty
    std::optional<PlannedPicture> picture;
};

struct LayoutPlan {
    PixelRect client;
    std::optional<PlannedPicture> icon;      // seen whole
    std::vector<PlannedControl> controls;    // as the description lists them
    std::vector<std::size_t> stacking;       // indexes into `controls`, the top first
    std::vector<std::size_t> tab_order;      // indexes into `controls`
    std::optional<std::size_t> first_focus;  // the first of the tab order
};

// The description cannot be laid out: a control without a rectangle, a picture whose
// header is damaged. The message names the record.
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The description must outlive the plan: records and pictures are views into it.
LayoutPlan PlanLayout(const desc::Description& description, Scale scale);

}  // namespace velmora::core
