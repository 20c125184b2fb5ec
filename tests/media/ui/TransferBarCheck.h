#pragma once

#include "Shared/Setting/Setting.h"
#include "files/ui/FileTransferView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

// A library's transfer bar appears directly above its toolbar while a transfer runs, the content
// makes room for it, and both go back once the transfer ends (start and end share one post).
inline void expectTransferBarFollowsTransfers(QWidget *view, QWidget *content, Toolbar *footer)
{
    // Shown, so that a resize is laid out at once.
    view->show();
    auto *bar = view->findChild<FileTransferView *>();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisibleTo(view));
    const int contentHeight = content->height();
    EXPECT_EQ(contentHeight, footer->geometry().top());

    Setting::sharedInstance()->inTransferring = true;
    NotificationCenter::defaultCenter()->post(Notifications::FileStartTransferring);
    EXPECT_TRUE(bar->isVisibleTo(view));
    EXPECT_EQ(bar->geometry().bottom() + 1, footer->geometry().top()) << "directly above the toolbar";
    EXPECT_EQ(content->geometry().bottom() + 1, bar->geometry().top()) << "the content ends at the bar";
    EXPECT_GT(bar->height(), 0);

    // A resize while the transfer runs keeps the bar in its place.
    view->resize(view->width() + 40, view->height() + 60);
    EXPECT_EQ(bar->geometry().bottom() + 1, footer->geometry().top());
    EXPECT_EQ(bar->width(), view->width());

    Setting::sharedInstance()->inTransferring = false;
    NotificationCenter::defaultCenter()->post(Notifications::FileStartTransferring);
    EXPECT_FALSE(bar->isVisibleTo(view));
    EXPECT_EQ(content->height(), footer->geometry().top());
    view->resize(view->width() - 40, view->height() - 60);
    EXPECT_EQ(content->height(), contentHeight);
}
