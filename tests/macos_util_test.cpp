/*
 * Checks how free drive numbers are found, how host time becomes Mac time, and which part of an
 * image file is the disk, judged by the file's size alone.
 */
#include "macos_util.h"

#include <gtest/gtest.h>

#include "support/test_mac.h"

namespace {

TEST(MacOSUtil, DriveNumbersInUseAreSkippedEvenInAQueueThatLoops) {
    TestMac mac;
    EXPECT_EQ(FindFreeDriveNumber(1), 1);
    for (const int number : {2, 4, 1}) {
        const uint32_t drive = mac.place("junk");
        mac_wput(drive + 6, number);
        EnqueueMac(drive, lowmem::DrvQHdr);
    }
    EXPECT_EQ(FindFreeDriveNumber(1), 3);

    // Joins the tail to the head, so a search that waits for the end of the queue would never
    // return.
    mac_lput(mac_lget(lowmem::DrvQHdr + qTail) + qLink, mac_lget(lowmem::DrvQHdr + qHead));
    EXPECT_EQ(FindFreeDriveNumber(4), 5);
}

TEST(MacOSUtil, MacTimeIsLocalTimeSince1904) {
    setenv("TZ", "EAST-2", true);
    tzset();
    // The start of 1970, a leap day, the day after it, and a time past the wrap of 2040.
    for (const time_t t : {0L, 951782400L, 951868800L, 4107542400L}) {
        // The cast wraps at 32 bits as the Mac's clock does: the last time gives 6190394400, which
        // becomes 1895427104. "EAST-2" is two hours ahead of UTC.
        EXPECT_EQ(TimeToMacTime(t), uint32_t(t + 2082844800 + 2 * 3600)) << t;
    }
}

TEST(MacOSUtil, ImageHeadersAreSkipped) {
    const struct {
        int64_t size, start, length;
    } cases[] = {
        {819200, 0, 819200},     {419284, 84, 418816},  {838484, 84, 838144},
        {1474816, 256, 1474560}, {838485, 341, 838144}, {100, 100, 0},
    };
    for (const auto &c : cases) {
        int64_t start, length;
        FileDiskLayout(c.size, nullptr, start, length);
        EXPECT_EQ(std::pair(start, length), std::pair(c.start, c.length)) << c.size;
    }
}

}  // namespace
