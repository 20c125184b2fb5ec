#include "shell/Router.h"
#include "files/ui/explorer/Explorer.h"
#include "media/ui/filter/Filter.h"
#include "shell/ui/home/Home.h"
