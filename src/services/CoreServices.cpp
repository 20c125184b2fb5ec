/*
 * Asks for the shared instance of each core service in one fixed order and discards the results,
 * so the calls matter only for their side effects; settings and configuration are requested before
 * the media services and file handling.
 */
#include "services/CoreServices.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/MediaPlayer/SubtitleEngine.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "device/SetupInfo.h"
#include "files/FileHandle.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenAwake.h"

void CoreServices::start()
{
    NotificationCenter::defaultCenter();
    ScreenAwake::shared();
    Setting::sharedInstance();
    Configuration::defaultConfiguration();
    SetupInfo::instance();
    MediaCenter::defaultCenter();
    AudioPlayer::sharedPlayer();
    SubtitleEngine::engine();
    FileHandle::instance();
    ActionSheetBuilder::builder();
}
