#include "Commands.h"

QList<CommandEntry> storageCommands()
{
    return {};
}
