#include "HandOffTestSupport.h"

#include "Shared/SNS/SNSClient.h"
#include "Shared/SNS/SocialNetwork.h"
#include "Shared/Setting/Setting.h"
#include "files/HandOff.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/services/ProgressAlert.h"
#include "platform/ui/ViewController.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::waitUntil;

namespace {

class SocialShareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_services.emplace(m_dir.path());
        m_alerts.install();
        m_photo = m_dir.filePath(QStringLiteral("photo.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(m_photo));
        m_text = m_dir.filePath(QStringLiteral("notes.txt"));
        ASSERT_TRUE(TestSupport::writeFile(m_text, "not an image"));
        // A key window whose first view controller sits two levels down, and a navigation root.
        m_inner = new QWidget(&m_window);
        m_found = new ViewController(m_inner);
        SNSClient::defaultClient()->setPresenters(
            {[this]() -> QObject * { return &m_navigation; }, [this]() -> QObject * { return &m_window; }});
        NotificationCenter::defaultCenter()->addObserver(
            &m_observer, Notifications::EditingFinished, [this](const QVariant &) { ++m_editingFinished; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter()->removeObserver(&m_observer);
        SNSClient::defaultClient()->setPresenters({});
        Setting::sharedInstance()->deviceIsiPad = false;
        AlertPresenter::setCurrent(nullptr);
        m_services.reset();
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &alert : m_alerts.alerts())
            texts << alert.title + QStringLiteral(": ") + alert.message;
        return texts;
    }

    QTemporaryDir m_dir;
    std::optional<ScopedServices> m_services;
    RecordingAlertPresenter m_alerts;
    QString m_photo;
    QString m_text;
    QWidget m_window;
    QWidget *m_inner = nullptr;
    ViewController *m_found = nullptr;
    ViewController m_navigation;
    QObject m_observer;
    int m_editingFinished = 0;
};

TEST_F(SocialShareTest, WithoutAnAccountTheAccountAlertsShowAndNothingIsDownloaded)
{
    HandOff handOff;
    handOff.tweet(QUrl::fromLocalFile(m_photo));
    EXPECT_EQ(
        messages(), QStringList {QStringLiteral("Error: Please setup an account in Settings -> Twitter.")});

    m_alerts.clear();
    handOff.facebook(QUrl(QStringLiteral("webdav://198.18.0.7/DCIM/photo.jpg")));
    EXPECT_EQ(messages(),
        QStringList {
            QStringLiteral("Tip: Please setup an account in Settings -> Facebook and allow this app to use "
                           "your Facebook account.")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(handOff.isDownloading());
    EXPECT_EQ(m_editingFinished, 0);
}

TEST_F(SocialShareTest, TweetOpensTheComposerWithTheImageFromThePlaceOfTheLayout)
{
    RecordingNetwork network;
    const SocialNetwork::Scoped installed(&network);
    HandOff handOff;
    const struct
    {
        const char *label;
        bool tablet;
        bool image;
        QString expected;
        QObject *from;
    } cases[] = {
        {"phone, photo", false, true, QStringLiteral("composer \"\" 1 images"), &m_navigation},
        {"phone, not an image", false, false, QStringLiteral("composer \"\" 0 images"), &m_navigation},
        {"tablet, photo", true, true, QStringLiteral("composer \"\" 1 images"), m_found},
    };
    for (const auto &c : cases) {
        network.calls.clear();
        network.presentedFrom = nullptr;
        const int posted = m_editingFinished;
        Setting::sharedInstance()->deviceIsiPad = c.tablet;
        handOff.tweet(QUrl::fromLocalFile(c.image ? m_photo : m_text));
        EXPECT_EQ(network.calls, QStringList {c.expected}) << c.label;
        EXPECT_EQ(network.presentedFrom, c.from) << c.label;
        EXPECT_EQ(m_editingFinished, posted + 1) << c.label;
    }
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

TEST_F(SocialShareTest, FacebookPostGoesToTheShareDialogOrAnUploadOncePublishingIsAllowed)
{
    RecordingNetwork network;
    const SocialNetwork::Scoped installed(&network);
    HandOff handOff;
    const struct
    {
        const char *label;
        bool shareDialog;
        QStringList permissions;
        bool grant;
        QStringList expected;
    } cases[] = {
        {"share dialog", true, {}, true, {QStringLiteral("share dialog 40x30")}},
        {"publishing allowed", false, {QStringLiteral("publish_actions")}, false,
            {QStringLiteral("share dialog 40x30"), QStringLiteral("upload 40x30")}},
        {"permission granted", false, {QStringLiteral("email")}, true,
            {QStringLiteral("share dialog 40x30"), QStringLiteral("request publish_actions friends"),
                QStringLiteral("upload 40x30")}},
        {"permission refused", false, {}, false,
            {QStringLiteral("share dialog 40x30"), QStringLiteral("request publish_actions friends")}},
    };
    for (const auto &c : cases) {
        network.calls.clear();
        network.shareDialog = c.shareDialog;
        network.permissions = c.permissions;
        network.grant = c.grant;
        handOff.facebook(QUrl::fromLocalFile(m_photo));
        // The post is queued, never made inside the call.
        EXPECT_TRUE(network.calls.isEmpty()) << c.label;
        EXPECT_TRUE(waitUntil([&] { return !network.calls.isEmpty(); })) << c.label;
        QCoreApplication::processEvents();
        EXPECT_EQ(network.calls, c.expected) << c.label;
    }

    // A file that is no image posts nothing.
    network.calls.clear();
    handOff.facebook(QUrl::fromLocalFile(m_text));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(network.calls.isEmpty());
}

TEST(SNSClient, FindViewControllerSearchesTheViewTreeDepthFirst)
{
    QWidget window;
    EXPECT_EQ(SNSClient::findViewController(&window), nullptr);
    EXPECT_EQ(SNSClient::findViewController(nullptr), nullptr);
    auto *plain = new QWidget(&window);
    auto *deep = new ViewController(new QWidget(plain));
    auto *later = new ViewController(&window);
    EXPECT_EQ(SNSClient::findViewController(&window), deep);
    EXPECT_EQ(SNSClient::findViewController(later), later);
}

} // namespace
