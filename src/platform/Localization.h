#pragma once

#include <QCoreApplication>
#include <QString>

// Every text a user sees goes through the string tables, keyed by its English wording.
inline QString localized(const char *english)
{
    return QCoreApplication::translate("Zembrik", english);
}
