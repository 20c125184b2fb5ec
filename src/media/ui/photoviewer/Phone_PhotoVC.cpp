/*
 * Holds a photo list until the screen has appeared, then passes it to the photo view that fills
 * the screen. A plain list and a slideshow both end in showItems(), called at once or from
 * viewDidAppear(). The navigation bar's state is saved on appearing and put back on disappearing.
 */
#include "media/ui/photoviewer/Phone_PhotoVC.h"

#include "media/ui/photoviewer/Phone_PhotoView.h"
#include "platform/ui/NavigationController.h"

#include <QVBoxLayout>

Phone_PhotoVC::Phone_PhotoVC(QWidget *parent)
    : BlueTitleViewController(parent), m_photoView(new Phone_PhotoView(this))
{
    m_photoView->setViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_photoView);
    setFocusProxy(m_photoView);
}

Phone_PhotoVC::~Phone_PhotoVC() = default;

void Phone_PhotoVC::load(const QList<QUrl> &items, int index)
{
    m_photoItems = items;
    // This flag, not the list's size, says that photos are waiting, so an empty list is handed
    // over too, and coming back to this screen does not load again.
    m_hasItems = true;
    m_photoIndex = index;
    // Handed over after the screen appeared (a push without animation): shown at once.
    if (m_appeared)
        showItems();
}

void Phone_PhotoVC::showItems()
{
    m_photoView->load(m_photoItems, m_photoIndex, m_sliding);
    m_photoItems.clear();
    m_hasItems = false;
    m_sliding = false;
}

void Phone_PhotoVC::slideShow(const QList<QUrl> &items)
{
    // Set before load(), which may call showItems() at once, and that reads the flag.
    m_sliding = true;
    load(items, 0);
}

void Phone_PhotoVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    if (NavigationController *navigation = navigationController()) {
        m_translucent = navigation->isTranslucent();
        m_barHidden = navigation->isNavigationBarHidden();
        navigation->setTranslucent(true);
    }
}

void Phone_PhotoVC::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    m_appeared = true;
    if (m_hasItems)
        showItems();
    m_photoView->setControlHidden(true);
    m_photoView->setFocus();
}

void Phone_PhotoVC::viewWillDisappear(bool animated)
{
    BlueTitleViewController::viewWillDisappear(animated);
    m_appeared = false;
    if (NavigationController *navigation = navigationController()) {
        navigation->setTranslucent(m_translucent);
        // The screen under this one keeps the bar it had.
        navigation->setNavigationBarHidden(m_barHidden, animated);
    }
}
