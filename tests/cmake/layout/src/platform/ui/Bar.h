#pragma once

#include "device/Link.h"
#include "files/ui/cells/Cell.h"
