// Prints a page through the printer port.
#include "firmware.h"

Result check_printer(void) {
    static char page[] = "Vantor test page\r\n\f";
    if (!marked() || open_driver(".BOut") != 0) return SKIPPED;
    EXPECT(transfer(_Write, B_OUT, 0, 0, page, strlen(page)) == 0);
    EXPECT(close_driver(B_OUT) == 0);
    return PASSED;
}
