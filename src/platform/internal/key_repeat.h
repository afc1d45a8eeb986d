// A wish to the X server, in a file of its own to keep X11's macros away from Qt.
#pragma once

// X repeats a held key as a release and a press, and on a busy machine Qt fails to recognise some of those pairs.
// This asks X to leave out the releases. False on any other desktop.
bool repeat_keys_without_releases();
