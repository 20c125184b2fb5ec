#include "admin/ui/BusyRunner.h"

#include "platform/Background.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

int g_running = 0;

// Covers the window, swallowing its clicks and keys until the command has answered.
class BusyOverlay : public QWidget
{
public:
    explicit BusyOverlay(QWidget *window) : QWidget(window)
    {
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        QPalette dim = palette();
        dim.setColor(QPalette::Window, QColor(0, 0, 0, 90));
        setPalette(dim);
        auto *label = new QLabel(localized("Please wait..."), this);
        label->setAlignment(Qt::AlignCenter);
        QPalette white = label->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(white);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
        setGeometry(window->rect());
        show();
        raise();
        setFocus();
    }
};

} // namespace

namespace BusyRunner {

void run(QWidget *screen, std::function<bool()> command, std::function<void(bool ok)> done)
{
    QWidget *window = screen->window();
    auto *overlay = new BusyOverlay(window);
    QPointer<QWidget> target(screen);
    ++g_running;
    QObject::connect(overlay, &QObject::destroyed, [] { --g_running; });
    // The overlay is the hand-back's context: it goes in any case, the answer only to a living screen.
    Background::run(
        overlay, std::move(command), [overlay, target, done = std::move(done)](std::optional<bool> ok) {
            overlay->deleteLater();
            if (target)
                done(ok.value_or(false));
        });
}

bool isBusy()
{
    return g_running > 0;
}

} // namespace BusyRunner
