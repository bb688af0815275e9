// The Qt backend's form window: builds and stacks the widgets the layout plan lays out.
#include "velmora/qt/form_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include <QIODevice>
#include <QFont>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "velmora/description/encoding.hpp"
#include "velmora/description/schema.hpp"

namespace velmora::qt {
namespace {

// ---------------------------------------------------------------- values
using desc::get;
using desc::where;

QString qstring(const std::u16string& u) {
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

// Looks up the named text and turns a text that does not decode into a BuildError with the same
// message, so callers of FormWindow catch one error type for bad text.
QString text(const desc::Record& r, std::string_view name) {
    try {
        return qstring(desc::text_of(r, name));
    } catch (const desc::TextError& e) {
        throw BuildError(e.what());
    }
}

// The stored value keeps red in its lowest byte, then green, then blue: 0x00FF8000 gives red 0x00,
// green 0x80 and blue 0xFF. The top byte is ignored.
QColor colour(desc::Colour c) {
    return QColor(static_cast<int>(c.value & 0xff), static_cast<int>(c.value >> 8 & 0xff),
                  static_cast<int>(c.value >> 16 & 0xff));
}

// With no stored font the inherited one comes back unchanged, so a control without a font of its
// own follows the form's.
QFont stored_font(const desc::Record& r, std::string_view name, const QFont& inherited) {
    const desc::Font* f = get<desc::Font>(r, name);
    if (!f) return inherited;
    QFont q;
    try {
        q.setFamily(qstring(desc::decode_text(r, "font's face name", f->face)));
    } catch (const desc::TextError& e) {
        throw BuildError(e.what());
    }
    // The stored size counts ten-thousandths of a point: 90000 gives 9 points.
    q.setPointSizeF(f->size / 10000.0);
    // Qt accepts weights from 1 to 1000 only, so a stored 0 becomes 1 and 1200 becomes 1000.
    q.setWeight(static_cast<QFont::Weight>(std::clamp<int>(f->weight, 1, 1000)));
    // The stored style flags, as the Windows backend reads them.
    q.setItalic(f->style & desc::Font::kItalic);
    q.setUnderline(f->style & desc::Font::kUnderline);
    q.setStrikeOut(f->style & desc::Font::kStrikeOut);
    return q;
}

// ---------------------------------------------------------------- pictures
// A picture's bytes as a device that counts how far a decoder read. A decoder that reads
// through it touches only the pages it needs (a QBuffer would hand it all of them), and
// a second picture whose bytes agree that far decodes to the same pixels.
class PictureDevice final : public QIODevice {
public:
    explicit PictureDevice(desc::Bytes data) : data_(data) { open(QIODevice::ReadOnly); }
    // Not sequential, so the reader may seek back and forth. Only the bytes a read actually hands
    // out move high().
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(data_.size()); }
    std::size_t high() const { return high_; }

protected:
    // Reads from the current position. At or past the end it returns 0, and near the end it copies
    // only what remains. high_ ends at the furthest byte any read reached: reads of 0..512 and
    // then 4096..4200 leave it at 4200, however the reader seeked between them.
    qint64 readData(char* out, qint64 max) override {
        const auto at = static_cast<std::size_t>(pos());
        if (at >= data_.size()) return 0;
        const std::size_t n = std::min(static_cast<std::size_t>(max), data_.size() - at);
        std::memcpy(out, data_.data() + at, n);
        high_ = std::max(high_, at + n);
        return static_cast<qint64>(n);
    }
    // The device is opened read-only, and every write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    desc::Bytes data_;
    std::size_t high_ = 0;
};

// Null for an unknown format, which leaves QImageReader to work out the format from the bytes
// themselves.
const char* qt_format(desc::PictureFormat f) {
    switch (f) {
        case desc::PictureFormat::Ico: return "ico";
        case desc::PictureFormat::Gif: return "gif";
        case desc::PictureFormat::Jpeg: return "jpeg";
        case desc::PictureFormat::Unknown: break;
    }
    return nullptr;
}

class Pictures {
public:
    explicit Pictures(DecodeStats& stats) : stats_(stats) {}

