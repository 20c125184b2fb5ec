#pragma once

class ViewController;

// Puts in `controller`'s navigation bar, in place of its right items, the button that opens the
// side bar ("tool_more") and, while a song plays that is not waiting to be resumed, the
// now-playing button that opens the music player.
void setSideBarButtons(ViewController *controller);
