/*
 * Runs the shared block-driver check on the floppy driver's first drive.
 */
#include "drives.h"

Result check_floppy(void) { return check_drive(SONY); }
