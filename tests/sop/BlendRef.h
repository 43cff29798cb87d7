// Details described as plain records, built into GU_Details, written as
// JSON for the blend reference script (tests/sop/blend_ref.py), and the
// script's rows compared with a cooked detail.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_QuadricBuild.h"
#include "math/UT_Matrix4.h"
#include "tests/support/KvTestSupport.h"

namespace blendref {

using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

// m is row-major, entry (r, c) at m[r * 3 + c], and holds no translation: build() places the
// primitive on point 0. Neither m nor meta is used for a polygon.
struct Prim {
    unsigned type = GEOPRIMSPHERE; // GEOPRIMPOLY: a triangle on points 0..2
    std::array<float, 9> m{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    float meta = 1.0f; // metaballs only
};

// The attribute vectors run parallel to P, entry i belonging to point i. describe() leaves group
// and hasGroup at their defaults, so group membership takes no part in expectMatches().
struct Geo {
    std::vector<V4> P;
    std::vector<V3> Cd, N, uv; // empty: the detail has no such attribute
    std::vector<int> group;    // point group "grp" (when hasGroup)
    bool hasGroup = false;
    std::vector<Prim> prims;
};

inline std::string num(double v)
{
    // Nine significant digits bring a float back exactly from decimal text. The longest such
    // number, with sign, point and exponent, stays well below 32 characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Works for V3 and V4 rows alike. Two rows give "[[1,2,3],[4,5,6]]", no rows give "[]".
template <typename A>
std::string list(const std::vector<A> &rows)
{
    std::string s = "[";
    for (size_t i = 0; i < rows.size(); i++) {
        s += i ? ",[" : "[";
        for (size_t c = 0; c < rows[i].size(); c++)
            s += (c ? "," : "") + num(rows[i][c]);
        s += "]";
    }
    return s + "]";
}

inline std::string json(const Geo &g)
{
    // "P" and "prims" are written even when empty, while an attribute without values loses its key
    // altogether.
    std::string s = "{\"P\":" + list(g.P);
    if (!g.Cd.empty())
        s += ",\"Cd\":" + list(g.Cd);
    if (!g.N.empty())
        s += ",\"N\":" + list(g.N);
    if (!g.uv.empty())
        s += ",\"uv\":" + list(g.uv);
    // The flag decides, not the size, so an existing group without members is written as
    // "group":[] and stays distinct from no group.
    if (g.hasGroup) {
        s += ",\"group\":[";
        for (size_t i = 0; i < g.group.size(); i++)
            s += (i ? "," : "") + std::to_string(g.group[i]);
        s += "]";
    }
    s += ",\"prims\":[";
    for (size_t j = 0; j < g.prims.size(); j++) {
        const Prim &p = g.prims[j];
        // Whatever is not a polygon gets a matrix, and only a metaball gets a weight. A default
        // Prim becomes {"m":[1,0,0,0,1,0,0,0,1],"meta":null}, a polygon has null for both.
        const bool transform = p.type != GEOPRIMPOLY;
        const bool meta = p.type == GEOPRIMMETABALL;
        s += j ? "," : "";
        s += "{\"m\":";
        if (transform) {
            s += "[";
            for (int c = 0; c < 9; c++)
                s += (c ? "," : "") + num(p.m[c]);
            s += "]";
        } else {
            s += "null";
        }
        s += ",\"meta\":" + (meta ? num(p.meta) : std::string("null")) + "}";
    }
    return s + "]}";
}

// off is the float offset that the add...Attribute call returned. The shorter of points and values
// ends the loop: surplus values are dropped, and points beyond the values keep what they had.
inline void setVec(GU_Detail &d, int off, const std::vector<V3> &values)
{
    for (unsigned i = 0; i < d.numPoints() && i < values.size(); i++) {
        float *v = d.point(i)->getData().floatAt(off);
        for (int c = 0; c < 3; c++)
            v[c] = values[i][c];
    }
}

// Points come first because attributes, group and primitives all refer to them by index. Group
// entries must be valid point numbers, and any primitive other than a polygon needs at least one
// point.
inline void build(const Geo &g, GU_Detail &d)
{
    d.clear();
    for (const V4 &p : g.P)
        d.appendPoint()->setPos(UT_Vector4(p[0], p[1], p[2], p[3]));
    // The attribute is added only when there are values, so an empty vector leaves the detail
    // without it. describe() turns that absence back into an empty vector.
    if (!g.Cd.empty())
        setVec(d, d.addDiffuseAttribute(GEO_POINT_DICT), g.Cd);
    if (!g.N.empty())
        setVec(d, d.addNormalAttribute(GEO_POINT_DICT), g.N);
    if (!g.uv.empty())
        setVec(d, d.addTextureAttribute(GEO_POINT_DICT, 0), g.uv);
    if (g.hasGroup) {
        GB_PointGroup *grp = d.pointGroups().newGroup("grp", 0);
        for (int i : g.group)
            grp->add(d.point(i), 0);
    }
    for (const Prim &p : g.prims) {
        if (p.type == GEOPRIMPOLY) {
            GEO_Primitive *poly = d.appendPrimitive(GEOPRIMPOLY);
            // A detail with fewer than three points gives a polygon with just those points as
            // vertices.
            for (unsigned i = 0; i < 3 && i < d.numPoints(); i++)
                static_cast<GEO_Face *>(poly)->appendVertex(d.point(i));
            continue;
        }
        // Starting from the identity keeps the fourth row and column neutral, so only the 3x3 part
        // of p.m reaches the primitive.
        UT_Matrix4 m;
        m.identity();
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                m(r, c) = p.m[r * 3 + c];
        GEO_TransformPrim *t = GUquadricAppend(d, p.type, d.point(0), m);
        if (t && t->castToMetaPrim())
            t->castToMetaPrim()->setWeight(p.meta);
    }
}

// What a detail holds, as the script reads it (primitives: transform
// primitives with their matrices, metaball weights; others as polygons).
inline Geo describe(const GU_Detail &d)
{
    Geo g;
    const int cd = d.findDiffuseAttribute(GEO_POINT_DICT);
    const int n = d.findNormalAttribute(GEO_POINT_DICT);
    const int uv = d.findTextureAttribute(GEO_POINT_DICT, 0);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const GEO_Point *p = d.point(i);
        const UT_Vector4 &q = p->getPos();
        g.P.push_back({q.x(), q.y(), q.z(), q.w()});
        // A negative offset means the detail lacks the attribute. Nothing is pushed then, and the
        // vector stays empty for every point.
        auto read = [&](int off, std::vector<V3> &out) {
            if (off < 0)
                return;
            const float *v = p->getData().floatAt(off);
            out.push_back({v[0], v[1], v[2]});
        };
        read(cd, g.Cd);
        read(n, g.N);
        read(uv, g.uv);
    }
    for (unsigned j = 0; j < d.numPrimitives(); j++) {
        const GEO_Primitive *p = d.primitive(j);
        Prim r;
        r.type = p->getTypeId();
        if (auto *t = dynamic_cast<const GEO_TransformPrim *>(p)) {
            const UT_Matrix3 &m = t->getTransform();
            // k runs row by row, so k = 5 reads m(1, 2), the same layout that build() writes from.
            for (int k = 0; k < 9; k++)
                r.m[k] = m(k / 3, k % 3);
            // Transform primitives other than metaballs are all reported as GEOPRIMSPHERE, so the
            // comparison does not tell one such type from another.
            r.type = p->castToMetaPrim() ? GEOPRIMMETABALL : GEOPRIMSPHERE;
            if (p->castToMetaPrim())
                r.meta = p->castToMetaPrim()->getWeight();
        } else {
            r.type = GEOPRIMPOLY;
        }
        g.prims.push_back(r);
    }
    return g;
}

// Reference rows by "name kind index".
using Rows = std::map<std::string, std::vector<double>>;

// On failure to write the cases or a nonzero exit of the script the result is false and rows is
// untouched. On success the new rows are added to those already there.
inline bool run(const std::string &cases, Rows &rows)
{
    kvtest::ScratchDir dir;
    std::string out;
    if (!kvtest::writeFile(dir.file("cases.json"), cases) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/blend_ref.py' '" +
                               dir.file("cases.json") + "'",
                           &out) != 0)
        return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string name, kind, index;
        // Three leading words form the key and the numbers after them the values: "a P 0 1 2 3 1"
        // is stored under "a P 0" with four values. Lines with fewer than three words are skipped.
        if (!(w >> name >> kind >> index))
            continue;
        std::vector<double> v;
        double x;
        while (w >> x)
            v.push_back(x);
        // A repeated key replaces the earlier row.
        rows[name + " " + kind + " " + index] = v;
    }
    return true;
}

