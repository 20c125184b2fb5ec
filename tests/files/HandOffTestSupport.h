/*
 * Test doubles for handing files and pictures to something outside the application: action sheets,
 * progress alerts, desktop programs, programs on PATH and a social network. Code under test calls
 * them through the platform interfaces, or starts a script by name, and they note what was asked
 * in lists the test compares afterwards. Answers come from the test, either through public fields
 * set beforehand or by calling choose() and cancel() on a stored callback.
 */
#pragma once

#include "Shared/SNS/SocialNetwork.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "platform/services/DesktopApps.h"
#include "platform/services/ProgressAlert.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// Records the menus shown and lets the test choose an entry or close the menu.
class RecordingSheets : public ActionSheetPresenter
{
public:
    bool hasVisibleSheet() const override { return bool(m_dismissed); }
    // Closing a sheet counts as picking its cancel button, so the callback still runs; with no
    // sheet open this does nothing.
    void dismissVisibleSheet() override { choose(m_sheet.cancelButtonIndex); }
    void showSheet(const ActionSheetSpec &sheet, std::function<void(int)> dismissed) override
    {
        m_sheet = sheet;
        m_dismissed = std::move(dismissed);
        ++m_shown;
    }
    bool choose(int index)
    {
        if (!m_dismissed)
            return false;
        // The callback is taken out before it runs. A callback that shows another sheet can then
        // store its successor without it being cleared afterwards, and hasVisibleSheet() is
        // already false inside it.
        auto dismissed = std::exchange(m_dismissed, nullptr);
        dismissed(index);
        return true;
    }
    ActionSheetSpec sheet() const { return m_sheet; }
    int shown() const { return m_shown; }

private:
    ActionSheetSpec m_sheet;
    std::function<void(int)> m_dismissed;
    int m_shown = 0;
};

// The progress alert's life: "show:<title>", "update:<status>", "dismiss".
class RecordingProgress : public ProgressAlert
{
public:
    void show(const QString &title, std::function<void()> cancel) override
    {
        events << QStringLiteral("show:") + title;
        m_cancel = std::move(cancel);
    }
    void update(const QString &status, double progress) override
    {
        events << QStringLiteral("update:") + status;
        lastProgress = progress;
    }
    void dismiss() override { events << QStringLiteral("dismiss"); }
    void cancel()
    {
        // The callback stays stored after dismiss(), so a test can also cancel late; an empty one
        // is skipped.
        if (m_cancel)
            m_cancel();
    }
    QStringList events;
    double lastProgress = 0;

private:
    std::function<void()> m_cancel;
};

// Handlers by file extension; launches are recorded with the launched file's contents.
class FakeDesktopApps : public DesktopApps
{
public:
    QList<DesktopApp> handlersFor(const QString &fileName) override
    {
        asked << fileName;
        // The match is case-sensitive: "a.txt" gets two handlers to choose from, while "a.TXT" or
        // "a.jpg" gets an empty list, the case with no program for the file.
        if (fileName.endsWith(QLatin1String(".txt")) || fileName.endsWith(QLatin1String(".bin")))
            return {{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer")},
                {QStringLiteral("editor.desktop"), QStringLiteral("Editor")}};
        return {};
    }
    bool launch(const QString &id, const QString &path) override
    {
        QFile file(path);
        // The contents are read during the launch, so a test can still check them if the file is
        // changed or removed later. A file that cannot be opened is recorded with empty contents,
        // and the launch still succeeds.
        launched << Launch {id, path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()};
        return true;
    }
    struct Launch
    {
        QString id;
        QString path;
        QByteArray contents;
    };
    QStringList asked;
    QList<Launch> launched;
};

// A program first on PATH that writes the arguments it was started with, one a line, to "<name>.args".
class FakePrograms
{
public:
    FakePrograms();
    ~FakePrograms();
    bool add(const QString &name);
    // The arguments `name` was started with (waiting for it); empty when it never ran.
    QStringList argumentsOf(const QString &name, int timeoutMs = 5000) const;
    bool ran(const QString &name) const;

private:
    // The destructor's body restores PATH before this member is destroyed and its directory
    // removed.
    QTemporaryDir m_bin;
    QByteArray m_path;
};

// Records what the sharing code asks of the social network; its answers are set by the test.
class RecordingNetwork : public SocialNetwork
{
public:
    void setDefaultAppID(const QString &) override { }
    QStringList activeSessionPermissions() override { return permissions; }
    void requestNewPublishPermissions(
        const QStringList &asked, const QString &audience, std::function<void(bool)> done) override
    {
        calls << QStringLiteral("request ") + asked.join(u',') + QLatin1Char(' ') + audience;
        // The answer arrives before the call returns. A grant does not add to permissions; a test
        // that needs that sets the field itself.
        done(grant);
    }
    bool presentShareDialog(QObject *, const QString &text, const QImage &image, const QUrl &url) override
    {
        calls << QStringLiteral("share dialog %1x%2").arg(image.width()).arg(image.height());
        // A picture is expected to be shared alone, so text or a link passed along with it fails
        // the test.
        EXPECT_TRUE(text.isEmpty());
        EXPECT_TRUE(url.isEmpty());
        return shareDialog;
    }
    void uploadPhoto(const QImage &image, std::function<void(bool)> done) override
    {
        calls << QStringLiteral("upload %1x%2").arg(image.width()).arg(image.height());
        done(true);
    }
    bool hasComposerClass(const QString &name) override
    {
        EXPECT_EQ(name, QStringLiteral("TWTweetComposeViewController"));
        return true;
    }
    bool canSendTweet() override { return true; }
    void presentTweetComposer(QObject *controller, const QString &text, const QList<QImage> &images) override
    {
        calls << QStringLiteral("composer \"%1\" %2 images").arg(text).arg(images.size());
        presentedFrom = controller;
    }
    bool isFacebookServiceAvailable() override { return true; }

    QStringList calls;
    QStringList permissions;
    bool grant = true;
    bool shareDialog = true;
    QObject *presentedFrom = nullptr;
};
