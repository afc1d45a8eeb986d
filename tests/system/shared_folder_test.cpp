/*
 * Lets the test ROM work on a host folder that the settings share with the Mac, and checks what it
 * leaves there. The fixture sets the folder up before the run, and arguments[0] picks the errand.
 */
#include "system/test_rom.h"

namespace {

namespace fs = std::filesystem;

// The values go to the ROM as numbers. Arguments start at zero, so ROUND_TRIP is what a test gets
// without setting one.
enum Errand { ROUND_TRIP, STORE_APPLICATION, FETCH_APPLICATION, BOOKKEEPING };

struct SharedFolder : testing::Test {
    SharedFolder() {
        fs::create_directories(folder / "Applications");
        mac.set("extfs", folder);
    }
    ptrdiff_t entries() const { return std::distance(fs::recursive_directory_iterator(folder), {}); }

    TestRom mac{{"shared_folder"}};
    const fs::path folder = mac.scratch / "shared";
};

TEST_F(SharedFolder, TheMacListsCreatesWritesReadsRenamesMovesAndDeletes) {
    write_file(folder / "from the host", "Some words");
    ASSERT_TRUE(mac.passes());
    EXPECT_EQ(mac.report(0), 2u);
    // Applications and the host's file make two before the run, and two must remain.
    EXPECT_EQ(entries(), 2);
}

TEST_F(SharedFolder, TheMacUsesWorkingDirectoriesListsItsOpenForksAndUnmounts) {
    mac.arguments[0] = BOOKKEEPING;
    ASSERT_TRUE(mac.passes());
    EXPECT_TRUE(exists(folder / "Applications/Tool"));
}

TEST_F(SharedFolder, AnApplicationComesBackTheSameAfterARestart) {
    for (const Errand errand : {STORE_APPLICATION, FETCH_APPLICATION}) {
        mac.arguments[0] = errand;
        ASSERT_TRUE(mac.passes()) << errand;
    }
}

}  // namespace
