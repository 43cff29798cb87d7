// The network of the time operators' tests (sequence, shift, trim, time
// warp, time filter): the layout tests' generators, whose blue channel
// holds the frame, a look at which generator showed which frame, and the
// Python reference script tests/cop/time_ref.py.
#pragma once

#include <utility>

#include "tests/cop/CopLayoutFixture.h"

namespace coptest {

class TimeFixture : public LayoutFixture {
protected:
    // Cooks the node at frame (4 x 3 pixels) afresh and answers which of
    // gens was asked for which frame: {index, frame}, {-1, 0} when none
    // was, {-2, 0} when the cook failed. The image passes unchanged: its
    // blue holds the frame.
    std::pair<int, int> shown(const std::string &name,
                              const std::vector<TestGen *> &gens, int frame)
    {
        for (TestGen *g : gens) {
            g->touch();
            g->requests.clear();
        }
        node(name)->opChanged(OP_PARM_CHANGED, 0);
        IMG_Raster *r = cook(name, frame, 4, 3);
        if (!r)
            return {-2, 0};
        for (size_t i = 0; i < gens.size(); i++)
            if (!gens[i]->requests.empty()) {
                const int f = gens[i]->requests.back().frame;
                EXPECT_EQ(r->getPixel(2, 1)->b, f & 255) << name;
                EXPECT_EQ(r->getPixel(2, 1)->r, 1) << name;
                return {int(i), f};
            }
        return {-1, 0};
    }
    // Runs tests/cop/time_ref.py on a JSON list of cases; 0 when it
    // agrees, with its report otherwise.
    int timeReference(const std::string &command, const std::string &json,
                      std::string *report)
    {
        const std::string path = dir.file(command + ".json");
        EXPECT_TRUE(kvtest::writeFile(path, json));
        return kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                      "/tests/cop/time_ref.py' " + command +
                                      " '" + path + "' 2>&1",
                                  report);
    }
    // One case of time_ref.py's "ranges" for node name of type: settings
    // is JSON text of its parameters (without braces), gens its inputs in
    // order (null: unconnected); the node's range and what it shows at
    // frames first .. last.
    std::string rangeCase(const std::string &what, const std::string &name,
                          const std::string &type,
                          const std::string &settings,
                          const std::vector<TestGen *> &gens, int first,
                          int last)
    {
        std::ostringstream j;
        j << "{\"name\":\"" << what << "\",\"type\":\"" << type << "\","
          << settings << (settings.empty() ? "" : ",") << "\"inputs\":[";
        for (size_t i = 0; i < gens.size(); i++) {
            j << (i ? "," : "");
            int s = 0, e = 0;
            if (gens[i]) {
                gens[i]->getFrameRange(s, e);
                j << "[" << s << "," << e << "]";
            } else {
                j << "null";
            }
        }
        int s = 0, e = 0;
        node(name)->getFrameRange(s, e);
        j << "],\"range\":[" << s << "," << e << "],\"shown\":[";
        for (int f = first; f <= last; f++) {
            std::vector<TestGen *> asked;
            for (TestGen *g : gens)
                if (g)
                    asked.push_back(g);
            const std::pair<int, int> got = shown(name, asked, f);
            // The index among the connected inputs back to the slot.
            int slot = got.first;
            for (int i = 0, seen = 0; got.first >= 0 &&
                                      i < int(gens.size());
                 i++)
                if (gens[size_t(i)] && seen++ == got.first) {
                    slot = i;
                    break;
                }
            j << (f > first ? "," : "") << "[" << f << "," << slot << ","
              << got.second << "]";
        }
        j << "]}";
        return j.str();
    }
    // Rows cooked alone as a band equal the same rows of the full image.
    void expectBandsMatch(const std::string &name, int frame, int w, int h)
    {
        SCOPED_TRACE(name);
        IMG_Raster *full = cook(name, frame, w, h);
        ASSERT_NE(full, nullptr) << errors(name);
        IMG_Raster fullCopy(*full);
        const std::pair<int, int> bands[] = {{0, h - 3}, {2, h - 5},
                                             {h - 2, 0}};
        for (const auto &b : bands) {
            SCOPED_TRACE(b.first);
            const int rows = h - b.first - b.second;
            IMG_Raster *band = cook(name, frame, w, rows, b.first, b.second);
            ASSERT_NE(band, nullptr) << errors(name);
            EXPECT_TRUE(sameRows(&fullCopy, band, b.first));
        }
    }
};

} // namespace coptest
