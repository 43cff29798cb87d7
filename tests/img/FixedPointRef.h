// Cases for tests/img/fixed_point_ref.py, the numpy transcription of the
// library's fixed-point composites, monochrome filter and level scaling:
// pixels written as JSON, the expected pixels read back.
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace imgtest {

using Pixel = std::array<unsigned, 4>;
using Pixels = std::vector<Pixel>;

// Each call appends one JSON object to myCases, and run() sends them all as one array. Results
// carry no name, so a caller matches them to its cases by position. run() clears nothing: a later
// run sends the earlier cases again.
class FixedPointRef {
public:
    // kind goes into the JSON unescaped, so it must hold no quote or backslash.
    void composite(const char *kind, int dd, int sd, const Pixels &d, const Pixels &s)
    {
        add(std::string("{\"kind\":\"") + kind + "\",\"dd\":" + std::to_string(dd) +
            ",\"sd\":" + std::to_string(sd) + ",\"d\":" + list(d) + ",\"s\":" + list(s) + "}");
    }
    void mono(int depth, float amount, const Pixels &px)
    {
        std::ostringstream o;
        // Nine significant digits let a float survive the trip through decimal text unchanged.
        o.precision(9);
        o << "{\"kind\":\"mono\",\"depth\":" << depth << ",\"amount\":" << amount
          << ",\"px\":" << list(px) << "}";
        add(o.str());
    }
    void scale(int depth, const float lo[4], const float hi[4], const Pixels &px)
    {
        std::ostringstream o;
        o.precision(9);
        o << "{\"kind\":\"scale\",\"depth\":" << depth << ",\"lo\":[" << lo[0] << "," << lo[1]
          << "," << lo[2] << "," << lo[3] << "],\"hi\":[" << hi[0] << "," << hi[1] << ","
          << hi[2] << "," << hi[3] << "],\"px\":" << list(px) << "}";
        add(o.str());
    }
    // Runs the script; the expected pixels of every case in order (empty
    // when the script failed).
    std::vector<Pixels> run() const
    {
        std::vector<Pixels> out;
        kvtest::ScratchDir dir;
        if (!kvtest::writeFile(dir.file("in.json"), "[" + myCases + "]"))
            return out;
        // The single quotes keep a path with spaces as one argument.
        if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/img/fixed_point_ref.py' '" + dir.file("in.json") + "' '" +
                               dir.file("out.json") + "'") != 0)
            return out;
        std::string text;
        if (!kvtest::readFile(dir.file("out.json"), text))
            return out;
        // [[[r, g, b, a], ...], ...]: numbers taken four at a time, a case
        // ending where its list closes.
        Pixels current;
        Pixel p{};
        int k = 0, depth = 0;
        for (size_t i = 0; i < text.size(); i++) {
            // Only digits and brackets count; everything else is skipped. The output must
            // therefore hold whole, non-negative numbers: 1.5 would be read as 1 and then 5.
            const char c = text[i];
            if (c >= '0' && c <= '9') {
                unsigned v = 0;
                for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
                    v = v * 10 + unsigned(text[i] - '0');
                // Steps back onto the character that ended the number, since the outer loop
                // advances again. Without this a closing bracket would be missed and depth would
                // go wrong.
                i--;
                p[size_t(k++)] = v;
                if (k == 4) {
                    current.push_back(p);
                    k = 0;
                }
            } else if (c == '[') {
                depth++;
            } else if (c == ']' && --depth == 1) {
                // A pixel's bracket takes depth from 3 to 2, a case's from 2 to 1, the outermost
                // from 1 to 0. So [[[1,2,3,4]],[]] gives a case of one pixel, then an empty case.
                out.push_back(current);
                current.clear();
            }
        }
        return out;
    }

private:
    void add(const std::string &c) { myCases += (myCases.empty() ? "" : ",") + c; }
    // Two pixels become [[1,2,3,4],[5,6,7,8]]; none become [].
    static std::string list(const Pixels &px)
    {
        std::string s = "[";
        for (size_t i = 0; i < px.size(); i++) {
            s += i ? ",[" : "[";
            for (int c = 0; c < 4; c++)
                s += (c ? "," : "") + std::to_string(px[i][size_t(c)]);
            s += "]";
        }
        return s + "]";
    }
    std::string myCases;
};

} // namespace imgtest
