#include "files/FileTask.h"

#include "Shared/Setting/Setting.h"

FileTask::FileTask() : uuid(Setting::generateGUID()) { }
