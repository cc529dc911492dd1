/*
 * Checks that the test binary builds, links and runs tests.
 */
#include <gtest/gtest.h>
TEST(Harness, Placeholder) { SUCCEED(); }