    // The piece `seen` of the picture, decoded once for every picture that agrees with
    // an earlier one in all the bytes its decoding read, and kept in the raster engine's
    // own format so that painting it converts nothing.
    QImage Piece(const desc::Record& r, const core::PlannedPicture& picture) {
        // seen is a rectangle of the picture's own pixels, and setClipRect makes the reader
        // produce only that rectangle.
        const QRect clip(picture.seen.left, picture.seen.top, picture.seen.width,
                         picture.seen.height);
        const desc::Bytes d = picture.data;
        // An earlier entry is reused only when its clip is the same, the lengths agree and the
        // first `consumed` bytes agree. Bytes beyond what the earlier decode read may differ,
        // since they could not have changed its pixels.
        for (const Entry& e : entries_) {
            if (e.clip == clip && e.data.size() == d.size() &&
                std::memcmp(e.data.data(), d.data(), e.consumed) == 0) {
                ++stats_.shared;
                return e.image;
            }
        }
        PictureDevice device(d);
        QImageReader reader(&device, qt_format(picture.header.format));
        reader.setClipRect(clip);
        QImage image = reader.read();
        // A null image means the reader failed; the message names the record through where() and
        // adds the reader's own reason.
        if (image.isNull())
            throw BuildError(where(r) + ": its picture cannot be decoded: " +
                             reader.errorString().toStdString());
        // Converted once here, so that each paint of the PictureView draws without converting.
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
        ++stats_.decoded;
        entries_.push_back({d, clip, device.high(), image});
        return image;
    }

private:
    // consumed is the device's high() after the decode that made image. Entries live only as long
    // as the Pictures object, which lasts for the FormWindow constructor.
    struct Entry {
        desc::Bytes data;
        QRect clip;
        std::size_t consumed;
        QImage image;
    };
    std::vector<Entry> entries_;
    DecodeStats& stats_;
};

}  // namespace

// ---------------------------------------------------------------- widgets
void CommandButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The caption is taken out of the option so that the style draws only the button's frame. The
    // caption is then drawn by hand, centred and word-wrapped.
    const QString caption = opt.text;
    opt.text.clear();
    // The layout counts a button as hiding what lies below it, rounded corners too.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawControl(QStyle::CE_PushButton, opt);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    // A pressed or checked button shifts its caption by the style's own offsets, so the text moves
    // with the frame.
    if (opt.state & (QStyle::State_Sunken | QStyle::State_On))
        r.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                    style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
    p.drawItemText(r, Qt::AlignCenter | Qt::TextWordWrap, opt.palette, isEnabled(), caption,
                   QPalette::ButtonText);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    // Enter or Return runs animateClick, which emits clicked like a Space press. An auto-repeated
    // key goes on to QPushButton's own handling instead, so holding Enter does not click again on
    // each repeat.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

PictureView::PictureView(QWidget* parent, QImage visible, QPoint at)
    : QWidget(parent), visible_(std::move(visible)), at_(at) {}

void PictureView::paintEvent(QPaintEvent*) {
    // The image is null for a control with no picture or with nothing of it visible. Then only the
    // background, if filled, is painted.
    if (visible_.isNull()) return;
    QPainter p(this);
    p.drawImage(at_, visible_);
}

// ---------------------------------------------------------------- the form
FormWindow::FormWindow(const desc::Description& d, TwipScale scale,
                       std::function<void(std::size_t)> on_click)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      scale_(scale) {
    // 宋体 is a Windows face; draw it with the Song/Ming face the setup installs.
    static const bool substituted = [] {
        // The substitution is registered once per process by the static's initialiser, however
        // many windows are built.
        QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
        return true;
    }();
    (void)substituted;
    const desc::Record& form = d.form;
    setObjectName(QString::fromStdString(form.name));
    setWindowTitle(text(form, "caption"));

    // The base flags give a title bar, system menu and close button. Minimize and maximize are
    // added only when the form's stored byte is non-zero; an absent field counts as zero.
    Qt::WindowFlags flags = windowFlags();
    if (const auto* v = get<std::uint8_t>(form, "min_button"); v && *v)
        flags |= Qt::WindowMinimizeButtonHint;
    if (const auto* v = get<std::uint8_t>(form, "max_button"); v && *v)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);

    QPalette pal = palette();
    if (const auto* c = get<desc::Colour>(form, "back_colour"))
        pal.setColor(QPalette::Window, colour(*c));
    setPalette(pal);
    // Fills the window with the palette's Window colour, which is the stored back colour when
    // there is one.
    setAutoFillBackground(true);
    setFont(stored_font(form, "font", font()));

