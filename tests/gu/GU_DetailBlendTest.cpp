// Moving a detail's points toward another detail's (the cache operator's
// blend): positions, weights, normals, the other's last point standing in
// for missing ones, and sphere transforms and metaball weights, against a
// numpy transcription (tests/gu/blend_ref.py).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix3.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

// An aggregate, so the tables in the test can list a point as position, w, then normal in braces.
// The normal is always given but reaches the detail only when fill is called with normals on.
struct Pt {
    float x, y, z, w;
    float n[3];
};

void fill(GU_Detail &d, const std::vector<Pt> &pts, bool normals)
{
    // An offset of -1 stands for no normals, and the loop then sets positions only.
    const int nOffset = normals ? d.addNormalAttribute(GEO_POINT_DICT) : -1;
    for (const Pt &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(p.x, p.y, p.z, p.w));
        if (nOffset >= 0)
            for (int k = 0; k < 3; k++)
                pt->getData().floatAt(nOffset)[k] = p.n[k];
    }
}

// A metaball whose transform is scale s and weight w.
void metaball(GU_Detail &d, float s, float weight)
{
    GEO_Primitive *p = d.appendPrimitive(GEOPRIMMETABALL);
    UT_Matrix3 m;
    // Only the diagonal depends on s. With s = 2 the rows are 2 0.1 0.2, then 0.1 2 0.3, then 0.2
    // 0.3 2.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m(r, c) = r == c ? s : 0.1f * float(r + c);
    static_cast<GEO_TransformPrim *>(p)->setTransform(m);
    p->castToMetaPrim()->setWeight(weight);
}

std::string describe(const char *tag, const GU_Detail &d, bool normals)
{
    std::ostringstream s;
    // Nine significant digits are enough to bring any float back exactly, so the script starts
    // from the same values as blendWith.
    s.precision(9);
    const int n = normals ? d.findNormalAttribute(GEO_POINT_DICT) : -1;
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        s << tag << " " << p.x() << " " << p.y() << " " << p.z() << " " << p.w();
        if (n >= 0)
            for (int k = 0; k < 3; k++)
                s << " " << d.point(i)->getData().floatAt(n)[k];
        s << "\n";
    }
    return s.str();
}

// The numbers of "p"/"m" lines.
std::vector<double> numbers(const std::string &text)
{
    // Flattens the lines into one list in text order. Words other than the two skipped tags go to
    // std::stod, which throws on a tag such as "ma", so the input dump cannot be passed here.
    std::vector<double> out;
    std::istringstream s(text);
    std::string w;
    while (s >> w)
        if (w != "p" && w != "m")
            out.push_back(std::stod(w));
    return out;
}

std::string describePrims(const char *tag, const GU_Detail &d)
{
    std::ostringstream s;
    s.precision(9);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        // Neither this cast nor castToMetaPrim below is checked, so the detail may hold only
        // metaballs. Each gives ten numbers: nine matrix entries by row, then the weight.
        const auto *t = static_cast<const GEO_TransformPrim *>(d.primitive(i));
        s << tag;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                s << " " << t->getTransform()(r, c);
        s << " " << d.primitive(i)->castToMetaPrim()->getWeight() << "\n";
    }
    return s.str();
}

TEST(GU_DetailBlendTest, PointsAndPrimitivesAgainstTheTranscription)
{
    // Four points against three, so the last one here has no counterpart in b. The w values
    // include 0, and b ends on one close to 0.
    const std::vector<Pt> a = {{0, 0, 0, 1, {0, 0, 1}},
                               {1, 2, 3, 0, {1, 0, 0}},
                               {-1, 4, 2, 2, {0, 1, 0}},
                               {5, 5, 5, 1, {0, 0, 1}}};
    const std::vector<Pt> b = {{10, 0, -10, 1, {0, 1, 0}},
                               {2, 2, 2, 3, {0, 0, 1}},
                               {0, 0, 0, 1e-9f, {1, 0, 0}}};
    struct Case {
        const char *what;
        float w;
        bool normals;
    } cases[] = {{"a tenth", 0.1f, true}, {"half, no normals", 0.5f, false},
                 {"all the way", 1.0f, true}, {"beyond", 1.5f, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail da, db;
        fill(da, a, c.normals);
        fill(db, b, c.normals);
        metaball(da, 1, 1);
        metaball(da, 2, 3);
        metaball(db, 3, 0.5f);
        // Both details must be written out before blendWith runs, because it changes da in place.
        std::ostringstream in;
        in << "w " << c.w << "\n"
           << describe("a", da, c.normals) << describe("b", db, c.normals)
           << describePrims("ma", da) << describePrims("mb", db);
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/blend_ref.py' '" + dir.file("in.txt") +
                                     "' '" + dir.file("out.txt") + "'"),
                  0);
        std::string want;
        ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), want));
        da.blendWith(&db, c.w, 1, 0, 1, 0, UTgetInterrupt());
        // Only the first primitive has a partner: the second keeps its own.
        GU_Detail second;
        // Built with the same arguments as da's second metaball, so its line, appended after the
        // script's output, is the expected unchanged one.
        metaball(second, 2, 3);
        // Points come first, then primitives, matching the order of ref. With normals that makes 4
        // * 7 + 2 * 10 = 48 numbers, without them 36.
        const std::vector<double> got = numbers(describe("p", da, c.normals) +
                                                describePrims("m", da));
        const std::vector<double> ref = numbers(want + describePrims("m", second));
        // Stops here on a mismatch, since the loop indexes both lists by the same i.
        ASSERT_EQ(got.size(), ref.size());
        // The tolerance is absolute near zero and grows with the value: 1e-6 for 0, 1.1e-5 for 10.
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], ref[i], 1e-6 * (1 + std::fabs(ref[i]))) << i;
    }
    // Nothing moves when either detail has no points.
    GU_Detail da, empty;
    fill(da, a, false);
    da.blendWith(&empty, 0.5f, 1, 1, 1, 1, UTgetInterrupt());
    // Point 1 started with w = 0, so an untouched point compares exactly equal.
    EXPECT_EQ(da.point(1)->getPos().w(), 0.0f);
}

} // namespace
