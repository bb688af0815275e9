// Working out a form's layout plan; the rules are told in layout.hpp.
#include "velmora/core/layout.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "velmora/description/schema.hpp"

namespace velmora::core {
namespace {

// lround rounds halves away from zero. For example, 7.5 twips' worth (0.5 pixel) becomes 1.
int pixels(std::int64_t twips, double per_twip) {
    return static_cast<int>(std::lround(static_cast<double>(twips) * per_twip));
}

PixelRect edges(const desc::Rect& r, Scale s) {
    // Both edges are rounded and the size is taken as their difference, so two controls that share
    // an edge in twips also share it in pixels. The sums are done in 64 bits so that left plus
    // width cannot overflow. For example, at 0.1 pixel per twip, left 5 and width 10 give left
    // lround(0.5)=1 and right lround(1.5)=2, so the width is 1.
    const int left = pixels(r.left, s.x), top = pixels(r.top, s.y);
    return {left, top, pixels(std::int64_t{r.left} + r.width, s.x) - left,
            pixels(std::int64_t{r.top} + r.height, s.y) - top};
}

// Only these classes enter the tab order and can get the first focus.
bool takes_focus(desc::ClassCode c) {
    return c == desc::ClassCode::CommandButton || c == desc::ClassCode::PictureBox;
}

// `from` less `cut`, as up to four rectangles appended to `out`.
void subtract(const PixelRect& from, const PixelRect& cut, std::vector<PixelRect>& out) {
    // The pieces above and below span the full width of from, while the left and right pieces
    // cover only the overlap's rows, so no two pieces overlap.
    const PixelRect overlap = intersect(from, cut);
    if (overlap.empty()) {
        out.push_back(from);
        return;
    }
    auto add = [&out](int l, int t, int r, int b) {
        if (r > l && b > t) out.push_back({l, t, r - l, b - t});
    };
    add(from.left, from.top, from.right(), overlap.top);                // above
    add(from.left, overlap.bottom(), from.right(), from.bottom());      // below
    add(from.left, overlap.top, overlap.left, overlap.bottom());        // left
    add(overlap.right(), overlap.top, from.right(), overlap.bottom());  // right
}

// The smallest rectangle around what of `area` the covers leave.
PixelRect uncovered(const PixelRect& area, const std::vector<PixelRect>& covers) {
    // Subtracts each cover from every piece still left, and returns empty as soon as nothing
    // remains. The result is a bounding box, so it can include covered parts that lie between
    // pieces. For example, area x 0..100 with a cover at x 40..60 over the full height leaves x
    // 0..40 and x 60..100, whose box is the whole of x 0..100 again.
    if (area.empty()) return {};
    std::vector<PixelRect> left{area}, next;
    for (const PixelRect& c : covers) {
        next.clear();
        for (const PixelRect& r : left) subtract(r, c, next);
        left.swap(next);
        if (left.empty()) return {};
    }
    if (left.empty()) return {};
    int l = left[0].left, t = left[0].top, r = left[0].right(), b = left[0].bottom();
    for (const PixelRect& p : left) {
        l = std::min(l, p.left);
        t = std::min(t, p.top);
        r = std::max(r, p.right());
        b = std::max(b, p.bottom());
    }
    return {l, t, r - l, b - t};
}

// Adds the record's location to a picture error and rethrows it as a LayoutError.
PictureHeader header_of(const desc::Record& r, desc::Bytes data) {
    try {
        return read_picture_header(data);
    } catch (const PictureHeaderError& e) {
        throw LayoutError(desc::where(r) + ": its picture: " + e.what());
    }
}

}  // namespace

// Rectangles that only touch, or do not meet at all, give the empty default rectangle.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int l = std::max(a.left, b.left), t = std::max(a.top, b.top);
    const int r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    if (r <= l || btm <= t) return {};
    return {l, t, r - l, btm - t};
}

