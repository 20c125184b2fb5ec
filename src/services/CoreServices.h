#pragma once

// Creates the core's process objects in their fixed order: the notification centre, the screen-awake
// inhibitor, the settings (which prepare the folders and load the archive), the reader configuration,
// the setup answers, the media library, the player, the subtitles, the transfer engine and the action
// sheet builder. AppServices::shutdown() ends them in reverse. Needs no Qt Widgets.
namespace CoreServices {
void start();
}
