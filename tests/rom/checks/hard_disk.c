/*
 * Runs the shared block-driver check on the hard disk driver's first drive.
 */
#include "drives.h"

Result check_hard_disk(void) { return check_drive(DISK); }
