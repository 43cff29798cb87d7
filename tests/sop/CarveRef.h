// The carve reference (tests/sop/carve_ref.py, a scipy transcription of
// the carve rules on a clamped NURB surface): the cases written as the
// script reads them, its pieces read back, and a cooked detail matched
// against them.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"

namespace carveref {

// Samples per side of a reference piece (as carve_ref.py's S).
const int theSamples = 5;

// One carve set-up, written as carve_ref.py reads it.
struct CarveCase {
    // Must contain no whitespace: it is written as one word of the case line, and the reply's name
    // is read back as one word.
    const char *name;
    int operation;
    int firstu;
    float u1;
    int secondu;
    float u2;
    int firstv;
    float v1;
    int secondv;
    float v2;
    int breakpoints, divsu, divsv, allu, allv;
    int keepin, keepout, extractop;
};

// What carve_ref.py answers for one case.
struct CarveRef {
    int nU = 0, nV = 0;  // nU -1: the warning, nothing changes
    std::vector<float> us, vs;
    struct Piece {
        std::string kind;
        // Four values for "surf", two for "point", one for any other kind.
        std::vector<double> at;     // unit values of the source
        // With five samples per side a "surf" has 25 positions (75 numbers), a curve 5 (15
        // numbers) and a point 1 (3 numbers). In a surface the u direction runs fastest.
        std::vector<double> coords; // sample positions, x y z each
    };
    std::vector<Piece> pieces;
};

// Sends one surface line followed by one line per case. The map is empty when the file cannot be
// written or the script fails, so look a case up before relying on its entry.
inline std::map<std::string, CarveRef>
carveReference(const GEO_SplineSurface &s, const std::vector<CarveCase> &cases)
{
    std::ostringstream in;
    // Nine digits let the script read the same float values that the surface holds.
    in.precision(9);
    const GB_Basis *ub = s.getUBasis(), *vb = s.getVBasis();
    in << "surface " << ub->getOrder() << " " << vb->getOrder() << " " << ub->getLength();
    for (float k : ub->knots())
        in << " " << k;
    in << " " << vb->getLength();
    for (float k : vb->knots())
        in << " " << k;
    in << " " << s.getNumRows() << " " << s.getNumCols();
    for (unsigned r = 0; r < s.getNumRows(); r++)
        for (unsigned c = 0; c < s.getNumCols(); c++) {
            // The weight w is not written, so the weights of a rational surface would not reach
            // the script.
            const UT_Vector4 &p = s.getVertex(r, c).getPos();
            in << " " << p.x() << " " << p.y() << " " << p.z();
        }
    in << "\n";
    for (const CarveCase &c : cases)
        in << "case " << c.name << " " << c.operation << " " << c.firstu << " " << c.u1 << " "
           << c.secondu << " " << c.u2 << " " << c.firstv << " " << c.v1 << " " << c.secondv
           << " " << c.v2 << " " << c.breakpoints << " " << c.divsu << " " << c.divsv << " "
           << c.allu << " " << c.allv << " " << c.keepin << " " << c.keepout << " "
           << c.extractop << "\n";
    kvtest::ScratchDir dir;
    std::map<std::string, CarveRef> refs;
    if (!kvtest::writeFile(dir.file("carve.txt"), in.str()))
        return refs;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/carve_ref.py' '" + dir.file("carve.txt") + "'",
                           &out) != 0)
        return refs;
    std::istringstream rs(out);
    std::string line;
    CarveRef *current = nullptr;
    while (std::getline(rs, line)) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "case") {
            std::string name;
            ls >> name;
            // Creates the entry even if no piece follows, so a case with an empty result is still
            // found by name. The pointer stays valid because a map does not move its elements on
            // insertion.
            current = &refs[name];
            ls >> current->nU;
            // A count of -1 runs this loop zero times and leaves us empty.
            for (int i = 0; i < current->nU; i++) {
                float v;
                ls >> v;
                current->us.push_back(v);
            }
            ls >> current->nV;
            for (int i = 0; i < current->nV; i++) {
                float v;
                ls >> v;
                current->vs.push_back(v);
            }
            continue;
        }
        // A piece belongs to the case line before it. One that comes before any case ends the
        // reading with an empty map.
        if (!current)
            break;
        CarveRef::Piece p;
        p.kind = word;
        // These leading numbers have to be taken off first, since everything left on the line is
        // read as coordinates.
        const int params = word == "surf" ? 4 : word == "point" ? 2 : 1;
        for (int i = 0; i < params; i++) {
            double v;
            ls >> v;
            p.at.push_back(v);
        }
        double c;
        while (ls >> c)
            p.coords.push_back(c);
        current->pieces.push_back(p);
    }
    return refs;
}

