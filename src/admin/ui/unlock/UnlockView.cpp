/*
 * Takes a passcode and has it checked on a background worker instead of the UI thread. An attempt
 * disables both controls before the check starts and a failed one enables them again, so the user
 * cannot start a second check while one runs. The outcome returns through a callback that reports
 * it with verified() and then records the unlock or shows an error.
 */
#include "admin/ui/unlock/UnlockView.h"

#include "Shared/Setting/Setting.h"
#include "admin/USBUnlock.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/ui/ImageNamed.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

UnlockView::UnlockView(QWidget *parent)
    : QWidget(parent),
      m_txtPassword(new QLineEdit(this)),
      m_btnUnlock(new QPushButton(localized("Unlock"), this)),
      m_ivIcon(new QLabel(this))
{
    setAutoFillBackground(true);
    m_txtPassword->setObjectName(QStringLiteral("txtPassword"));
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtPassword->setAlignment(Qt::AlignCenter);
    m_txtPassword->setPlaceholderText(localized("Passcode"));
    m_txtPassword->setClearButtonEnabled(true);
    m_txtPassword->setStyleSheet(QStringLiteral(
        "QLineEdit { font-size: 14px; border: 1px solid #cccccc; border-radius: 4px; background: white; }"));
    m_btnUnlock->setObjectName(QStringLiteral("btnUnlock"));
    m_btnUnlock->setFlat(true);
    m_btnUnlock->setStyleSheet(QStringLiteral("QPushButton { color: #333333; font-size: 14px; border: none; }"
                                              "QPushButton:disabled { color: #aaaaaa; }"));
    // The field starts empty and textChanged() runs only on a change, so the matching disabled
    // state has to be set here.
    m_btnUnlock->setEnabled(false);
    m_ivIcon->setPixmap(QPixmap::fromImage(imageNamed(QStringLiteral("unlock"))));
    connect(m_txtPassword, &QLineEdit::textChanged, this, &UnlockView::textChanged);
    connect(m_txtPassword, &QLineEdit::returnPressed, this, [this] {
        // Return reaches this handler whatever the state of the button, so the empty check is
        // needed here too.
        if (m_txtPassword->text().isEmpty())
            return;
        m_txtPassword->clearFocus();
        unlock();
    });
    connect(m_btnUnlock, &QPushButton::clicked, this, &UnlockView::unlock);
}

void UnlockView::textChanged()
{
    m_btnUnlock->setEnabled(!m_txtPassword->text().isEmpty());
}

void UnlockView::unlock()
{
    const QString passcode = m_txtPassword->text();
    m_btnUnlock->setEnabled(false);
    m_txtPassword->setEnabled(false);
    Background::run(
        this, [passcode] { return USBUnlock::verify(passcode); },
        [this](std::optional<bool> accepted) {
            // A check that delivered no result counts as a refusal.
            const bool ok = accepted.value_or(false);
            emit verified(ok);
            if (ok)
                USBUnlock::markUnlocked();
            else
                onFail();
        });
}

void UnlockView::onFail()
{
    // The rejected text stays in the field for correction.
    m_btnUnlock->setEnabled(true);
    m_txtPassword->setEnabled(true);
    Setting::showMessage(localized("Could not unlock the USB drive, please try again!"), localized("Error"));
}

void UnlockView::resizeEvent(QResizeEvent *)
{
    const int w = width();
    m_txtPassword->setGeometry((w - 192) / 2, 26, 192, 30);
    const QSize icon = imagePointSize(imageNamed(QStringLiteral("unlock"))).toSize();
    const QSize button = m_btnUnlock->sizeHint();
    // Icon and button are centred as one row with a gap of 10. For w = 320, an icon 20 wide and a
    // button 60 wide, the row is 90 wide and starts at 115.
    const int rowWidth = icon.width() + 10 + button.width();
    const int centre = 64 + button.height() / 2;
    const int left = (w - rowWidth) / 2;
    m_ivIcon->setGeometry(left, centre - icon.height() / 2, icon.width(), icon.height());
    m_btnUnlock->setGeometry(
        left + icon.width() + 10, centre - button.height() / 2, button.width(), button.height());
}
