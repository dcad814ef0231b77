#include <gtest/gtest.h>
#include "browser/Program.h"
#include "console/ScriptedPlatform.h"
TEST(Smoke, EmptyAnswerEnds) {
    kalomer::ScriptedPlatform platform;
    platform.Type(kalomer::Key{13, 28});
    kalomer::Program program(platform);
    EXPECT_EQ(program.Run(), 0);
}
