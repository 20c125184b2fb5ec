/*
 * Holds the URL and optional entry for a FileInfoView until the view loads.
 */
#pragma once

#include "Shared/Setting/FileItem.h"
#include "platform/ui/ViewController.h"

#include <QUrl>

class FileInfoView;

// The "File Info" screen: pushed on a phone, a 320 x 420 popover on a tablet.
class FileInfoVC : public ViewController
{
    Q_OBJECT
public:
    explicit FileInfoVC(QWidget *parent = nullptr);
    ~FileInfoVC() override;

    FileInfoView *infoView() const { return m_view; }
    QUrl url() const { return m_url; }
    // Only stores the value: viewDidLoad() passes it on, so set it before the view loads.
    void setUrl(const QUrl &url) { m_url = url; }
    FileItemPtr fileItem() const { return m_fileItem; }
    void setFileItem(const FileItemPtr &item) { m_fileItem = item; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Created with this controller as its Qt parent, which deletes it.
    FileInfoView *m_view = nullptr;
    QUrl m_url;
    FileItemPtr m_fileItem;
};
