// The running program on Qt: the form object, the services, start-up and the end.
#include "velmora/qt/program.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "frame_extents.hpp"
#include "velmora/core/process_posix.hpp"
#include "velmora/core/window_move.hpp"

namespace velmora::qt {
namespace {

constexpr rt::Status kInvalidArgument = rt::StatusFromSystemError(EINVAL);
// The statuses Windows gives for a missing out-pointer and for a value of the wrong
// type, so that a caller sees the same on both systems.
constexpr rt::Status kNullPointer = static_cast<rt::Status>(0x80004003u);
constexpr rt::Status kTypeMismatch = static_cast<rt::Status>(0x80020005u);

TwipScale ScreenScale() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? TwipScale::FromDpi(s->logicalDotsPerInchX(), s->logicalDotsPerInchY()) : TwipScale{};
}

class QtScreen final : public rt::Screen {
public:
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    std::string_view TypeName() const override { return "Screen"; }
    rt::Status get_Width(float* twips) override {
        return Size(twips,
                    [](const QScreen& s, TwipScale k) { return s.geometry().width() / k.x; });
    }
    rt::Status get_Height(float* twips) override {
        return Size(twips,
                    [](const QScreen& s, TwipScale k) { return s.geometry().height() / k.y; });
    }

private:
    template <class F>
    rt::Status Size(float* twips, F f) {
        if (!twips) return kNullPointer;
        const QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return rt::StatusFromSystemError(ENODEV);
        *twips = static_cast<float>(f(*s, ScreenScale()));
        return rt::kOk;
    }
    std::uint32_t refs_ = 1;
};

// The frame a fixed dialog frame has at 96 dpi, in twips, for as long as the window
// manager has not told the real one: left, top (with the title bar), right, bottom.
constexpr double kFrameLeft = 45, kFrameTop = 330, kFrameRight = 45, kFrameBottom = 45;

// Installed on the window for the start-up benchmark.
void (*first_paint_hook)() = nullptr;

class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && first_paint_hook) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, first_paint_hook);  // once this paint is done
        }
        return false;
    }
};

class MessageBoxReporter final : public core::ErrorReporter {
public:
    QWidget* parent = nullptr;
    void ReportUntrapped(std::string_view message) override {
        std::fprintf(stderr, "velmora: %.*s\n", static_cast<int>(message.size()), message.data());
        QMessageBox box(QMessageBox::Critical,
                        QString::fromUtf8(core::kMessageTitle.data(),
                                          static_cast<qsizetype>(core::kMessageTitle.size())),
                        QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())),
                        QMessageBox::Ok, parent);
        box.exec();
    }
};

}  // namespace

// ---------------------------------------------------------------- the form object
class QtForm final : public rt::Form {
public:
    QtForm(QWidget& window, std::string name) : window_(window), name_(std::move(name)) {}
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    std::string_view TypeName() const override { return name_; }

    // The outer size: what the window system drew once shown; before, the client with
    // the frame the window manager said it will draw, or the standard frame.
    rt::Status get_Width(float* twips) override {
        if (!twips) return kInvalidArgument;
        const TwipScale k = ScreenScale();
        if (const std::optional<QMargins> f = Frame())
            *twips = static_cast<float>((window_.width() + f->left() + f->right()) / k.x);
        else
            *twips = static_cast<float>(window_.width() / k.x + kFrameLeft + kFrameRight);
        return rt::kOk;
    }
    rt::Status get_Height(float* twips) override {
        if (!twips) return kInvalidArgument;
        const TwipScale k = ScreenScale();
        if (const std::optional<QMargins> f = Frame())
            *twips = static_cast<float>((window_.height() + f->top() + f->bottom()) / k.y);
        else
            *twips = static_cast<float>(window_.height() / k.y + kFrameTop + kFrameBottom);
        return rt::kOk;
    }
    rt::Status Move(float left, std::optional<std::int32_t> top, std::optional<float> width,
                    std::optional<float> height) override {
        // A top-level widget's position is that of its frame, as the edges here are. The
        // edges count from the primary screen's corner, as on Windows: that is the
        // screen whose size the caller centred by, wherever it lies on the desktop.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
        const core::Dpi dpi =
            screen ? core::Dpi{screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()}
                   : core::Dpi{};
        const std::optional<core::PixelMove> move =
            core::MoveInPixels(left, top, width, height, dpi, origin.x(), origin.y());
        if (!move) return kInvalidArgument;
        if (move->width || move->height) {
            const QMargins frame = FrameMargins(ScreenScale());
            QSize client = window_.size();
            if (move->width) client.setWidth(*move->width - frame.left() - frame.right());
            if (move->height) client.setHeight(*move->height - frame.top() - frame.bottom());
            if (client.width() < 0 || client.height() < 0) return kInvalidArgument;
            window_.setFixedSize(client);
        }
        Place(QPoint(move->left, move->top.value_or(FramePosition().y())));
        return rt::kOk;
    }

private:
    // How long the window manager may take to say which frame it will draw: it answers
    // at once when it answers at all.
    static constexpr std::chrono::milliseconds kFrameWait{200};

