/*
 * Gives the home screen its localized title when its view loads, and re-emits incoming file URLs
 * as a signal.
 */
#include "shell/MainVC.h"

#include "platform/Localization.h"

MainVC::MainVC(QWidget *parent) : ViewController(parent) { }

MainVC::~MainVC() = default;

void MainVC::viewDidLoad()
{
    setTitle(localized("Zembrik Wireless"));
}

void MainVC::openIncomingURL(const QUrl &fileUrl)
{
    emit incomingURLOpened(fileUrl);
}
