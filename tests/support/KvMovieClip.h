// Small movie clips made with ffmpeg for tests, and ffmpeg's own decode of
// them as reference frames.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"

namespace kvtest {

inline bool haveFFmpeg()
{
    return runCommand("ffmpeg -version > /dev/null 2>&1") == 0;
}

// A lossless (Animation codec) clip of ffmpeg's test pattern: frames at
// rate a second, in movie units of 1/600 s.
inline bool makeTestClip(const std::string &path, int width, int height,
                         int rate, int frames)
{
    return runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=" +
                      std::to_string(width) + "x" + std::to_string(height) +
                      ":rate=" + std::to_string(rate) + " -frames:v " +
                      std::to_string(frames) +
                      " -c:v qtrle -pix_fmt rgb24 -video_track_timescale 600 '" +
                      path + "'") == 0;
}

// Every frame of the clip as ffmpeg decodes it: blue, green, red, alpha,
// rows top-down, frames one after another. Empty when ffmpeg fails.
inline std::string referenceFramesBGRA(const std::string &clip,
                                       const std::string &rawPath)
{
    if (runCommand("ffmpeg -v error -y -i '" + clip +
                   "' -f rawvideo -pix_fmt bgra '" + rawPath + "'") != 0)
        return std::string();
    std::ifstream in(rawPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace kvtest
