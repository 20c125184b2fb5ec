#pragma once

#include "platform/ui/BlueTitleViewController.h"

#include <QUrl>

class RichTextView;

// The document viewer screen; its view holds the logic.
class Phone_RichTextVC : public BlueTitleViewController
{
    Q_OBJECT
public:
    explicit Phone_RichTextVC(QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    // Shows the document of url().
    void load();
    RichTextView *richTextView() const { return m_view; }

private:
    QUrl m_url;
    RichTextView *m_view = nullptr;
};
