#include "device/Link.h"
#include "platform/ui/Bar.h"
