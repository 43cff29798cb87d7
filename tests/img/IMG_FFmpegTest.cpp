// The movie libraries load when a movie is first used, not with the
// program: a process that never touches a movie never maps them.
#include "img/IMG_MovieDecoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

bool mapped(const char *library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

// Before the first movie the process holds none of the FFmpeg libraries;
// opening one (here bytes that are no movie, refused with a reason) loads
// them, and a second open finds them loaded.
TEST(IMG_FFmpegTest, LibrariesLoadAtTheFirstMovie)
{
    EXPECT_FALSE(mapped("libavformat.so"));
    EXPECT_FALSE(mapped("libavcodec.so"));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        std::string error;
        std::unique_ptr<IMG_MovieDecoder> d = IMG_MovieDecoder::openStream(
            std::make_unique<std::istringstream>(std::string(4096, 'x')),
            IMG_MovieLimits(), &error);
        EXPECT_EQ(d, nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(mapped("libavformat.so"));
        EXPECT_TRUE(mapped("libswscale.so"));
    }
}

} // namespace
