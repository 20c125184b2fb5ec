/*
 * Drives the transfer bar the way the user and a running transfer do. Progress goes in through the
 * shared settings object followed by a posted notification, and comes out as the value of the
 * progress bar. A click comes out as a recorded alert, and the answer to it ends up in the cancel
 * flag of the shared FileHandle.
 */
#include "files/ui/FileTransferView.h"

#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "platform/NotificationCenter.h"
#include "platform/RecordingAlertPresenter.h"
#include "support/ScopedServices.h"

#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

class FileTransferViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_services.emplace(m_root.path());
        m_alerts.install();
    }
    void TearDown() override
    {
        m_services.reset();
        // The presenter is a member of the fixture, so the global pointer is cleared before that
        // member dies.
        AlertPresenter::setCurrent(nullptr);
    }

    RecordingAlertPresenter m_alerts;
    QTemporaryDir m_root;
    std::optional<ScopedServices> m_services;
};

TEST_F(FileTransferViewTest, BarFollowsThePublishedProgressAcrossTheWidth)
{
    FileTransferView view;
    view.resize(300, 40);
    view.show();
    EXPECT_EQ(view.sizeThatFits({300, 100}), QSize(300, view.progressView()->sizeHint().height()));
    EXPECT_EQ(view.progressView()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(view.progressView()->width(), 300);
    for (const float progress : {0.25f, 1.0f, 0.0f}) {
        // The post carries no value, so the setting has to be written first. Ending on 0 after 1
        // shows that the bar also moves back.
        Setting::sharedInstance()->transferredProgress = progress;
        NotificationCenter::defaultCenter()->post(QStringLiteral("FileTransferInProgressNotification"));
        EXPECT_EQ(view.progressView()->value(), int(progress * view.progressView()->maximum()));
    }
}

TEST_F(FileTransferViewTest, TapAsksAndOnlyYesCancels)
{
    FileTransferView view;
    view.resize(300, 10);
    for (const int button : {0, 1}) {
        SCOPED_TRACE(button);
        // The FileHandle is shared by both rounds, so the flag is cleared before No (0) and Yes
        // (1) are tried.
        FileHandle::instance()->setTransferCancelled(false);
        m_alerts.clear();
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 2));
        ASSERT_EQ(m_alerts.count(), 1);
        const auto alert = m_alerts.last();
        EXPECT_EQ(alert.title, QStringLiteral("Tip"));
        EXPECT_EQ(alert.message, QStringLiteral("Do you want to cancel?"));
        EXPECT_EQ(alert.buttons, (QStringList {QStringLiteral("No"), QStringLiteral("Yes")}));
        ASSERT_TRUE(m_alerts.answerLast(button));
        EXPECT_EQ(FileHandle::instance()->transferCancelled(), button == 1);
    }
}
