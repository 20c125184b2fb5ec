/*
 * Gives chooser tests a shown navigation window, a shell router that presents into it and a
 * recorder for alerts, built anew for each test on top of HttpTest. Set-up runs from the window to
 * the router that looks it up, and tear-down takes them apart the other way round. The storage
 * list is not part of set-up: a test that needs it calls useStorages() itself.
 */
#pragma once

#include "support/HttpTestSupport.h"

#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "shell/ShellRouter.h"

#include <QPointer>
#include <memory>

// A shown window whose navigation controller presents what the shell's router opens, against a
// fresh Apache.
class ChooserTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        m_alerts.install();
        m_root = new ViewController;
        m_navigation = std::make_unique<NavigationController>(m_root);
        m_navigation->resize(1024, 700);
        m_navigation->show();
        // The lambda reads m_navigation at the moment of each call, so the router keeps no pointer
        // to the controller here.
        m_router = std::make_unique<ShellRouter>([this] { return m_navigation.get(); });
    }
    void TearDown() override
    {
        FileHandle::resetForTesting();
        // The router goes while the controller its lambda returns still exists.
        m_router.reset();
        m_navigation.reset();
        AlertPresenter::setCurrent(nullptr);
        HttpTest::TearDown();
    }

    // Offline Files and the reader's USB drive, in that order.
    void useStorages()
    {
        auto offline = std::make_shared<StorageInfo>();
        offline->type = 11;
        offline->available = true;
        offline->name = QStringLiteral("Offline Files");
        // docPath has no trailing slash, so one is added to make the URL name a folder.
        offline->url = QUrl::fromLocalFile(Setting::sharedInstance()->docPath + QLatin1Char('/'));
        auto usb = std::make_shared<StorageInfo>();
        usb->type = 12;
        usb->available = true;
        usb->name = QStringLiteral("usbslot");
        usb->url = itemUrl(QStringLiteral("/usbslot/"));
        Setting::sharedInstance()->storages = {offline, usb};
    }

    QString documents(const QString &name) const
    {
        return Setting::sharedInstance()->docPath + QLatin1Char('/') + name;
    }

    ApacheServer m_apache;
    RecordingAlertPresenter m_alerts;
    QPointer<ViewController> m_root;
    std::unique_ptr<NavigationController> m_navigation;
    std::unique_ptr<ShellRouter> m_router;
};
