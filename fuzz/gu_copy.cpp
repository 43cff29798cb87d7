// Runs the copier over fuzzed details and parameters as a synth's copy
// operator would: sources of fuzzed points and polygons (with normals,
// colours and ids, and texture coordinates on the vertices), templates of fuzzed points (normals, pscale, up,
// orient, ids, a fuzzed group), fuzzed copy counts, per-copy matrices from
// fuzzed translate/rotate/scale or from the instance placement, attribute
// transfers of fuzzed patterns and kinds, groups named per copy, sources
// that change between copies (stamping) and runs stopped part way, each
// run twice into the same reused destination. Finite values in, finite
// values out; every primitive refers to points of the destination; a
// finished run holds exactly its copies.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzBytes.h"
#include "gu_fuzz_common.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/deform/GU_Copier.h"
#include "gu/GU_Detail.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "util/UT_String.h"

namespace {

// A finite value of moderate size from the input.
float value(FuzzBytes &in, float range)
{
    const float v = in.take<float>();
    // fmod of an infinity is NaN, and a NaN stays NaN, so both have to be caught first.
    if (!std::isfinite(v))
        return 0.0f;
    // Keeps the sign and stays strictly inside the range: with range 100, 250 becomes 50 and -250
    // becomes -50.
    return std::fmod(v, range);
}

// Rebuilds d from the input. One byte of bits selects the attributes, and an offset of -1 stands
// for one that was not added.
void fillSource(FuzzBytes &in, GU_Detail &d)
{
    d.clear();
    const unsigned npts = in.take<uint8_t>() % 24;
    for (unsigned i = 0; i < npts; i++)
        d.appendPoint()->setPos(UT_Vector4(value(in, 100), value(in, 100), value(in, 100), 1));
    const unsigned bits = in.take<uint8_t>();
    const float zero[3] = {0, 0, 0};
    const int n = (bits & 1) ? d.addNormalAttribute(GEO_POINT_DICT) : -1;
    const int cd = (bits & 2) ? d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT) : -1;
    const int izero = 0;
    const int id = (bits & 4) ? d.addAttribute("id", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT) : -1;
    const int pn = (bits & 8) ? d.addAttribute("pN", 12, GB_ATTRIB_VECTOR, zero, GEO_PRIMITIVE_DICT) : -1;
    for (unsigned i = 0; i < npts; i++) {
        GB_AttributeData &data = d.point(i)->getData();
        for (int off : {n, cd})
            if (off >= 0)
                for (int k = 0; k < 3; k++)
                    data.floatAt(off)[k] = value(in, 10);
        // Ids take the whole int range, so negative, huge and duplicate ones occur.
        if (id >= 0)
            *data.intAt(id) = in.take<int>();
    }
    // Zero points means zero polygons, as the vertex choice below takes a remainder by npts.
    const unsigned nprims = npts ? in.take<uint8_t>() % 8 : 0;
    for (unsigned i = 0; i < nprims; i++) {
        auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        // One to six vertices, drawn with repeats, so single-vertex and folded polygons are part
        // of the input.
        const unsigned nv = 1 + in.take<uint8_t>() % 6;
        for (unsigned v = 0; v < nv; v++)
            poly->appendVertex(d.point(in.take<uint8_t>() % npts));
        if (in.take<uint8_t>() & 1)
            poly->close();
        if (pn >= 0)
            for (int k = 0; k < 3; k++)
                poly->getData().floatAt(pn)[k] = value(in, 10);
    }
    // Texture coordinates on the vertices (added after the polygons: every
    // vertex there is given its block).
    const int uv =
        (bits & 16) ? d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT) : -1;
    // A negative uv ends the loop before its first step.
    for (unsigned j = 0; uv >= 0 && j < d.numPrimitives(); j++) {
        auto *f = static_cast<GEO_PrimPoly *>(d.primitive(j));
        for (unsigned v = 0; v < f->getFastVertexCount(); v++) {
            GB_AttributeData &values = f->fastVertexValues(v);
            if (values.data())
                for (int k = 0; k < 3; k++)
                    values.floatAt(uv)[k] = value(in, 1);
        }
    }
}

