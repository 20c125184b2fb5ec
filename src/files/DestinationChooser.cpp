#include "files/DestinationChooser.h"

#include <atomic>

namespace {

class SilentChooser : public DestinationChooser
{
public:
    void present(const FileTaskPtr &, bool, const QString &, const QString &) override { }
    void dismiss() override { }
};

std::atomic<DestinationChooser *> installedChooser {nullptr};

} // namespace

DestinationChooser *DestinationChooser::current()
{
    static SilentChooser silent;
    DestinationChooser *chooser = installedChooser.load();
    return chooser ? chooser : &silent;
}

void DestinationChooser::setCurrent(DestinationChooser *chooser)
{
    installedChooser = chooser;
}
