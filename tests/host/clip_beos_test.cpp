/*
 * Puts a table of scraps through the PutScrap hook of a small test Mac and reads the X clipboard
 * back with xclip after each one. The cases share one clipboard, so a refused scrap is expected to
 * leave the first row's text in place.
 */
#include <gmock/gmock.h>

#include "clip.h"
#include "emul_op.h"
#include "prefs.h"
#include "support/test_mac.h"
#include "support/virtual_display.h"

namespace {

TEST(Clipboard, TakesMacTextAndNothingElse) {
    lasting_display();
    TestMac mac;
    // Eight bytes, so length 8 takes the whole text. The carriage return becomes a newline even in
    // the last case, where the other characters stay unconverted.
    const uint32_t text = mac.place("caf\x8E\r\xA5 b"), stack = mac.allocate(16);
    const std::string converted = "café\n• b";
    // RAMSize - 2 with length 3 ends one byte past the Mac's RAM.
    const struct {
        uint32_t type, data;
        int32_t length;
        bool clipped, no_conversion;
        std::string clipboard;
    } cases[] = {
        {fourcc("TEXT"), text, 8, true, false, converted},
        {fourcc("PICT"), text, 3, false, false, converted},
        {fourcc("TEXT"), text, 0, false, false, converted},
        {fourcc("TEXT"), text, -1, false, false, converted},
        {fourcc("TEXT"), RAMSize - 2, 3, false, false, converted},
        {fourcc("TEXT"), text, 8, true, true, "caf\x8E\n\xA5 b"},
    };
    for (const auto &c : cases) {
        PrefsReplaceBool("noclipconversion", c.no_conversion);
        ClipInit();
        mac_lput(stack + 4, c.data);
        mac_lput(stack + 8, c.type);
        mac_lput(stack + 12, c.length);
        M68kRegisters r{};
        r.a[7] = stack;
        const std::string output = output_of([&] { EmulOp(EOP_PUT_SCRAP, &r); });
        EXPECT_THAT(output,
                    testing::MatchesRegex("PutScrap type [0-9a-f]{8}, data [0-9a-f]{8}, length " +
                                          std::to_string(c.length) + (c.clipped ? "\n clipping TEXT\n" : "\n")));
        // The clipboard may change hands a little later, so the paste is retried until it matches.
        EXPECT_TRUE(eventually([&] {
            Process paste({"xclip", "-o", "-selection", "clipboard"});
            return paste.wait() == 0 && paste.output() == c.clipboard;
        })) << c.length;
    }
}

}  // namespace