    // The frame in pixels where the window system has told it: drawn, or promised
    // before the window is first shown (asked once).
    std::optional<QMargins> Frame() {
        if (window_.isVisible() && window_.frameGeometry() != window_.geometry()) {
            const QRect f = window_.frameGeometry(), g = window_.geometry();
            return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                            f.bottom() - g.bottom());
        }
        if (!asked_) {
            asked_ = true;
            promised_ = RequestFrameExtents(window_, kFrameWait);
        }
        return promised_;
    }
    // Qt places a window that it has made but not shown by its client area, knowing no
    // frame yet; asking for the frame made it. Then the client goes where the promised
    // frame will have it.
    bool PlacedByClient() const {
        return promised_ && !window_.isVisible() && window_.testAttribute(Qt::WA_WState_Created);
    }
    QPoint FramePosition() const {
        return PlacedByClient()
                   ? window_.geometry().topLeft() - QPoint(promised_->left(), promised_->top())
                   : window_.pos();
    }
    void Place(QPoint frame) {
        if (PlacedByClient())
            window_.setGeometry(
                QRect(frame + QPoint(promised_->left(), promised_->top()), window_.size()));
        else
            window_.move(frame);
    }
    QMargins FrameMargins(TwipScale k) {
        if (const std::optional<QMargins> f = Frame()) return *f;
        return {static_cast<int>(std::lround(kFrameLeft * k.x)),
                static_cast<int>(std::lround(kFrameTop * k.y)),
                static_cast<int>(std::lround(kFrameRight * k.x)),
                static_cast<int>(std::lround(kFrameBottom * k.y))};
    }

    QWidget& window_;
    std::string name_;
    std::uint32_t refs_ = 1;
    bool asked_ = false;                // the window manager, for its frame
    std::optional<QMargins> promised_;  // its answer
};

// ---------------------------------------------------------------- services
rt::Status QtServices::GetScreen(rt::Screen** screen) {
    if (!screen) return kNullPointer;
    *screen = new QtScreen;
    return rt::kOk;
}

rt::Status QtServices::StartProcess(const rt::Variant& command_line, std::int16_t,
                                    double* process_id) {
    // The window style asks the started program's window to open minimised; an X
    // program chooses its own, so there is nothing to pass on.
    if (!process_id) return kNullPointer;
    if (command_line.vt() != rt::VT_BSTR) return kTypeMismatch;
    if (command_line.bstr().null()) return kInvalidArgument;
    pid_t pid = 0;
    if (const int err = core::StartCommandLine(command_line.bstr().view(), &pid))
        return rt::StatusFromSystemError(static_cast<std::uint32_t>(err));
    *process_id = static_cast<double>(pid);
    return rt::kOk;
}

rt::Status QtServices::End() {
    // At once, as on Windows: asking the event loop to finish would still deliver what
    // is queued behind this event (a click on another button, say). Nothing of ours
    // runs after this; what was written is flushed, and the window goes away with our
    // connection to the display.
    std::fflush(nullptr);
    ::_exit(0);
}