// Fills d with points and up to seven attributes, and returns in group either null or a group held
// by d. The group points into d, so d must outlive its use.
void fillTemplate(FuzzBytes &in, GU_Detail &d, const GB_PointGroup *&group)
{
    const unsigned npts = in.take<uint8_t>() % 16;
    for (unsigned i = 0; i < npts; i++)
        d.appendPoint()->setPos(UT_Vector4(value(in, 100), value(in, 100), value(in, 100), 1));
    const unsigned bits = in.take<uint8_t>();
    const float zero[4] = {0, 0, 0, 0};
    const int izero = 0;
    // size is in bytes, so size / 4 is the number of floats, e.g. 4 for orient and 1 for pscale.
    // bit is the flag that switches the attribute on.
    struct Attr {
        const char *name;
        int size, type, bit;
    } attrs[] = {{"N", 12, GB_ATTRIB_VECTOR, 1},   {"Cd", 12, GB_ATTRIB_FLOAT, 2},
                 {"pscale", 4, GB_ATTRIB_FLOAT, 4}, {"up", 12, GB_ATTRIB_VECTOR, 8},
                 {"orient", 16, GB_ATTRIB_FLOAT, 16}, {"id", 4, GB_ATTRIB_INT, 32},
                 {"name", 4, GB_ATTRIB_INDEX, 64}};
    for (const Attr &a : attrs) {
        if (!(bits & a.bit))
            continue;
        // The default value must match the type and cover the full size; zero therefore has four
        // floats, enough for the 16 bytes of orient.
        const int off = d.addAttribute(a.name, a.size, a.type,
                                       a.type == GB_ATTRIB_FLOAT || a.type == GB_ATTRIB_VECTOR
                                           ? static_cast<const void *>(zero)
                                           : static_cast<const void *>(&izero),
                                       GEO_POINT_DICT);
        if (off < 0)
            continue;
        if (a.type == GB_ATTRIB_INDEX) {
            GB_Attribute *attr = d.pointAttribs().find(a.name, a.size, a.type);
            // The string table gets one entry or stays empty, while the indices written below run
            // from -128 to 127, so most of them name no string.
            if (attr && (in.take<uint8_t>() & 1))
                attr->addIndexString("piece");
        }
        for (unsigned i = 0; i < npts; i++) {
            GB_AttributeData &data = d.point(i)->getData();
            if (a.type == GB_ATTRIB_INT || a.type == GB_ATTRIB_INDEX)
                *data.intAt(off) = in.take<int8_t>();
            else
                for (int k = 0; k < a.size / 4; k++)
                    data.floatAt(off)[k] = value(in, 4);
        }
    }
    group = nullptr;
    if (in.take<uint8_t>() & 1) {
        GB_PointGroup *g = d.pointGroups().newGroup("g", 0);
        for (unsigned i = 0; i < npts; i++)
            if (in.take<uint8_t>() & 1)
                g->add(d.point(i));
        group = g;
    }
}

// State shared by the callbacks, which receive it as their data pointer. Each pass makes a new
// one, so the counters start from zero. The sources and the template are borrowed.
struct Run {
    float t[3], r[3], s[3], p[3];
    int xord, rord;
    bool instance;
    int stopAt = -1;
    int calls = 0;
    int sourceCalls = 0;
    const GU_Detail *sources[2] = {};
    int names = 1;
    int nameCalls = 0;
    const GU_Detail *tpl = nullptr;
};

// Builds the matrix for copy j, at template point p if there is one. It returns 0 on the call
// chosen by stopAt and 1 otherwise.
int place(UT_Matrix4 &m, int j, const GEO_Point *p, int, void *data)
{
    auto *run = static_cast<Run *>(data);
    // The count before this call is compared: stopAt = 3 lets three calls through and refuses the
    // fourth. The default of -1 never matches, as calls counts up from 0.
    if (run->calls++ == run->stopAt)
        return 0;
    UT_TransformOrder order;
    order.setOrder(run->xord, run->rord);
    m.identity();
    // Translation and rotation grow with the copy number but start again every four copies, so
    // they stay bounded: j = 5 gives the same as j = 1. Scale and pivot are not multiplied.
    const float k = float(j % 4);
    m.xform(order, run->t[0] * k, run->t[1] * k, run->t[2] * k, run->r[0] * k,
            run->r[1] * k, run->r[2] * k, run->s[0], run->s[1], run->s[2], run->p[0],
            run->p[1], run->p[2], 0);
    if (!p)
        return 1;
    UT_Matrix4 at;
    const UT_Vector3 pos(p->getPos().x(), p->getPos().y(), p->getPos().z());
    // The offsets come from run->tpl, so that must be the detail which p belongs to.
    const GB_AttributeDict &pd = run->tpl->pointAttribs();
    if (run->instance) {
        const int n = pd.getOffset("N", 12, GB_ATTRIB_VECTOR);
        const int up = pd.getOffset("up", 12, GB_ATTRIB_VECTOR);
        const int ps = pd.getOffset("pscale", 4, GB_ATTRIB_FLOAT);
        const int orient = pd.getOffset("orient", 16, GB_ATTRIB_FLOAT);
        // An absent attribute leaves its default: a zero direction, scale 1, and a null pointer
        // for up and orient, so that the unset upv and q are not passed on.
        UT_Vector3 dir(0, 0, 0), upv;
        UT_Quaternion q;
        if (n >= 0) {
            const float *f = p->getData().floatAt(n);
            dir = UT_Vector3(f[0], f[1], f[2]);
        }
        if (up >= 0) {
            const float *f = p->getData().floatAt(up);
            upv = UT_Vector3(f[0], f[1], f[2]);
        }
        if (orient >= 0) {
            const float *f = p->getData().floatAt(orient);
            q = UT_Quaternion(f[0], f[1], f[2], f[3]);
        }
        UT_Matrix4::instance(at, pos, dir, ps >= 0 ? p->getData().floatAt(ps)[0] : 1.0f,
                             up >= 0 ? &upv : nullptr, nullptr, nullptr,
                             orient >= 0 ? &q : nullptr);
    } else {
        // Translation sits in row 3, so this matrix only moves to the template point.
        at.identity();
        at(3, 0) = pos.x();
        at(3, 1) = pos.y();
        at(3, 2) = pos.z();
    }
    // The order matters: with translation in the last row, the copy's own transform applies first
    // and the placement after it.
    m *= at;
    return 1;
}

