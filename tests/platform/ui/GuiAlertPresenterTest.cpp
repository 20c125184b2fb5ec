/*
 * Checks that alerts open without blocking the caller and answer once, on the main thread, and
 * only while their context lives. A test opens an alert through a GuiAlertPresenter, finds its
 * dialog with openAlerts(), clicks or types as a user would, and compares what the callback
 * stored. The list of open alerts is not tied to one presenter, so the tests that open alerts
 * finish with closeAll(); otherwise the next test would count the leftovers.
 */
#include "platform/ui/GuiAlertPresenter.h"
#include "OpenAlerts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Searches all descendants, so it does not depend on how a dialog nests its buttons. The text must
// match exactly, which keeps "Overwrite" apart from "Overwrite all"; null means no such button.
QAbstractButton *buttonNamed(QDialog *dialog, const QString &text)
{
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void closeAll()
{
    for (QDialog *d : openAlerts())
        d->done(QDialog::Rejected);
    // Closed dialogs may still wait for their posted deletion, which no event loop would run
    // between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What a callback reported. The -1 values differ from the tags and indexes used here, and calls
// tells one answer from a repeated one.
struct Answer
{
    int calls = 0;
    int tag = -1;
    int index = -1;
    QString text;
};

} // namespace

TEST(GuiAlertPresenter, ConfirmationAnswersTheTagAndTappedIndexLater)
{
    const QStringList buttons = {QStringLiteral("Cancel"), QStringLiteral("Overwrite"),
        QStringLiteral("Overwrite all"), QStringLiteral("Skip"), QStringLiteral("Skip All")};
    // Each of the five buttons gets its own alert, so the index is checked against the position in
    // the list, 0 to 4, and not only for the first or last button.
    for (int tapped = 0; tapped < buttons.size(); ++tapped) {
        SCOPED_TRACE(tapped);
        GuiAlertPresenter alerts;
        QObject context;
        Answer a;
        alerts.showConfirmation(10, QStringLiteral("Error"), QStringLiteral("File already exists: a.txt"),
            buttons, &context, [&](int tag, int index) {
                ++a.calls;
                a.tag = tag;
                a.index = index;
            });
        // Non-blocking: the call returned with the alert up and no answer yet.
        const auto alertsUp = openAlerts();
        ASSERT_EQ(alertsUp.size(), 1);
        EXPECT_EQ(a.calls, 0);
        auto *box = qobject_cast<QMessageBox *>(alertsUp.first());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("a.txt")));
        QTest::mouseClick(buttonNamed(box, buttons.at(tapped)), Qt::LeftButton);
        // The answer has arrived by the time the click returns; the test does not wait for it.
        EXPECT_EQ(a.calls, 1);
        EXPECT_EQ(a.tag, 10);
        EXPECT_EQ(a.index, tapped);
        closeAll();
    }
}

// Escape counts as the button at index 0, so the declining choice has to come first in the list:
// here the answer is 0 for "No" and not 1 for "Yes".
TEST(GuiAlertPresenter, EscapeAnswersWithTheFirstButton)
{
    GuiAlertPresenter alerts;
    QObject context;
    Answer a;
    alerts.showConfirmation(4096, QString(), QStringLiteral("Reboot?"),
        {QStringLiteral("No"), QStringLiteral("Yes")}, &context, [&](int tag, int index) {
            ++a.calls;
            a.tag = tag;
            a.index = index;
        });
    ASSERT_EQ(openAlerts().size(), 1);
    QTest::keyClick(openAlerts().first(), Qt::Key_Escape);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(a.tag, 4096);
    closeAll();
}

// The context guards the callback. Its death leaves both alerts on the screen, but a tap on OK
// then calls nothing, so a callback cannot reach into an owner that is gone.
TEST(GuiAlertPresenter, DeadContextGetsNoAnswer)
{
    GuiAlertPresenter alerts;
    auto context = std::make_unique<QObject>();
    Answer a;
    alerts.showConfirmation(1, QStringLiteral("t"), QStringLiteral("m"), {QStringLiteral("OK")},
        context.get(), [&](int, int) { ++a.calls; });
    alerts.showTextInput(2, QStringLiteral("t"), QStringLiteral("m"), QString(), false,
        {QStringLiteral("Cancel"), QStringLiteral("OK")}, context.get(),
        [&](int, int, const QString &) { ++a.calls; });
    // Destroyed while both alerts are open and before a button is tapped.
    context.reset();
    const auto up = openAlerts();
    ASSERT_EQ(up.size(), 2);
    for (QDialog *d : up)
        QTest::mouseClick(buttonNamed(d, QStringLiteral("OK")), Qt::LeftButton);
    EXPECT_EQ(a.calls, 0);
    closeAll();
}

