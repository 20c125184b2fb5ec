#pragma once

#include <QList>
#include <QUrl>

// The media download queue: a stack of batches. A batch goes to the head keeping its order, the
// head is handled first, and every copy of a handled URL leaves at once. Not locked itself: the
// media library's lock guards it.
class MediaDownloadQueue
{
public:
    void insertAtHead(const QList<QUrl> &urls);
    bool isEmpty() const { return m_urls.isEmpty(); }
    qsizetype size() const { return m_urls.size(); }
    // The URL at index 0 (it stays queued while it is handled); empty when the queue is empty.
    QUrl head() const { return m_urls.isEmpty() ? QUrl() : m_urls.first(); }
    // Removes every copy of `url`.
    void removeAll(const QUrl &url);
    const QList<QUrl> &urls() const { return m_urls; }

private:
    QList<QUrl> m_urls;
};
