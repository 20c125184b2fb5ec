#pragma once

#include "platform/Installable.h"

#include <QList>
#include <QString>

// A program of the desktop that can open a file.
struct DesktopApp
{
    QString id; // the desktop entry's id ("org.gnome.gedit.desktop")
    QString name; // as the desktop shows it
};

// The desktop's handlers of a file type (the GIO application database) and their launch.
class DesktopApps : public Installable<DesktopApps>
{
public:
    virtual ~DesktopApps() = default;
    // The programs registered for the type of `fileName` (guessed from the name), the default first.
    virtual QList<DesktopApp> handlersFor(const QString &fileName) = 0;
    // Starts program `id` with the file at `path`; true when it was started.
    virtual bool launch(const QString &id, const QString &path) = 0;
};
template<>
DesktopApps *Installable<DesktopApps>::fallback();
