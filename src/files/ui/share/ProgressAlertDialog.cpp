/*
 * Shows one progress dialog at a time and tells a user's Cancel apart from a close by the program.
 * show() builds the dialog and keeps guarded pointers to it, update() writes into its label and
 * bar, and dismiss() closes it. The dialog deletes itself on close, which nulls those pointers, so
 * a late update() does nothing.
 */
#include "files/ui/share/ProgressAlertDialog.h"

#include "platform/Localization.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int BarScale = 1000;

} // namespace

ProgressAlertDialog::ProgressAlertDialog(QWidget *parent) : m_parent(parent) { }

ProgressAlertDialog::~ProgressAlertDialog()
{
    // The dialog may belong to a parent widget and would otherwise outlive this object.
    dismiss();
}

void ProgressAlertDialog::show(const QString &title, std::function<void()> cancel)
{
    // Closes an earlier dialog without running its cancel callback.
    dismiss();
    // A modal widget already up becomes the parent; otherwise it could block the new dialog.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QLatin1String(ObjectName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    auto *status = new QLabel(dialog);
    QFont small = status->font();
    small.setPointSize(12);
    status->setFont(small);
    status->setWordWrap(true);
    status->setFixedSize(242, 2 * status->fontMetrics().lineSpacing() + 4);
    auto *bar = new QProgressBar(dialog);
    bar->setRange(0, BarScale);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(260);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(heading);
    layout->addWidget(status);
    layout->addWidget(bar);
    layout->addWidget(buttons);

    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Only the user's Cancel (or closing the dialog) cancels; dismiss() closes it quietly.
    QObject::connect(dialog, &QDialog::rejected, dialog, [cancel = std::move(cancel)] {
        if (cancel)
            cancel();
    });
    m_dialog = dialog;
    m_status = status;
    m_bar = bar;
    dialog->open();
}

void ProgressAlertDialog::update(const QString &status, double progress)
{
    if (!m_dialog)
        return;
    // Two lines at most, cut at the end.
    const QFontMetrics metrics = m_status->fontMetrics();
    // Elision measures a single long line, so the limit is two label widths less one average
    // character: 2 * 242 - 7 = 477 pixels for a 7-pixel character.
    m_status->setText(
        metrics.elidedText(status, Qt::ElideRight, 2 * m_status->width() - metrics.averageCharWidth()));
    // Out-of-range progress is clamped: 0.5 gives 500, 1.7 gives 1000.
    m_bar->setValue(int(std::clamp(progress, 0.0, 1.0) * BarScale));
}

void ProgressAlertDialog::dismiss()
{
    if (!m_dialog)
        return;
    QDialog *dialog = m_dialog;
    // Cleared before accept(), so a nested dismiss() reached from its signals finds no dialog.
    m_dialog = nullptr;
    // Quietly: accept() emits no rejected().
    dialog->accept();
}
