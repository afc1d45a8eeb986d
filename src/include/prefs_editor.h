// The window in which the user edits the settings before the Mac starts.
#pragma once

// Opens it and returns at once; the application hears of its Start or Quit. False when there is no display.
bool PrefsEditor();
// Closes it, if it is open, and returns once it has done with the message that it was handling.
void PrefsEditorClose();
