// An empty Qt window of Velmora's size, started the same way and ending right after its
// first paint: the baseline for start-up time and memory.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, [] { ::_exit(0); });
        return false;
    }
};
}  // namespace

int main() {
    static int argc = 1;
    static char arg0[] = "velmora";
    static char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    QWidget w(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    w.setWindowTitle(QStringLiteral("Velmora"));
    w.setFixedSize(409, 235);
    FirstPaint fp;
    w.installEventFilter(&fp);
    w.show();
    return app.exec();
}
