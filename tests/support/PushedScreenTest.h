#pragma once

// Needs the HTTP test support library (HttpTest).
#include "support/HttpTestSupport.h"
#include "support/RecordingRouter.h"
#include "support/RecordingSheetPresenter.h"

#include "Shared/Setting/Setting.h"
#include "platform/Background.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"

#include <QPointer>
#include <QSize>
#include <memory>

// A screen pushed over a root screen in a shown window, with recorded alerts, menus and hand-overs.
class PushedScreenTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        m_alerts.install();
        ActionSheetPresenter::setCurrent(&m_sheets);
        m_router = std::make_unique<RecordingRouter>();
        m_docs = Setting::sharedInstance()->docPath;
    }
    void TearDown() override
    {
        closeWindow();
        m_router.reset();
        ActionSheetPresenter::setCurrent(nullptr);
        AlertPresenter::setCurrent(nullptr);
        HttpTest::TearDown();
    }

    // The root screen in a shown window of `size`, to push the screen under test on `m_nav`.
    void showRoot(const QSize &size)
    {
        m_root = new ViewController;
        m_nav = new NavigationController(m_root);
        m_host = std::make_unique<WindowHost>();
        m_host->setRootViewController(m_nav);
        m_host->resize(size);
        m_host->show();
    }
    // Closes the window and lets the work its screens started end.
    void closeWindow()
    {
        m_host.reset();
        Background::waitForIdle();
    }

    RecordingAlertPresenter m_alerts;
    RecordingSheetPresenter m_sheets;
    std::unique_ptr<RecordingRouter> m_router;
    std::unique_ptr<WindowHost> m_host;
    QPointer<ViewController> m_root;
    QPointer<NavigationController> m_nav;
    QString m_docs;
};
