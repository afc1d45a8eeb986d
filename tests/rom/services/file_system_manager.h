// A stand-in for the File System Manager, with room for one file system and one volume.
#pragma once

#include "firmware.h"

// The volume's reference number, or 0 while none is mounted.
int16_t mounted_volume(void);

// Hands a call to the file system: `select` is its trap word, or its HFSDispatch selector.
OSErr file_call(uint16_t select, void *pb);
