/*
 * Places recording shell scripts ahead of the real programs on PATH and reads back the arguments
 * they were started with. Scripts and records share one temporary directory, and the old PATH
 * returns when the object goes.
 */
#include "HandOffTestSupport.h"

#include "support/TestSupport.h"

FakePrograms::FakePrograms() : m_path(qgetenv("PATH"))
{
    // The test's own programs are found first.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
}

FakePrograms::~FakePrograms()
{
    qputenv("PATH", m_path);
}

bool FakePrograms::add(const QString &name)
{
    const QByteArray args = QFile::encodeName(m_bin.filePath(name + QStringLiteral(".args")));
    QFile script(m_bin.filePath(name));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // The arguments go to a temporary name that is then moved, so the .args file appears only when
    // complete and a waiting argumentsOf() cannot read half of it.
    script.write(
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + ".tmp'\n/bin/mv '" + args + ".tmp' '" + args + "'\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakePrograms::argumentsOf(const QString &name, int timeoutMs) const
{
    QFile args(m_bin.filePath(name + QStringLiteral(".args")));
    if (!TestSupport::waitUntil([&] { return args.exists(); }, timeoutMs) || !args.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool FakePrograms::ran(const QString &name) const
{
    return QFile::exists(m_bin.filePath(name + QStringLiteral(".args")));
}
