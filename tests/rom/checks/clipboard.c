// Puts two lines of text on the scrap, and so on the host's clipboard.
#include "firmware.h"

enum { _PutScrap = 0xA9FE };

Result check_clipboard(void) {
    if (!marked()) return SKIPPED;

    static const char text[] =
        "Cr\x8Fme br\x9El\x8E"
        "e\r\xA5 Gr\x9F\xA7"
        "e\r";
    struct {
        const char *source;
        uint32_t type, length, result;
    } frame = {text, 'TEXT', sizeof text - 1, 1};
    invoke_trap(_PutScrap, &(Registers){}, &frame, sizeof frame);
    EXPECT(frame.result == 0);
    return PASSED;
}
