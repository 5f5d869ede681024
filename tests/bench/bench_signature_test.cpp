// The node-count signature of the default bench is the one recorded in tests/data, on every build:
// the same search on x86-64, i686 and Windows, and no change of behaviour gone unnoticed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

TEST(BenchSignature, DefaultBenchMatchesTheRecordedValue) {
    std::string recorded;
    for (const std::string& line : read_lines(test_data_path("bench-signature.txt"))) {
        if (!line.empty() && line[0] != '#') recorded = line;
    }
    ASSERT_FALSE(recorded.empty());
    const ProcessResult bench = run_tool({"bench"}, 300000);
    ASSERT_EQ(bench.status, 0) << bench.err;
    const size_t at = bench.out.rfind("Bench: ");
    ASSERT_NE(at, std::string::npos) << bench.out;
    EXPECT_EQ(bench.out.substr(at), "Bench: " + recorded + "\n")
        << "a change of search or evaluation must update tests/data/bench-signature.txt with its commit";
    std::printf("[ figures  ] %s", bench.out.c_str());
}
