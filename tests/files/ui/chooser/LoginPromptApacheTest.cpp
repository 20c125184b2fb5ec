#include "ChooserTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "shell/ui/login/LoginPromptDialog.h"
#include "support/TestSupport.h"

#include "Shared/HTTP/NetworkLimits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>

namespace {

// The tests hold no pointer to the dialog, so it is looked up among the application's top-level
// windows. A hidden dialog is passed over, which lets a null result mean that no pop-up is on
// screen.
LoginPromptDialog *shownPrompt()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<LoginPromptDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class LoginPromptApacheTest : public ChooserTest
{
protected:
    void SetUp() override
    {
        ChooserTest::SetUp();
        ASSERT_TRUE(m_apache.addFile(QStringLiteral("a.txt"), "a"));
    }
    // Lists the root on a worker while `user` acts on each pop-up it sees on the main thread.
    bool listWith(const std::function<void(LoginPromptDialog *)> &user)
    {
        QTimer watch;
        // The timer fires every 20 ms and would meet the same dialog many times. The property
        // marks a dialog as handled, so m_shown counts dialogs and not ticks.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (LoginPromptDialog *dialog = shownPrompt(); dialog && !dialog->property("seen").toBool()) {
                // Marked before the callback runs, because the callback may close the dialog.
                dialog->setProperty("seen", true);
                ++m_shown;
                user(dialog);
            }
        });
        watch.start(20);
        bool ok = false;
        HttpTestSupport::onWorker([&] {
            WebDAVClient client;
            FileItemList list;
            ok = client.listDir(itemUrl(QStringLiteral("/")), list);
        });
        return ok;
    }

    // Hides the member of the same name in ChooserTest, so SetUp and the tests here use the server
    // with the password.
    ApacheServer m_apache {ApacheServer::Options {QStringLiteral("admin:s3cret"), true}};
    int m_shown = 0;
};

TEST_F(LoginPromptApacheTest, ThePopUpAsksForThePasswordAndConnects)
{
    ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
    useReader(m_apache.baseUrl());
    const bool ok = listWith([](LoginPromptDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Login"));
        QLineEdit *field = dialog->passwordField();
        EXPECT_EQ(
            field->placeholderText(), QStringLiteral("Password for %1").arg(Setting::localizedAppName()));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->isClearButtonEnabled());
        EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(dialog->connectButton()->text(), QStringLiteral("Connect"));
        QTest::keyClicks(field, QStringLiteral("s3cret"));
        QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(m_shown, 1);
    // Asserted first because the next check dereferences the result. The password is kept under
    // the host key of the server's base URL.
    ASSERT_TRUE(CredentialCache::lookup(CredentialCache::hostKey(m_apache.baseUrl())));
    EXPECT_EQ(CredentialCache::lookup(CredentialCache::hostKey(m_apache.baseUrl()))->password,
        QStringLiteral("s3cret"));
    EXPECT_FALSE(shownPrompt());
}

TEST_F(LoginPromptApacheTest, CancelOrClosingTheWindowEndsTheRequest)
{
    ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
    useReader(m_apache.baseUrl());
    // The button and the Escape key must have the same outcome.
    const std::function<void(LoginPromptDialog *)> answers[] = {
        [](LoginPromptDialog *dialog) { QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton); },
        [](LoginPromptDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
    };
    for (const auto &answer : answers) {
        m_shown = 0;
        EXPECT_FALSE(listWith(answer));
        EXPECT_EQ(m_shown, 1);
        // An empty cache also matters for the second round: a password stored by the first would
        // let the listing succeed without a pop-up.
        EXPECT_FALSE(CredentialCache::lookup(CredentialCache::hostKey(m_apache.baseUrl())));
        EXPECT_FALSE(shownPrompt());
    }
}

TEST_F(LoginPromptApacheTest, APopUpLeftAloneEndsItsRequestWithinTheListingBound)
{
    ASSERT_TRUE(m_apache.start()) << m_apache.error().toStdString();
    useReader(m_apache.baseUrl());
    // Shortens the bound to 1.5 s. The check below allows 15 s, ten times as much, so a slow
    // machine does not fail it while an endless wait still would.
    NetworkLimits::setListingTimeout(std::chrono::milliseconds(1500));
    QElapsedTimer clock;
    clock.start();
    // The callback does nothing, so the pop-up stays unanswered until the request gives up.
    EXPECT_FALSE(listWith([](LoginPromptDialog *) {}));
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(m_shown, 1);
    // The request stopped waiting: its pop-up closes unanswered.
    EXPECT_TRUE(TestSupport::waitUntil([] { return !shownPrompt(); }));
    EXPECT_FALSE(CredentialCache::lookup(CredentialCache::hostKey(m_apache.baseUrl())));
}
