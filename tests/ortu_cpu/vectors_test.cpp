/*
 * Runs the separate cpu_vectors tool on files of processor cases and judges it by its printed
 * summary and exit status. One test feeds it a large shared collection; the others write small
 * cases of their own to a scratch file.
 */
#include <gmock/gmock.h>

#include "support/process.h"
#include "support/scratch.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;

const std::string TOOL = BUILD_DIR "/cpu_vectors";

TEST(CpuVectors, AllSharedCasesPass) {
    const std::string cases = SOURCE_DIR "/../shared/vectors/m68000.txt.gz";
    if (!std::filesystem::exists(cases)) GTEST_SKIP() << "there is no " << cases;
    // The arguments behind the script become $0 and $1. The exact count also catches input that
    // was cut short.
    EXPECT_THAT(run({"sh", "-c", R"(gzip -dc "$1" | "$0")", TOOL, cases}), EndsWith("32597 passed, 0 failed\n"));
}

TEST(CpuVectors, ToolReportsDifferencesAndMalformedLines) {
    // MOVE.W D0,(A0), which sets N.
    const auto line = [](const std::string &sr_and_pc, const std::string &word, const std::string &mask) {
        const std::string registers = "8001 0 0 0 0 0 0 0 ff002000 0 0 0 0 0 0 100 200 ";
        return "MOVE.w;" + registers + "2700 1000;1000=3080 2000=0;" + registers + sr_and_pc + ";2000=" + word + ";" +
               mask + "\n";
    };
    const Scratch scratch;
    // The real result is SR 2708. The second line expects 2700 but passes, as mask a717 leaves out
    // N, bit 3. The third differs in three places, and the fourth is malformed and counts as
    // failed.
    const std::string cases = line("2708 1002", "8001", "a71f") + line("2700 1002", "8001", "a717") +
                              line("2700 1004", "8002", "a71f") + "MOVE.w;1 2 3\n";
    Process tool({"sh", "-c", R"("$0" < "$1")", TOOL, write_file(scratch / "cases", cases)});
    EXPECT_EQ(tool.wait(), 1);
    EXPECT_THAT(tool.output(), HasSubstr("line 3, MOVE.w:\n  sr is 2708, not 2700\n  pc is 1002, not 1004\n"
                                         "  the word at 2000 is 8001, not 8002\n"));
    EXPECT_THAT(tool.output(), EndsWith("2 passed, 2 failed\n"));
}

TEST(CpuVectors, CodeAndDataWrapAtTheTopOfMemory) {
    // MOVE.L #$12345678,(A0) across the top, then MOVE.L (A0),D0 from there.
    const std::string others = " 0 0 0 0 0 0 0 fffffffe 0 0 0 0 0 0 100 200 2700 ";
    // The PC is expected at 1000002, not wrapped to 2, though the operand's second half was
    // fetched from address 0.
    const std::string cases = "code;0" + others + "fffffc;fffffc=20bc fffffe=1234 0=5678;0" + others +
                              "1000002;fffffe=1234 0=5678;a71f\n"
                              "data;0" +
                              others + "1000;1000=2010 fffffe=1234 0=5678;12345678" + others + "1002;;a71f\n";
    const Scratch scratch;
    EXPECT_EQ(run({"sh", "-c", R"("$0" < "$1")", TOOL, write_file(scratch / "cases", cases)}), "2 passed, 0 failed\n");
}

}  // namespace
