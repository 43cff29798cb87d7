// Forward kinematics of chains by the independent Python transcription
// (tests/kin/kin_ref.py, scipy's Rotation with PyKDL as second opinion).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "kin/KIN_Chain.h"
#include "tests/support/KvTestSupport.h"

namespace kintest {

struct RefPose {
    std::vector<UT_Vector3> joints; // n + 1 positions
    std::vector<UT_Vector3> axes;   // 3 (n + 1) axes: X, Y, Z per joint
    UT_Vector3 tip{0, 0, 0};
};

inline bool havePython()
{
    // The command exits with 0 only when both imports succeed, so a missing interpreter and a
    // missing package give the same false.
    return kvtest::runCommand("/usr/bin/python3 -c 'import numpy, scipy' 2>/dev/null") == 0;
}

// One reference pose per chain; empty when the script failed.
inline std::vector<RefPose> referencePoses(const std::vector<const KIN_Chain *> &chains)
{
    std::ostringstream in;
    // Nine significant digits carry a float through decimal text and back unchanged.
    in.precision(9);
    for (const KIN_Chain *c : chains) {
        in << c->getBoneCount();
        for (int i = 0; i < c->getBoneCount(); ++i) {
            const KIN_Bone *b = c->getBone(i);
            in << ' ' << b->length << ' ' << b->rx << ' ' << b->ry << ' ' << b->rz;
        }
        in << '\n';
    }
    kvtest::ScratchDir dir;
    const std::string file = dir.file("chains.txt");
    std::vector<RefPose> poses;
    if (!kvtest::writeFile(file, in.str()))
        return poses;
    std::string out;
    // The shell feeds the chain file to the script's standard input; its printed poses are
    // collected in out.
    if (kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                               "/tests/kin/kin_ref.py < " + file,
                           &out) != 0)
        return poses;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string tag;
        RefPose p;
        while (w >> tag) {
            float v[12];
            // A J tag is followed by twelve numbers, a position and then three axes; another tag
            // is read as the tip, with three.
            int count = tag == "J" ? 12 : 3;
            for (int k = 0; k < count; ++k)
                w >> v[k];
            if (tag == "J") {
                p.joints.emplace_back(v[0], v[1], v[2]);
                // For a = 1 this takes v[6], v[7] and v[8], so axis a of joint j ends up at axes[3
                // * j + a].
                for (int a = 0; a < 3; ++a)
                    p.axes.emplace_back(v[3 + 3 * a], v[4 + 3 * a], v[5 + 3 * a]);
            } else {
                p.tip.assign(v[0], v[1], v[2]);
            }
        }
        poses.push_back(p);
    }
    // Poses are matched to chains by index alone, so a differing count discards them all.
    if (poses.size() != chains.size())
        poses.clear();
    return poses;
}

// Each row needs at least four numbers; a fifth is optional and defaults to 1. The row index is
// passed as the last argument too.
inline KIN_Chain makeChain(const std::vector<std::vector<float>> &bones)
{
    KIN_Chain c;
    c.setBoneCount(int(bones.size()));
    for (size_t i = 0; i < bones.size(); ++i) {
        const auto &b = bones[i];
        c.setBone(int(i), b[0], UT_Vector3(b[1], b[2], b[3]), b.size() > 4 ? b[4] : 1.0f,
                  int(i));
    }
    return c;
}

inline float dist(const UT_Vector3 &a, const UT_Vector3 &b) { return float((a - b).length()); }

} // namespace kintest
