#include <cstdlib>

#include <gtest/gtest.h>

// Qt aborts without a display unless told to paint offscreen; tests never need a real screen.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