// Compares d with the rows of one case: every point's position and
// attributes, every transform primitive's matrix and metaball weight.
inline void expectMatches(const std::string &name, const GU_Detail &d,
                          const Rows &rows, double tol = 2e-6)
{
    const Geo g = describe(d);
    // The ASSERT inside leaves only this lambda, so one short or absent row is reported and the
    // remaining comparisons still run. Values beyond the first n in a row are ignored.
    auto near = [&](const std::string &key, const float *got, int n) {
        auto it = rows.find(name + " " + key);
        if (it == rows.end()) {
            ADD_FAILURE() << name << ": no reference row " << key;
            return;
        }
        ASSERT_GE(it->second.size(), size_t(n)) << key;
        // The tolerance is absolute up to a magnitude of 1 and relative above it: with the default
        // tol a reference value of 50 allows a difference of 1e-4.
        for (int c = 0; c < n; c++)
            EXPECT_NEAR(got[c], it->second[c],
                        tol * std::max(1.0, std::fabs(it->second[c])))
                << name << " " << key << " [" << c << "]";
    };
    // rfind from position 0 tests for a prefix only. The count finds points that the script has
    // and the detail lacks, which the loop over g.P cannot notice.
    size_t points = 0;
    for (const auto &r : rows)
        if (r.first.rfind(name + " P ", 0) == 0)
            points++;
    EXPECT_EQ(points, g.P.size()) << name;
    for (size_t i = 0; i < g.P.size(); i++)
        near("P " + std::to_string(i), g.P[i].data(), 4);
    const std::pair<const char *, const std::vector<V3> *> attribs[] = {
        {"Cd", &g.Cd}, {"N", &g.N}, {"uv", &g.uv}};
    for (const auto &a : attribs) {
        // Row 0 stands for the whole attribute. If only one side has it, the EXPECT fails and no
        // values are compared.
        const bool inRef = rows.count(name + " " + a.first + " 0") != 0;
        EXPECT_EQ(inRef, !a.second->empty()) << name << " " << a.first;
        for (size_t i = 0; inRef && i < a.second->size(); i++)
            near(std::string(a.first) + " " + std::to_string(i),
                 (*a.second)[i].data(), 3);
    }
    // j counts polygons too, although they are skipped: a sphere that follows one polygon is
    // looked up as "M 1".
    for (size_t j = 0; j < g.prims.size(); j++) {
        const Prim &p = g.prims[j];
        if (p.type == GEOPRIMPOLY)
            continue;
        float v[10];
        for (int k = 0; k < 9; k++)
            v[k] = p.m[k];
        // The tenth value is compared like the others, so the reference row of a primitive that is
        // not a metaball has to end in -1.
        v[9] = p.type == GEOPRIMMETABALL ? p.meta : -1.0f;
        near("M " + std::to_string(j), v, 10);
    }
}

} // namespace blendref
