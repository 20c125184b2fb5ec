#pragma once

// The helpers moved to NetworkSupport.h; this name stays for existing includes.
#include "Shared/HTTP/NetworkSupport.h"
