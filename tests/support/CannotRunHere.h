#pragma once
// A test that finds what it needs missing on this machine (a tool, a server, the built program,
// a file system it mounts) skips on a developer's machine and fails under CI, where every test
// must run: .ci/run sets FENNOWLARK_EVERY_TEST_RUNS. Used as GTEST_SKIP() is, with the reason:
//     if (!onPath("gpsd")) CANNOT_RUN_HERE() << "gpsd is not installed";
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace testsupport {

inline bool everyTestMustRun() {
    const char* v = std::getenv("FENNOWLARK_EVERY_TEST_RUNS");
    return v && *v && std::strcmp(v, "0") != 0;
}

// One case of a table that cannot run here: the others go on. Said as skipped on a developer's
// machine, a failure under CI.
inline void caseCannotRunHere(const std::string& why) {
    if (everyTestMustRun()) ADD_FAILURE() << "every test runs under CI, and this case cannot run here: " << why;
    else std::cout << "[  SKIPPED ] " << why << "\n";
}

}  // namespace testsupport

#define CANNOT_RUN_HERE()                                                                                        \
    return ::testing::internal::AssertHelper(::testsupport::everyTestMustRun()                                  \
                                                 ? ::testing::TestPartResult::kFatalFailure                     \
                                                 : ::testing::TestPartResult::kSkip,                            \
                                             __FILE__, __LINE__,                                                 \
                                             ::testsupport::everyTestMustRun()                                  \
                                                 ? "Failed: every test runs under CI, and this one cannot run here" \
                                                 : "") = ::testing::Message()
