// What scripts/run does without a display: runs the test ROM unseen and prints a line for each check.
#include <cstdio>

#include "system/test_rom.h"

int main() {
    TestRom mac;
    mac.environment.insert(mac.environment.end(), {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"});
    mac.give_scratch_media();

    const testing::AssertionResult ended = mac.shuts_down();
    bool good = ended;
    for (const std::string &check : mac.checks) {
        const std::string result = mac.result(check);
        std::printf("%-18s%s\n", check.c_str(), result.c_str());
        good &= result == "passed" || result == "skipped";
    }
    std::printf("%s", ended.message());
    return good ? 0 : 1;
}
