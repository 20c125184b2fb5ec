// Media commands of readerctl: subtitle lookup through the subtitle engine.

#include "Commands.h"

#include "Shared/MediaPlayer/SubtitleEngine.h"

#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace {

// One cue per output line: line breaks and tabs are shown as escapes.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else
            out += c;
    }
    return out;
}

// subs FILE TIME...: loads FILE (a path or a URL) and prints the cue shown at each time, "-" for none.
int runSubs(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() < 2) {
        *context.err << "readerctl: subs needs a FILE and at least one TIME in seconds\n";
        return ExitUsage;
    }
    QList<double> times;
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = false;
        const double time = args[i].toDouble(&ok);
        if (!ok || !std::isfinite(time)) {
            *context.err << "readerctl: not a time in seconds: " << args[i] << '\n';
            return ExitUsage;
        }
        times << time;
    }
    const QString &target = args[0];
    const QUrl url = target.contains(QLatin1String("://"))
        ? QUrl(target)
        : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    SubtitleEngine *engine = SubtitleEngine::engine();
    engine->loadSubtitleFile(url);
    const SubtitleList cues = engine->subtitles();
    *context.out << "cues " << cues.size() << '\n';
    for (qsizetype i = 0; i < times.size(); ++i) {
        const std::optional<Subtitle> cue = SubtitleEngine::findSubtitle(cues, times[i]);
        *context.out << args[i + 1] << '\t' << (cue ? escaped(cue->text) : QStringLiteral("-")) << '\n';
    }
    return cues.isEmpty() ? ExitFailed : ExitOk;
}

} // namespace

QList<CommandEntry> mediaCommands()
{
    return {
        {QStringLiteral("subs"), QStringLiteral("FILE TIME..."), runSubs, false},
    };
}
