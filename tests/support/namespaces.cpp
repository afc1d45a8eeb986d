#include "support/namespaces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "support/process.h"

void run_test_in_namespaces(const std::vector<std::string> &options, const std::vector<std::string> &environment,
                            std::chrono::seconds limit) {
    const auto unshare = [&](const std::vector<std::string> &command) {
        std::vector<std::string> line = {"unshare"};
        line.insert(line.end(), options.begin(), options.end());
        line.insert(line.end(), command.begin(), command.end());
        return line;
    };
    Process probe(unshare({"true"}));
    if (probe.wait() != 0) GTEST_SKIP() << "This user cannot make namespaces: " << probe.output();

    const auto *test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> inner_environment = environment;
    inner_environment.insert(inner_environment.end(), {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"});
    Process inner(unshare({std::filesystem::read_symlink("/proc/self/exe"), filter}), inner_environment);
    EXPECT_EQ(inner.wait(limit), 0);
    std::cout << inner.output();
}

bool clock_has_run(std::chrono::seconds time) {
    if (std::chrono::steady_clock::now().time_since_epoch() >= time) return true;
    run_test_in_namespaces({"--map-root-user", "--time", "--monotonic", std::to_string(time.count())}, {},
                           std::chrono::seconds(90));
    return false;
}