// The largest distance between a primitive's samples (or a point) and a
// reference piece; a large number when the kinds differ.
inline double
pieceDistance(const GU_Detail &d, int prim, const CarveRef::Piece &ref)
{
    std::vector<UT_Vector4> got;
    // For this kind prim is a point number, for the others a primitive number.
    if (ref.kind == "point") {
        got.push_back(d.point(unsigned(prim))->getPos());
    } else {
        const GEO_Primitive *p = d.primitive(unsigned(prim));
        const bool hull = dynamic_cast<const GEO_Hull *>(p) != nullptr;
        // A "surf" piece needs a hull and every other kind needs a primitive that is not one. A
        // mismatch gives the large distance before anything is evaluated.
        if (hull != (ref.kind == "surf"))
            return 1e30;
        const int rows = hull ? theSamples : 1;
        for (int j = 0; j < rows; j++)
            for (int i = 0; i < theSamples; i++) {
                UT_Vector4 pos;
                // Both ends are included: s takes 0, 0.25, 0.5, 0.75 and 1. As s runs fastest, the
                // sample i = 2, j = 1 is number 7 and is compared with coords 21 to 23.
                const float s = float(i) / float(theSamples - 1);
                const float t = float(j) / float(theSamples - 1);
                p->evaluate(pos, s, hull ? t : 0.0f, 0, 0);
                got.push_back(pos);
            }
    }
    // Also keeps the loop below from reading past the end of the reference coordinates.
    if (got.size() * 3 != ref.coords.size())
        return 1e30;
    double worst = 0;
    for (size_t k = 0; k < got.size(); k++) {
        const double dx = got[k].x() - ref.coords[3 * k];
        const double dy = got[k].y() - ref.coords[3 * k + 1];
        const double dz = got[k].z() - ref.coords[3 * k + 2];
        // The maximum, not a mean, so a single stray sample is enough to tell two pieces apart.
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return worst;
}

// Every reference piece matched by a distinct primitive (or point).
inline void
expectPieces(const GU_Detail &d, const CarveRef &ref)
{
    // The first piece decides for the whole case, which therefore holds either points or
    // primitives. Without pieces the primitives are counted, and there must be none.
    const bool points = !ref.pieces.empty() && ref.pieces[0].kind == "point";
    const int count = points ? int(d.numPoints()) : int(d.numPrimitives());
    // Equal counts together with the used marks make the match one to one, so nothing in the
    // detail is left over.
    ASSERT_EQ(count, int(ref.pieces.size()));
    std::vector<bool> used(size_t(count), false);
    for (const CarveRef::Piece &p : ref.pieces) {
        SCOPED_TRACE(p.kind + " at " + std::to_string(p.at[0]));
        int best = -1;
        double bestDist = 1e30;
        // Each piece takes the nearest candidate still free, so the order within the detail does
        // not matter, and two coinciding pieces need two primitives.
        for (int i = 0; i < count; i++) {
            if (used[size_t(i)])
                continue;
            const double dist = pieceDistance(d, i, p);
            if (dist < bestDist) {
                bestDist = dist;
                best = i;
            }
        }
        // A candidate of the wrong kind is at 1e30, which is not below the starting value, so best
        // stays -1 if nothing fits. Stopping here keeps -1 from being used as an index.
        ASSERT_GE(best, 0);
        EXPECT_LT(bestDist, 1e-4);
        used[size_t(best)] = true;
    }
}

} // namespace carveref
