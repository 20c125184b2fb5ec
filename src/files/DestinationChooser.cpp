/*
 * Supplies the fallback chooser, whose methods do nothing, so a task presented to it never gets a
 * notification back.
 */
#include "files/DestinationChooser.h"

namespace {

class SilentChooser : public DestinationChooser
{
public:
    void present(const FileTaskPtr &, bool, const QString &, const QString &) override { }
    void dismiss() override { }
};

} // namespace

template<>
DestinationChooser *Installable<DestinationChooser>::fallback()
{
    static SilentChooser silent;
    return &silent;
}
