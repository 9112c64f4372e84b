#include "tests/support/Isolation.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tool runs as a child process, which cannot inherit the redirection.
    vyrtest::DisableRegistryIsolation();
    vyrtest::InstallIsolation();
    return RUN_ALL_TESTS();
}