    try {
        // The plan is in pixels at this scale. A layout failure becomes a BuildError with the same
        // message.
        plan_ = core::PlanLayout(d, {scale.x, scale.y});
    } catch (const core::LayoutError& e) {
        throw BuildError(e.what());
    }
    // The window is fixed at the planned client size, so the user cannot resize it and the planned
    // rectangles stay right.
    setFixedSize(plan_.client.width, plan_.client.height);  // a fixed frame

    // One cache serves the icon and every control, so agreeing pictures anywhere on the form
    // decode once.
    Pictures pictures(stats_);
    if (plan_.icon) setWindowIcon(QPixmap::fromImage(pictures.Piece(form, *plan_.icon)));

    for (std::size_t i = 0; i < d.children.size(); ++i) {
        const desc::Record& r = d.children[i];
        // plan_.controls holds one entry per child, in the same order as d.children.
        const core::PlannedControl& planned = plan_.controls[i];
        QWidget* w = nullptr;
        // Child indices count from 1: controls() keeps child index n at position n - 1, and
        // on_click receives n.
        const std::size_t index = i + 1;

        switch (r.klass) {
            case desc::ClassCode::CommandButton: {
                auto* b = new CommandButton(text(r, "caption"), this);
                // Neither auto-default nor default, so Enter pressed while another widget has the
                // focus never presses this button.
                b->setAutoDefault(false);
                b->setDefault(false);
                b->setFont(stored_font(r, "font", this->font()));
                b->setToolTip(text(r, "tooltip"));
                // on_click is copied into the lambda. If it is empty, a click does nothing.
                connect(b, &QPushButton::clicked, this, [on_click, index] {
                    if (on_click) on_click(index);
                });
                w = b;
                break;
            }
            case desc::ClassCode::Label: {
                auto* l = new QLabel(text(r, "caption"), this);
                l->setTextFormat(Qt::PlainText);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                l->setWordWrap(true);
                l->setFont(stored_font(r, "font", this->font()));
                if (const auto* c = get<desc::Colour>(r, "back_colour")) {
                    QPalette lp = l->palette();
                    lp.setColor(QPalette::Window, colour(*c));
                    l->setPalette(lp);
                }
                l->setAutoFillBackground(true);
                w = l;
                break;
            }
            case desc::ClassCode::Image:
            case desc::ClassCode::PictureBox: {
                QImage piece;
                QPoint at;
                // A planned picture with an empty visible part is never decoded. With no planned
                // picture at all, the view also gets a null image at (0,0).
                if (planned.picture && planned.picture->seen.empty()) {
                    ++stats_.skipped;  // nothing of it can ever be seen
                } else if (planned.picture) {
                    at = QPoint(planned.picture->seen.left, planned.picture->seen.top);
                    piece = pictures.Piece(r, *planned.picture);
                }
                auto* v = new PictureView(this, std::move(piece), at);
                // Only the picture box takes the focus and fills its own background. An image
                // leaves the uncovered part showing what lies below it.
                if (r.klass == desc::ClassCode::PictureBox) {
                    v->setFocusPolicy(Qt::StrongFocus);  // a tab stop
                    v->setFont(stored_font(r, "font", this->font()));
                    v->setAutoFillBackground(true);  // the window's colour around its picture
                }
                w = v;
                break;
            }
            // Any class other than these four stops the build.
            default: throw BuildError(where(r) + ": this backend has no control of its class");
        }
        w->setObjectName(QString::fromStdString(r.name));
        // The rectangle comes from the plan in pixels, relative to the window's client area.
        w->setGeometry(planned.rect.left, planned.rect.top, planned.rect.width,
                       planned.rect.height);
        controls_.push_back(w);
    }

    // Each lowered below all before it: the first of the stacking ends on top.
    for (std::size_t i : plan_.stacking) controls_[i]->lower();
    // stacking, tab_order and first_focus hold 0-based positions in controls_.
    for (std::size_t i : plan_.tab_order) tab_order_.push_back(controls_[i]);
    // Chains each focus stop to the next one; with fewer than two stops nothing is chained.
    for (std::size_t i = 1; i < tab_order_.size(); ++i)
        QWidget::setTabOrder(tab_order_[i - 1], tab_order_[i]);
    if (plan_.first_focus) controls_[*plan_.first_focus]->setFocus();
}

// A linear search: the first control with that objectName wins, and nullptr comes back when none
// has it.
QWidget* FormWindow::control(const QString& name) const {
    for (QWidget* w : controls_)
        if (w->objectName() == name) return w;
    return nullptr;
}

}  // namespace velmora::qt
