#pragma once

#include "files/ui/Transfer.h"
#include "files/ui/explorer/Explorer.h"
