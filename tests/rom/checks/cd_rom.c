/*
 * Runs the shared block-driver check on the CD-ROM driver's first drive.
 */
#include "drives.h"

Result check_cd_rom(void) { return check_drive(CDROM); }