// Alternates between the two sources, starting with the first. Both entries may be the same
// detail, which gives a callback whose source never changes.
int source(const GU_Detail *&src, const GB_PrimitiveGroup *&group, void *data)
{
    auto *run = static_cast<Run *>(data);
    src = run->sources[run->sourceCalls++ % 2];
    group = nullptr;
    return 1;
}

// Cycles through one to three names; with names = 2 the calls give g0, g1, g0, so several copies
// share a group name.
int name(UT_String &out, void *data)
{
    auto *run = static_cast<Run *>(data);
    const std::string n = "g" + std::to_string(run->nameCalls++ % run->names);
    out.assign(n.c_str());
    return 1;
}

void check(const GU_Detail &d)
{
    guFuzzCheckPoints(d);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    // Declared outside the loop: the copiers and runs below borrow a, b and tpl, and dst carries
    // the result of the first pass into the second.
    GU_Detail a, b, tpl, dst;
    fillSource(in, a);
    fillSource(in, b);
    const GB_PointGroup *group = nullptr;
    // Each bit switches one feature: 1 template, 2 instance placement, 4 a different second
    // source, 8 early stop, 16 source callback, 32 group names, 64 keeping vector length.
    const unsigned mode = in.take<uint8_t>();
    const bool withTemplate = mode & 1;
    if (withTemplate)
        fillTemplate(in, tpl, group);
    const char *patterns[] = {"*", "Cd", "N", "* ^N", "id name", "pscale,up", "nothing", ""};
    // Ranges from -1 to 7, so a negative and a zero count are tried too.
    const int ncopies = in.take<uint8_t>() % 9 - 1;
    for (int pass = 0; pass < 2; pass++) {
        Run run;
        // Compares addresses to tell the rotations, which stay within two full turns, from the
        // other vectors.
        for (float *v : {run.t, run.r, run.s, run.p})
            for (int k = 0; k < 3; k++)
                v[k] = value(in, v == run.r ? 720.0f : 8.0f);
        run.xord = in.take<uint8_t>() % 6;
        run.rord = in.take<uint8_t>() % 6;
        run.instance = mode & 2;
        run.tpl = &tpl;
        run.sources[0] = &a;
        run.sources[1] = (mode & 4) ? &b : &a;
        // Stops at one of the first 40 placements; a run with fewer placements never reaches it.
        if (mode & 8)
            run.stopAt = in.take<uint8_t>() % 40;
        run.names = 1 + in.take<uint8_t>() % 3;
        GU_Copier copier;
        copier.setTransformCallback(place);
        const bool stamping = mode & 16;
        if (stamping)
            copier.setSourceCallback(source);
        else
            copier.setSource(&a, nullptr);
        if (mode & 32)
            copier.setGroupCallback(name);
        copier.setKeepVectorLength(mode & 64);
        if (withTemplate) {
            copier.setTemplate(&tpl, group);
            const unsigned ops = in.take<uint8_t>();
            for (int k = 0; k < 3; k++) {
                // Takes three bits at shifts 0, 2 and 4, so neighbouring choices share a bit. With
                // ops = 0x1C the indices are 4, 7 and 1: "id name", the empty pattern and "Cd".
                const char *pat = patterns[(ops >> (2 * k)) % 8];
                const int op = in.take<uint8_t>() % 5;
                if (k == 0)
                    copier.addPointAttribOp(pat, op);
                else if (k == 1)
                    copier.addPrimAttribOp(pat, op);
                else
                    copier.addVertexAttribOp(pat, op);
            }
        }
        const int result = copier.copy(&dst, ncopies, &run, nullptr);
        // Applies to stopped runs as well: whatever they leave in dst must be finite.
        check(dst);
        // Exact counts are known only for a completed run with the single source a. For example, 5
        // template points and 3 copies make 15, so a source of 4 points must give 60. In the
        // second pass this also shows that nothing of the first was left in dst.
        if (result == GU_COPY_DONE && !stamping && run.stopAt < 0) {
            const int64_t copies = ncopies > 0 ? copier.templateCount() * ncopies : 0;
            if (int64_t(dst.numPoints()) != copies * int64_t(a.numPoints()) ||
                int64_t(dst.numPrimitives()) != copies * int64_t(a.numPrimitives()))
                std::abort();
        }
    }
    return 0;
}
