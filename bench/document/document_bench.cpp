// document_bench prepare FILE PAGES: writes a PDF of PAGES pages, each with text and a black block
//   at its top left.
// document_bench show FILE: opens FILE in the document viewer and exits once the first page's block
//   is painted on screen; prints "shown MS" (from the start of the process's work).
#include "files/ui/document/RichTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

int prepare(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter(&writer);
    if (!painter.isActive())
        return 1;
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    const int width = writer.width();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, width / 3, width / 3), Qt::black);
        for (int line = 0; line < 60; ++line)
            painter.drawText(QPoint(0, width / 3 + 200 + line * 50),
                QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog.")
                    .arg(page + 1)
                    .arg(line + 1));
    }
    return painter.end() ? 0 : 1;
}

int show(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    RichTextView view;
    view.resize(768, 1000);
    view.show();
    view.loadURL(QUrl::fromLocalFile(path));
    int result = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The page sits inside the view's margin; its block covers the upper left third.
        const QImage shot = view.grab().toImage();
        if (qGray(shot.pixel(shot.width() / 8, shot.height() / 12)) < 40) {
            std::printf("shown %lld\n", static_cast<long long>(timer.elapsed()));
            result = 0;
            QCoreApplication::quit();
        }
    });
    poll.start(2);
    QTimer::singleShot(30000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("prepare"))
        return prepare(args.at(2), args.at(3).toInt());
    if (args.size() == 3 && args.at(1) == QLatin1String("show"))
        return show(args.at(2));
    std::fputs("usage: document_bench prepare FILE PAGES | show FILE\n", stderr);
    return 2;
}
