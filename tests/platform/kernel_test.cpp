#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/area.h"
#include "platform/files.h"
#include "platform/host_names.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "support/host_limits.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// A thread that has gone to sleep in `wait`.
Thread blocked_in(std::function<void()> wait) {
    std::atomic<pid_t> id = 0;
    Thread thread("waiter", 10, [&id, wait] {
        id = gettid();
        wait();
    });
    EXPECT_TRUE(eventually([&] {
        return id && read_file("/proc/self/task/" + std::to_string(id) + "/stat").find(") S ") != std::string::npos;
    }));
    return thread;
}

TEST(Thread, TakesMessagesInOrderAndUnwindsOnExit) {
    std::vector<uint32_t> received;
    const auto held = std::make_shared<int>();
    Thread thread("reader", 10, [&] {
        const auto on_the_stack = held;
        for (;;) {
            received.push_back(receive_data());
            if (received.back() == 0) exit_thread();
        }
    });
    for (const uint32_t code : {3, 1, 2, 0}) thread.send_data(code);
    thread.wait_for_thread();
    EXPECT_THAT(received, testing::ElementsAre(3, 1, 2, 0));
    EXPECT_EQ(held.use_count(), 1);
}

TEST(Thread, AnInterruptBreaksOffOneSleepEvenIfItComesFirst) {
    bool first = true, second = false;
    Thread thread("sleeper", 5, [&] {
        receive_data();
        first = snooze(3600'000'000);
        second = snooze(1);
    });
    thread.interrupt();
    thread.send_data(0);
    thread.wait_for_thread();
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
}

TEST(Semaphore, AReleaseGoesToTheLongestWaiterAndClosingFailsTheRest) {
    Semaphore gate("gate", 1);
    ASSERT_TRUE(gate.acquire());
    bool first = false, second = true;
    Thread early = blocked_in([&] { first = gate.acquire(); });
    Thread late = blocked_in([&] { second = gate.acquire(); });

    gate.release();
    EXPECT_FALSE(gate.acquire(0)) << "a newcomer jumped the queue";
    early.wait_for_thread();
    gate.close();
    late.wait_for_thread();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST(Semaphore, AWaiterThatTimedOutTakesNoRelease) {
    Semaphore gate("gate", 0);
    EXPECT_FALSE(gate.acquire(1));
    gate.release();
    EXPECT_TRUE(gate.acquire(0));
}

TEST(Area, ATakenAddressIsLeftAloneAndProtectionHolds) {
    const auto first = Area::create("first", 0x10000, 0x10000000);
    first->base()[0] = 1;
    const auto second = Area::create("second", 0x10000, reinterpret_cast<uintptr_t>(first->base()));
    EXPECT_NE(second->base(), first->base());
    EXPECT_EQ(first->base()[0], 1);

    // The kernel writes on our behalf, so a protected page is an error and no fault.
    const auto writable = [&] { return getcwd(reinterpret_cast<char *>(second->base()), 0x1000) != nullptr; };
    ASSERT_TRUE(set_area_protection(second->base(), Protection::read_only));
    EXPECT_FALSE(writable());
    ASSERT_TRUE(set_area_protection(second->base(), Protection::read_write));
    EXPECT_TRUE(writable());
    EXPECT_FALSE(Area::create("too large", size_t{1} << 60));
}

TEST(HostNames, BootIsAFolderOfOurOwn) {
    const Scratch scratch;
    const std::pair<std::string, fs::path> cases[] = {
        {"/boot", scratch / "data/vantor/boot"},
        {"/boot/home/disk", scratch / "data/vantor/boot/home/disk"},
        {"/boot/home/config/settings/network", scratch.setting("network")},
        {"/bootleg", "/bootleg"},
        {"ROM", "ROM"},
    };
    for (const auto &[name, path] : cases) EXPECT_EQ(host_path(name), path);
    EXPECT_TRUE(fs::is_directory(scratch / "data/vantor/boot"));
}

TEST(ReplaceFile, KeepsLinksAndPermissionsAndOnAFullDiskTheOldContents) {
    const Scratch scratch;
    const fs::path file = write_file(scratch / "folder/file", "old"), link = scratch / "link";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(file, link);

    ASSERT_TRUE(replace_file(link, "new"));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const bool replaced = (Limit(RLIMIT_FSIZE, 4), replace_file(file, "longer than the limit"));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "folder"), {}), 1);
}

}  // namespace