std::string QtServices::Describe(rt::Status status) {
    if (rt::IsSystemError(status))
        return std::strerror(static_cast<int>(rt::SystemErrorCode(status)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "error 0x%08X", static_cast<unsigned>(status));
    return buf;
}

// ---------------------------------------------------------------- the program
Program::Program(const rt::ProgramDescription& program, core::ErrorReporter& reporter,
                 rt::Services& services)
    : ready_(core::ReadAndBind(program.form)), reporter_(reporter), services_(services) {
    const std::string name(program.form.name);
    try {
        window_ =
            std::make_unique<FormWindow>(ready_.description, ScreenScale(),
                                         [this](std::size_t i) { Raise(i, core::Event::Click); });
    } catch (const BuildError& e) {
        throw StartError("the window description of " + name + " cannot be shown: " + e.what());
    }
    form_ = new QtForm(*window_, name);
}

Program::~Program() {
    if (form_) form_->Release();
}

rt::Form& Program::form() { return *form_; }

void Program::Raise(std::size_t control, core::Event event) {
    if (const core::BoundHandler* h = ready_.bound.find(control, event))
        core::Dispatch(*h, form_, services_, reporter_);
}

void Program::LoadAndShow() {
    Raise(0, core::Event::Load);
    window_->show();
}

void SetFirstPaintHook(void (*hook)()) { first_paint_hook = hook; }

namespace {

constexpr const char* kNoDisplay = "velmora: there is no display to show the window on";

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// While QApplication opens the window system: a failure there is Qt's fatal error,
// which would abort with a core dump and several lines of advice. It becomes one line
// and status 1; the platform's messages are held back until the outcome is known.
struct OpeningDisplay {
    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };
    static inline QtMessageHandler previous = nullptr;
    static inline std::vector<Held>* held = nullptr;
    static inline std::mutex lock;  // a platform's helper threads may speak too

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        const std::string_view category = context.category ? context.category : "";
        const std::lock_guard<std::mutex> hold(lock);
        if (!held) {  // opened already; a late message from another thread
            previous(type, context, text);
            return;
        }
        if (type == QtFatalMsg) {
            std::string why;
            for (const Held& h : *held)  // the first says what went wrong, the rest follow
                if (h.type != QtDebugMsg && why.empty()) why = h.text.toStdString();
            std::fprintf(stderr, "%s%s%s\n", kNoDisplay, why.empty() ? "" : ": ", why.c_str());
            std::fflush(nullptr);
            ::_exit(1);
        }
        if (category.starts_with("qt.qpa")) {
            held->push_back({type, std::string(category), text});
            return;
        }
        previous(type, context, text);
    }
};

}  // namespace

int RunProgram(const rt::ProgramDescription& program) {
    // Qt would fall back to X11 and abort without one: say so plainly. A display that is
    // named but cannot be opened is caught as Qt finds out, below.
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", kNoDisplay);
        return 1;
    }
    // Qt gets a command line of its own: the program's is not read.
    static int argc = 1;
    static char arg0[] = "velmora";
    static char* argv[] = {arg0, nullptr};
    std::vector<OpeningDisplay::Held> held;
    OpeningDisplay::held = &held;
    OpeningDisplay::previous = qInstallMessageHandler(OpeningDisplay::Handle);
    QApplication app(argc, argv);
    qInstallMessageHandler(OpeningDisplay::previous);
    {
        const std::lock_guard<std::mutex> hold(OpeningDisplay::lock);
        for (const auto& h : held) {
            const QMessageLogContext context(nullptr, 0, nullptr, h.category.c_str());
            OpeningDisplay::previous(h.type, context, h.text);
        }
        OpeningDisplay::held = nullptr;
    }

    MessageBoxReporter reporter;
    QtServices services;
    rt::ScopedServices installed(services);
    std::unique_ptr<Program> p;
    try {
        p = std::make_unique<Program>(program, reporter, services);
    } catch (const StartError& e) {
        std::fprintf(stderr, "velmora: %s\n", e.what());
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"), QString::fromUtf8(e.what()));
        return 1;
    }
    reporter.parent = &p->window();
    FirstPaint first_paint;
    if (first_paint_hook) p->window().installEventFilter(&first_paint);
    p->LoadAndShow();
    const int status = app.exec();
    p.reset();
    return status;
}

}  // namespace velmora::qt

namespace velmora::rt {

void Run(const ProgramDescription& program) {
    core::InstallChildReaper();
    std::exit(qt::RunProgram(program));
}

}  // namespace velmora::rt
