/*
 * Checks only that a test binary starts and sees a nonzero process id.
 */
#include <gtest/gtest.h>
#include <windows.h>
TEST(Smoke, RunsUnderWine) { EXPECT_NE(0u, GetCurrentProcessId()); }
