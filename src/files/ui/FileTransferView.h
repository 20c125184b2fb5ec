#pragma once

#include <QWidget>

class QProgressBar;

// The thin transfer progress bar shown while a copy or move runs; a tap asks whether to cancel.
class FileTransferView : public QWidget
{
    Q_OBJECT
public:
    explicit FileTransferView(QWidget *parent = nullptr);
    ~FileTransferView() override;

    QSize sizeThatFits(const QSize &size) const;
    QSize sizeHint() const override;
    QProgressBar *progressView() const { return m_progressView; }

    // Sets the bar to the published transfer progress.
    void onFileTransferring();
    // The cancel question.
    void onCancel();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void layoutSubviews();

    QProgressBar *m_progressView = nullptr;
    bool m_secondClick = false;
};