TEST(GuiAlertPresenter, TextInputReturnsTheTypedText)
{
    struct Case
    {
        bool secure;
        QLineEdit::EchoMode echo;
    };
    for (const Case c : {Case {false, QLineEdit::Normal}, Case {true, QLineEdit::Password}}) {
        SCOPED_TRACE(c.secure);
        GuiAlertPresenter alerts;
        QObject context;
        Answer a;
        alerts.showTextInput(3, QStringLiteral("Password"), QStringLiteral("Enter the password"),
            QStringLiteral("pre"), c.secure, {QStringLiteral("Cancel"), QStringLiteral("OK")}, &context,
            [&](int tag, int index, const QString &text) {
                ++a.calls;
                a.tag = tag;
                a.index = index;
                a.text = text;
            });
        ASSERT_EQ(openAlerts().size(), 1);
        QDialog *dialog = openAlerts().first();
        // Looked up by object name, so renaming the field in the presenter breaks this test.
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("zkAlertField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), c.echo);
        EXPECT_EQ(field->text(), QStringLiteral("pre"));
        // Removes the preset text, or the typed characters would be added to "pre".
        field->clear();
        // The quote in the middle checks that the text comes back unchanged, without escaping or
        // trimming.
        QTest::keyClicks(field, QStringLiteral("s3cr\"t"));
        QTest::mouseClick(buttonNamed(dialog, QStringLiteral("OK")), Qt::LeftButton);
        EXPECT_EQ(a.calls, 1);
        EXPECT_EQ(a.tag, 3);
        EXPECT_EQ(a.index, 1);
        EXPECT_EQ(a.text, QStringLiteral("s3cr\"t"));
        // Answered once: the dialog's own closing does not answer again.
        EXPECT_TRUE(openAlerts().isEmpty());
        EXPECT_EQ(a.calls, 1);
        closeAll();
    }
}

TEST(GuiAlertPresenter, MessageHasOneOkButtonAndNeedsNoContext)
{
    GuiAlertPresenter alerts;
    alerts.showMessage(QStringLiteral("Please setup an Email account at first."), QString());
    const auto up = openAlerts();
    ASSERT_EQ(up.size(), 1);
    auto *box = qobject_cast<QMessageBox *>(up.first());
    ASSERT_NE(box, nullptr);
    // With an empty title the message itself is the main text. When there is a title, the message
    // is found in informativeText() instead, as the other tests read it.
    EXPECT_EQ(box->text(), QStringLiteral("Please setup an Email account at first."));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));
    QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    EXPECT_TRUE(openAlerts().isEmpty());
    closeAll();
}

TEST(GuiAlertPresenter, IsInstallableAsTheCurrentPresenter)
{
    GuiAlertPresenter alerts;
    AlertPresenter::setCurrent(&alerts);
    EXPECT_EQ(AlertPresenter::current(), &alerts);
    // The presenter is a local object, so the global pointer must let go of it before the test
    // returns.
    AlertPresenter::setCurrent(nullptr);
    EXPECT_NE(AlertPresenter::current(), &alerts);
}

// A worker thread may ask for an alert, but widgets belong to the main thread, so both the dialog
// and the callback have to run there.
TEST(GuiAlertPresenter, AWorkersAlertOpensAndAnswersOnTheMainThread)
{
    GuiAlertPresenter alerts;
    QObject context;
    Answer a;
    bool answeredOnMain = false;
    std::thread worker([&] {
        alerts.showConfirmation(10, QStringLiteral("Error"), QStringLiteral("File already exists: b"),
            {QStringLiteral("Cancel"), QStringLiteral("Skip")}, &context, [&](int tag, int index) {
                ++a.calls;
                a.tag = tag;
                a.index = index;
                answeredOnMain = QThread::currentThread() == qApp->thread();
            });
    });
    // The main thread handles no events while it waits here, so showConfirmation() must return on
    // the worker without waiting for the dialog; otherwise both threads would block each other.
    worker.join();
    // The dialog can open only after the join, once the main thread handles events again.
    ASSERT_TRUE(TestSupport::waitUntil([] { return openAlerts().size() == 1; }));
    QTest::mouseClick(buttonNamed(openAlerts().first(), QStringLiteral("Skip")), Qt::LeftButton);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.index, 1);
    EXPECT_TRUE(answeredOnMain);
    closeAll();
}

TEST(GuiAlertPresenter, AnAlertOpenedFromAnAnswerStaysWhenTheAnsweredOneCloses)
{
    // A warning shown from the answer of a prompt (a duplicate folder name) must outlive the prompt.
    for (const bool textInput : {true, false}) {
        SCOPED_TRACE(textInput);
        GuiAlertPresenter alerts;
        QWidget window;
        window.resize(400, 300);
        window.show();
        // showMessage() takes no context, so this window is what the warning gets as its parent.
        // Were it a child of the prompt, it would be deleted together with it.
        alerts.setFallbackParent(&window);
        // The default argument lets one lambda serve both callbacks: a confirmation passes two
        // arguments, a text input three. Index 1 is "Save".
        const auto warn = [&alerts](int, int button, const QString & = {}) {
            if (button == 1)
                alerts.showMessage(QStringLiteral("That folder already exists."), QStringLiteral("Error"));
        };
        const QStringList buttons {QStringLiteral("Cancel"), QStringLiteral("Save")};
        if (textInput)
            alerts.showTextInput(100, QStringLiteral("New folder"), {}, {}, false, buttons, &window, warn);
        else
            alerts.showConfirmation(1, QStringLiteral("New folder"), {}, buttons, &window, warn);
        ASSERT_EQ(openAlerts().size(), 1);
        QDialog *prompt = openAlerts().first();
        QTest::mouseClick(buttonNamed(prompt, QStringLiteral("Save")), Qt::LeftButton);
        // Runs the prompt's pending deletion, the moment at which a warning tied to the prompt
        // would disappear too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto up = openAlerts();
        // Exactly one alert means that the prompt is gone and the warning is still up.
        ASSERT_EQ(up.size(), 1);
        auto *box = qobject_cast<QMessageBox *>(up.first());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->informativeText(), QStringLiteral("That folder already exists."));
        EXPECT_EQ(box->parentWidget(), &window);
        closeAll();
    }
}
