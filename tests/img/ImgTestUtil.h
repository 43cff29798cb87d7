// Helpers of the image library tests: netpbm files as written by the usual
// image tools, a few synthetic pictures, and the error records of the file
// layer.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"

namespace imgtest {

// The real ImageMagick program (never a stand-in earlier on PATH).
inline const char *convertTool()
{
    return "/usr/bin/convert-im6.q16";
}

inline bool haveTool(const std::string &path)
{
    std::ifstream f(path);
    return f.good();
}

// A netpbm image (P5 gray or P6 RGB, 8 or 16 bits), pixels top row first,
// channels interleaved.
struct Pnm {
    int width = 0, height = 0, channels = 0, maxval = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y, int c) const
    {
        return pixels[(size_t(y) * width + x) * channels + c];
    }
};

inline bool readPnm(const std::string &path, Pnm &out)
{
    std::string bytes;
    if (!kvtest::readFile(path, bytes))
        return false;
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    if (magic != "P5" && magic != "P6")
        return false;
    auto skip = [&in]() {
        for (;;) {
            in >> std::ws;
            if (in.peek() != '#')
                return;
            std::string line;
            std::getline(in, line);
        }
    };
    skip();
    in >> out.width;
    skip();
    in >> out.height;
    skip();
    in >> out.maxval;
    in.get();
    out.channels = magic == "P5" ? 1 : 3;
    const size_t n = size_t(out.width) * out.height * out.channels;
    out.pixels.resize(n);
    for (size_t i = 0; i < n; i++) {
        if (out.maxval > 255) {
            const int hi = in.get(), lo = in.get();
            out.pixels[i] = unsigned(hi) << 8 | unsigned(lo);
        } else {
            out.pixels[i] = unsigned(in.get());
        }
    }
    return bool(in);
}

inline bool writePnm(const std::string &path, const Pnm &p)
{
    std::ostringstream os;
    os << (p.channels == 1 ? "P5" : "P6") << "\n"
       << p.width << " " << p.height << "\n"
       << p.maxval << "\n";
    std::string s = os.str();
    for (unsigned v : p.pixels) {
        if (p.maxval > 255) {
            s.push_back(char(v >> 8));
            s.push_back(char(v & 0xFF));
        } else {
            s.push_back(char(v));
        }
    }
    return kvtest::writeFile(path, s);
}

// A picture with something different in every pixel and channel: smooth
// gradients plus a hash, so that both flips and channel swaps show.
inline Pnm pattern(int width, int height, int channels, int maxval)
{
    Pnm p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.maxval = maxval;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                unsigned v = unsigned(x * 7 + y * 13 + c * 71) ^
                             unsigned((x * 31 + y * 17) * (c + 3));
                p.pixels.push_back(v % unsigned(maxval + 1));
            }
    return p;
}

// A smooth picture that lossy compression keeps close.
inline Pnm smooth(int width, int height, int channels)
{
    Pnm p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.maxval = 255;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                p.pixels.push_back(unsigned(
                    (x * 255 / (width > 1 ? width - 1 : 1) * (c + 1) / 3 +
                     y * 255 / (height > 1 ? height - 1 : 1) * (3 - c) / 3) /
                    2));
    return p;
}

inline bool hasError(int code)
{
    return UTfindError("IMG", code) >= 0;
}

inline void clearErrors()
{
    UTgetErrorManager()->clearErrors();
}

inline std::string quote(const std::string &s)
{
    return "'" + s + "'";
}

} // namespace imgtest
