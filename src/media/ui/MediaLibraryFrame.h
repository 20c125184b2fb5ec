#pragma once

#include <QObject>

class FileTransferView;
class QWidget;
class Toolbar;

// How a media library lays out its view: the toolbar at the bottom, the transfer bar directly above it
// while a copy or move runs, and the content in the rest.
class MediaLibraryFrame : public QObject
{
    Q_OBJECT
public:
    MediaLibraryFrame(QWidget *view, QWidget *content, Toolbar *footer);

    void layout();
    FileTransferView *transferBar() const { return m_transferBar; }

private:
    QWidget *m_view;
    QWidget *m_content;
    Toolbar *m_footer;
    FileTransferView *m_transferBar;
};
