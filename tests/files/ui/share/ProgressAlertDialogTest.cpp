#include "files/ui/share/ProgressAlertDialog.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(ProgressAlertDialog, ShowsTheStatusAndAFullBarAtMostAndOnlyTheUserCancels)
{
    QWidget window;
    window.show();
    ProgressAlertDialog alert(&window);
    int cancels = 0;
    alert.show(QStringLiteral("Opening ..."), [&] { ++cancels; });
    QDialog *dialog = alert.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Opening ..."));
    auto *bar = dialog->findChild<QProgressBar *>();
    ASSERT_NE(bar, nullptr);

    alert.update(QStringLiteral("Opening notes.txt 50.0% ..."), 0.5);
    EXPECT_EQ(double(bar->value()) / bar->maximum(), 0.5);
    bool shown = false;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        shown = shown || label->text() == QStringLiteral("Opening notes.txt 50.0% ...");
    EXPECT_TRUE(shown);
    alert.update(QStringLiteral("Opening notes.txt ..."), 1.7);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Closing it from the code is no cancel.
    const QPointer<QDialog> first = dialog;
    alert.dismiss();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(cancels, 0);
    alert.update(QStringLiteral("late"), 0.3);

    alert.show(QStringLiteral("Opening ..."), [&] { ++cancels; });
    QPushButton *cancel = nullptr;
    for (QPushButton *button : alert.dialog()->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
}
