#include "platform/interprocess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scratch.h"

namespace fs = std::filesystem;

TEST(SharedArea, CanBeFoundOnlyWhileItsCreatorLives) {
    const Scratch scratch;
    auto area = SharedArea::create("area", 4096);
    ASSERT_TRUE(area);
    EXPECT_FALSE(SharedArea::create("area", 4096));
    EXPECT_FALSE(SharedArea::clone("area", 8192));

    const auto clone = SharedArea::clone("area", 4096);
    ASSERT_TRUE(clone);
    *area->as<int>() = 42;
    area.reset();
    EXPECT_FALSE(find_area("area"));

    // A successor starts afresh and leaves the old clone alone.
    area = SharedArea::create("area", 4096);
    EXPECT_EQ(*area->as<int>(), 0);
    EXPECT_EQ(*clone->as<int>(), 42);
}

TEST(SharedArea, IsOpenToItsOwnerAlone) {
    const Scratch scratch;
    umask(0);
    const auto area = SharedArea::create("area", 4096);
    const fs::path folder = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "vantor";
    EXPECT_EQ(fs::status(folder / "area").permissions(), fs::perms(0600));

    fs::permissions(folder, fs::perms(0777));
    EXPECT_FALSE(find_area("area"));
    EXPECT_FALSE(SharedArea::create("other", 4096));
}

TEST(SharedSemaphore, CountsReleasesMadeByNumber) {
    const Scratch scratch;
    const auto first = SharedSemaphore::create("first"), second = SharedSemaphore::create("second");
    const auto other_end = SharedSemaphore::open(second->id);
    other_end->release();
    other_end->release();
    EXPECT_FALSE(first->acquire(1000));
    EXPECT_TRUE(second->acquire(0) && second->acquire(0));
    EXPECT_FALSE(second->acquire(1000));
    EXPECT_FALSE(SharedSemaphore::open(-1));
}
