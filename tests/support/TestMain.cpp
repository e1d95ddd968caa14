#include "TempProfile.h"

#include <cstdlib>
#include <gtest/gtest.h>

// Test binaries never touch the real profile, even in cases that use no fixture of their own.
int main(int argc, char** argv)
{
    corvanta::test::TempFolder sandbox;
    setenv("USERPROFILE", sandbox.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
