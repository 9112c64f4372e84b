/*
 * Runs the GoogleTest suite with isolation installed before the first test.
 */
#include "tests/support/Isolation.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vyrtest::InstallIsolation();
    return RUN_ALL_TESTS();
}
