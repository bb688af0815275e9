#include "velmora/qt/form_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <variant>

#include <QIODevice>
#include <QFont>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "velmora/description/encoding.hpp"
#include "velmora/description/schema.hpp"

namespace velmora::qt {
namespace {

// ---------------------------------------------------------------- values
using desc::get;
using desc::where;

QString qstring(const std::u16string& u) { return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size())); }

QString text(const desc::Record& r, std::string_view name) {
    try {
        return qstring(desc::text_of(r, name));
    } catch (const desc::TextError& e) {
        throw BuildError(e.what());
    }
}

QColor colour(desc::Colour c) {
    return QColor(static_cast<int>(c.value & 0xff), static_cast<int>(c.value >> 8 & 0xff),
                  static_cast<int>(c.value >> 16 & 0xff));
}

int px(double twips, double scale) { return static_cast<int>(std::lround(twips * scale)); }

// Edges are rounded, not sizes, so that controls that meet in twips meet in pixels.
QRect pixels(const desc::Rect& r, TwipScale s) {
    const int left = px(r.left, s.x), top = px(r.top, s.y);
    return QRect(left, top, px(r.left + r.width, s.x) - left, px(r.top + r.height, s.y) - top);
}

QFont stored_font(const desc::Record& r, std::string_view name, const QFont& inherited) {
    const desc::Font* f = get<desc::Font>(r, name);
    if (!f) return inherited;
    QFont q;
    try {
        q.setFamily(qstring(desc::decode_text(r, "font's face name", f->face)));
    } catch (const desc::TextError& e) {
        throw BuildError(e.what());
    }
    q.setPointSizeF(f->size / 10000.0);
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
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(data_.size()); }
    std::size_t high() const { return high_; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const auto at = static_cast<std::size_t>(pos());
        if (at >= data_.size()) return 0;
        const std::size_t n = std::min(static_cast<std::size_t>(max), data_.size() - at);
        std::memcpy(out, data_.data() + at, n);
        high_ = std::max(high_, at + n);
        return static_cast<qint64>(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    desc::Bytes data_;
    std::size_t high_ = 0;
};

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

    static QSize Size(const desc::Record& r, desc::Bytes d) {
        PictureDevice device(d);
        QImageReader reader(&device, Format(r, d));
        const QSize s = reader.size();
        if (!s.isValid())
            throw BuildError(where(r) + ": its picture cannot be read: " +
                             reader.errorString().toStdString());
        return s;
    }

    // The part `clip` of the picture, decoded once for every picture that agrees with
    // an earlier one in all the bytes its decoding read.
    QImage Part(const desc::Record& r, desc::Bytes d, QRect clip) {
        for (const Entry& e : entries_) {
            if (e.clip == clip && e.data.size() == d.size() &&
                std::memcmp(e.data.data(), d.data(), e.consumed) == 0) {
                ++stats_.shared;
                return e.image;
            }
        }
        PictureDevice device(d);
        QImageReader reader(&device, Format(r, d));
        reader.setClipRect(clip);
        QImage image = reader.read();
        if (image.isNull())
            throw BuildError(where(r) + ": its picture cannot be decoded: " +
                             reader.errorString().toStdString());
        ++stats_.decoded;
        entries_.push_back({d, clip, device.high(), image});
        return image;
    }

private:
    static QByteArray Format(const desc::Record& r, desc::Bytes d) {
        const char* format = qt_format(desc::picture_format(d));
        if (!format) throw BuildError(where(r) + ": its picture is no ICO, GIF or JPEG file");
        return format;
    }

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
    const QString caption = opt.text;
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    if (opt.state & (QStyle::State_Sunken | QStyle::State_On))
        r.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                    style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
    p.drawItemText(r, Qt::AlignCenter | Qt::TextWordWrap, opt.palette, isEnabled(), caption,
                   QPalette::ButtonText);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

PictureView::PictureView(QWidget* parent, QImage visible, QPoint at)
    : QWidget(parent), visible_(std::move(visible)), at_(at) {}

void PictureView::paintEvent(QPaintEvent*) {
    if (visible_.isNull()) return;
    QPainter p(this);
    p.drawImage(at_, visible_);
}

// ---------------------------------------------------------------- the form
FormWindow::FormWindow(const desc::Description& d, TwipScale scale,
                       std::function<void(std::size_t)> on_click)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      scale_(scale) {
    // 宋体 is a Windows face; draw it with the Song/Ming face the setup installs.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
        return true;
    }();
    (void)substituted;
    const desc::Record& form = d.form;
    setObjectName(QString::fromStdString(form.name));
    setWindowTitle(text(form, "caption"));

    Qt::WindowFlags flags = windowFlags();
    if (const auto* v = get<std::uint8_t>(form, "min_button"); v && *v) flags |= Qt::WindowMinimizeButtonHint;
    if (const auto* v = get<std::uint8_t>(form, "max_button"); v && *v) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);

    QPalette pal = palette();
    if (const auto* c = get<desc::Colour>(form, "back_colour")) pal.setColor(QPalette::Window, colour(*c));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(stored_font(form, "font", font()));

    QRect client(0, 0, 0, 0);
    if (const auto* c = get<desc::Rect>(form, "client"))
        client.setSize(QSize(px(c->width, scale.x), px(c->height, scale.y)));
    setFixedSize(client.size());  // a fixed frame

    Pictures pictures(stats_);
    if (const auto* icon = get<desc::Picture>(form, "icon")) {
        const QSize size = Pictures::Size(form, icon->data);
        setWindowIcon(QPixmap::fromImage(pictures.Part(form, icon->data, QRect(QPoint(0, 0), size))));
    }

    // What lies above a control: the children listed before it, as in a dialog, where the
    // first control is on top. Opaque pictures hide what is below them.
    QRegion covered;
    std::vector<std::pair<int, QWidget*>> stops;  // tab index, widget
    for (std::size_t i = 0; i < d.children.size(); ++i) {
        const desc::Record& r = d.children[i];
        QRect rect;
        if (const auto* rr = get<desc::Rect>(r, "rect")) rect = pixels(*rr, scale);
        QWidget* w = nullptr;
        const std::size_t index = i + 1;

        switch (r.klass) {
            case desc::ClassCode::CommandButton: {
                auto* b = new CommandButton(text(r, "caption"), this);
                b->setAutoDefault(false);
                b->setDefault(false);
                b->setFont(stored_font(r, "font", this->font()));
                b->setToolTip(text(r, "tooltip"));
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
                QImage part;
                QPoint at;
                const auto* pic = get<desc::Picture>(r, "picture");
                if (pic && (QRegion(rect & client) - covered).isEmpty()) {
                    ++stats_.skipped;  // hidden whatever its size: not even read
                } else if (pic) {
                    // Shown unscaled from the control's top-left corner, cut at the
                    // control's and the client area's edges and by what lies above.
                    const QSize size = Pictures::Size(r, pic->data);
                    const QRect shown = QRect(rect.topLeft(), size) & rect & client;
                    const QRect seen = (QRegion(shown) - covered).boundingRect();
                    if (seen.isEmpty()) {
                        ++stats_.skipped;
                    } else {
                        at = seen.topLeft() - rect.topLeft();
                        part = pictures.Part(r, pic->data, QRect(at, seen.size()));
                    }
                    if (r.klass == desc::ClassCode::Image && desc::picture_format(pic->data) == desc::PictureFormat::Jpeg)
                        covered += shown;
                }
                auto* v = new PictureView(this, std::move(part), at);
                if (r.klass == desc::ClassCode::PictureBox) {
                    v->setFocusPolicy(Qt::StrongFocus);  // a tab stop
                    v->setFont(stored_font(r, "font", this->font()));
                }
                w = v;
                break;
            }
            default:
                throw BuildError(where(r) + ": this backend has no control of its class");
        }
        w->setObjectName(QString::fromStdString(r.name));
        w->setGeometry(rect);
        w->lower();  // below every control listed before it
        if (r.klass == desc::ClassCode::Label) covered += rect & client;
        if (const auto* t = get<std::uint16_t>(r, "tab_index"); t && w->focusPolicy() != Qt::NoFocus)
            stops.emplace_back(*t, w);
        controls_.push_back(w);
    }

    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& s : stops) tab_order_.push_back(s.second);
    for (std::size_t i = 1; i < tab_order_.size(); ++i)
        QWidget::setTabOrder(tab_order_[i - 1], tab_order_[i]);
    if (!tab_order_.empty()) tab_order_.front()->setFocus();
}

QWidget* FormWindow::control(const QString& name) const {
    for (QWidget* w : controls_)
        if (w->objectName() == name) return w;
    return nullptr;
}

}  // namespace velmora::qt