LayoutPlan PlanLayout(const desc::Description& d, Scale scale) {
    LayoutPlan plan;
    // Only the client's width and height are used, placed at the origin, and a negative size is
    // clamped to 0.
    if (const auto* c = desc::get<desc::Rect>(d.form, "client"))
        plan.client = {0, 0, std::max(0, pixels(c->width, scale.x)),
                       std::max(0, pixels(c->height, scale.y))};
    if (const auto* icon = desc::get<desc::Picture>(d.form, "icon")) {
        const PictureHeader h = header_of(d.form, icon->data);
        // The icon is planned whole, at its own pixel size, with nothing covering it.
        plan.icon = PlannedPicture{icon->data, h, {0, 0, h.width, h.height}};
    }

    const std::size_t n = d.children.size();
    plan.controls.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const desc::Record& r = d.children[i];
        PlannedControl& c = plan.controls[i];
        // The plan keeps pointers into d.children, so it must not outlive d.
        c.record = &r;
        const auto* rect = desc::get<desc::Rect>(r, "rect");
        if (!rect) throw LayoutError(desc::where(r) + ": it has no rectangle");
        c.rect = edges(*rect, scale);
        c.takes_focus = takes_focus(r.klass);
    }

    // The tab order: by tab index, stable, those without one last.
    for (std::size_t i = 0; i < n; ++i)
        if (plan.controls[i].takes_focus) plan.tab_order.push_back(i);
    auto tab_index = [&d](std::size_t i) -> std::optional<std::uint16_t> {
        const auto* t = desc::get<std::uint16_t>(d.children[i], "tab_index");
        return t ? std::optional(*t) : std::nullopt;
    };
    std::stable_sort(plan.tab_order.begin(), plan.tab_order.end(),
                     [&](std::size_t a, std::size_t b) {
                         const auto ta = tab_index(a), tb = tab_index(b);
                         // An entry with a tab index sorts before one without, and two entries
                         // without one compare equal, so the stable sort keeps their listed order.
                         // For example, A (tab index 2), B (none) and C (tab index 1) give C, A,
                         // B.
                         if (!ta || !tb) return ta && !tb;
                         return *ta < *tb;
                     });
    if (!plan.tab_order.empty()) plan.first_focus = plan.tab_order.front();

    // The stacking: the tab order, then the rest as listed.
    plan.stacking = plan.tab_order;
    for (std::size_t i = 0; i < n; ++i)
        if (!plan.controls[i].takes_focus) plan.stacking.push_back(i);

    // From the top down: what each picture shows of itself, then what it hides below.
    std::vector<PixelRect> covers;
    for (std::size_t i : plan.stacking) {
        PlannedControl& c = plan.controls[i];
        const desc::Record& r = *c.record;
        // Everything below is clipped to the client area.
        const PixelRect inside = intersect(c.rect, plan.client);
        PixelRect shown;
        if (r.klass == desc::ClassCode::PictureBox || r.klass == desc::ClassCode::Image) {
            if (const auto* pic = desc::get<desc::Picture>(r, "picture")) {
                const PictureHeader h = header_of(r, pic->data);
                // The picture is drawn at the control's top-left corner at its own size, then
                // clipped to the control and to the client.
                shown = intersect({c.rect.left, c.rect.top, h.width, h.height}, inside);
                PixelRect seen = uncovered(shown, covers);
                if (!seen.empty()) {
                    // The visible part is made relative to the control; an empty result is left as
                    // it is.
                    seen.left -= c.rect.left;
                    seen.top -= c.rect.top;
                }
                c.picture = PlannedPicture{pic->data, h, seen};
            }
        }
        // Buttons, labels and picture boxes hide all of their clipped rectangle. An Image hides
        // only the picture it shows, and only when the header says opaque; Form records hide
        // nothing.
        switch (r.klass) {
            case desc::ClassCode::CommandButton:
            case desc::ClassCode::Label:
            case desc::ClassCode::PictureBox: c.cover = inside; break;
            case desc::ClassCode::Image:
                if (c.picture && c.picture->header.opaque) c.cover = shown;
                break;
            case desc::ClassCode::Form: break;
        }
        // Empty covers are skipped, since they would hide nothing.
        if (!c.cover.empty()) covers.push_back(c.cover);
    }
    return plan;
}

}  // namespace velmora::core
