#include "shell/ui/home/Home.h"
#include "files/ui/cells/Cell.h"
#include "files/ui/explorer/Explorer.h"
#include "platform/ui/Bar.h"
