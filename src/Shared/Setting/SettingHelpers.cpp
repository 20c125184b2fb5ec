/*
 * Supplies message texts, main-thread notifications, keychain look-ups, unique identifiers and
 * unused file names to the rest of the program. Message texts are localized first and then have
 * their placeholders filled, and the display is handed to the main thread, so a worker may ask for
 * a message directly. The password look-up runs under a mutex of its own, separate from the one
 * for the current reader. File naming tests candidates on disk one after another, and counts a
 * dangling link as an occupied name.
 */
#include "Shared/Setting/Setting.h"

#include "AppInfo.h"
#include "Shared/Setting/SettingInternal.h"
#include "platform/Alerts.h"
#include "platform/CredentialStore.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QFileInfo>
#include <QUuid>
#include <limits>

namespace {

// Fills each "%@" in turn; a "%@" inside an argument is never expanded again.
QString fillPlaceholders(const QString &format, const QStringList &args)
{
    QString out;
    qsizetype next = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = format.indexOf(QLatin1String("%@"), from);
        if (at < 0 || next >= args.size())
            break;
        out += QStringView(format).mid(from, at - from);
        out += args.at(next++);
        from = at + 2;
    }
    // Copies what follows the last filled placeholder. If the arguments run out first, the
    // remaining "%@" stay in the text as they are; surplus arguments are dropped.
    out += QStringView(format).mid(from);
    return out;
}

// A dangling symbolic link still takes the name.
bool pathTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

void Setting::postNotificationOnMainThread(const QString &name, const QVariant &object, bool waitUntilDone)
{
    NotificationCenter::defaultCenter()->postOnMainThread(name, object, waitUntilDone);
}

void Setting::showMessage(const QString &message, const QString &title)
{
    runOnMain([message, title] { AlertPresenter::current()->showMessage(message, title); });
}

void Setting::showReconnectMessage()
{
    // All three steps share one main-thread task because only that thread may write the current
    // reader. The reader is cleared before the notification is posted, so a receiver that asks for
    // serverItem() no longer gets the old one.
    runOnMain([] {
        showMessage(fillPlaceholders(localized("Please reconnect to %@ again!"), {localizedAppName()}),
            localized("Tip"));
        sharedInstance()->setServerItem(nullptr);
        postNotificationOnMainThread(Notifications::ZKWRebooting);
    });
}

void Setting::showLocationServicesMessage()
{
    const QString format =
        localized("%@ requires Location Services to be enabled. Please turn it on in Settings "
                  "-> Privacy -> Photos/Location Services -> %@ (ON).");
    showMessage(fillPlaceholders(format, {localizedAppName(), appName()}), QString());
}

QString Setting::appName()
{
    return QString::fromUtf8(AppInfo::bundleName);
}

QString Setting::localizedAppName()
{
    return localized("Zembrik Wireless");
}

bool Setting::getFromKeychain(const QString &server, QVariantMap &dictionary)
{
    std::lock_guard lock(m_keychainMutex);
    CredentialStore *store = CredentialStore::current();
    if (!store)
        return false;
    const auto item = store->findInternetPassword(server);
    if (!item)
        return false;
    dictionary.insert(QStringLiteral("acct"), item->account);
    dictionary.insert(QStringLiteral("sdmn"), item->securityDomain);
    // An entry without a password still fills "acct" and "sdmn" and sets an empty "v_Data", yet
    // returns false. Go by the return value, not by the keys present. Without a store or an entry
    // the dictionary is left untouched.
    if (!item->password) {
        dictionary.insert(QStringLiteral("v_Data"), QString());
        return false;
    }
    dictionary.insert(QStringLiteral("v_Data"), *item->password);
    return true;
}

QString Setting::generateGUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString Setting::getIncrementFileNameInPath(const QString &folder, const QString &name)
{
    const QString original = SettingInternal::joinPath(folder, name);
    if (!pathTaken(original))
        return original;

    // A leading period marks a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".profile" has its period at 0 and is all stem, giving ".profile(1)"; "a.tar.gz" splits at
    // the last period and gives "a.tar(1).gz".
    const bool hasExtension = dot > 0;
    QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot + 1) : QString();

    // Drops an existing counter so that numbers don't pile up: "photo(3).jpg" has the stem "photo"
    // and is tried as "photo(1).jpg", not "photo(3)(1).jpg". Empty parentheses are dropped too,
    // while "photo(old)" is kept whole.
    if (stem.endsWith(QLatin1Char(')'))) {
        const qsizetype open = stem.lastIndexOf(QLatin1Char('('));
        if (open >= 0) {
            bool digits = true;
            for (qsizetype i = open + 1; i < stem.size() - 1; ++i) {
                const QChar c = stem.at(i);
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                    digits = false;
                    break;
                }
            }
            if (digits)
                stem.truncate(open);
        }
    }

    for (int n = 1; n < std::numeric_limits<int>::max(); ++n) {
        QString candidate = stem + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        if (hasExtension)
            candidate += QLatin1Char('.') + extension;
        const QString path = SettingInternal::joinPath(folder, candidate);
        if (!pathTaken(path))
            return path;
    }
    // Reached only when every number is taken; the path returned here is then one that already
    // exists.
    return original;
}
