// Builds skins, Gordon surfaces, Coons patches, ruled skins, rails and
// surfaces of revolution through sections read from arbitrary bytes, as synth
// geometry would reach them: polygons, NURB and Bezier curves with fuzzed
// knots, closed or open, and stacked meshes, with coordinates small or raw
// (NaN, infinities, huge), about fuzzed axes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/spline/GU_Rails.h"
#include "gu/spline/GU_Revolve.h"
#include "gu/spline/GU_RuledSkin.h"
#include "gu/spline/GU_Skin.h"
#include "gu/spline/GU_Sweep.h"
#include "util/UT_ErrorManager.h"

namespace {

struct SkinReader : FuzzBytes {
    // Selector bytes 0 to 2 give a raw float, the rest a multiple of 1/16 from -8 to 7.9375.
    float coord()
    {
        const uint8_t k = take<uint8_t>();
        if (k < 3)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    UT_Vector4 pos()
    {
        // Separate declarators are read strictly as x, y, z; calls to coord() inside an argument
        // list would have no fixed order.
        const float x = coord(), y = coord(), z = coord();
        const uint8_t w = take<uint8_t>();
        // The weight stays finite and positive: bytes 0 to 7 give 0.25 to 2, the others give 1.
        return UT_Vector4(x, y, z, w < 8 ? 0.25f + float(w) / 4.0f : 1.0f);
    }
};

// Appends one primitive of a fuzzed kind to d and places its points. Returns null when the builder
// gives none, so callers must test the result before they keep it.
GEO_Primitive *section(SkinReader &r, GU_Detail &d)
{
    const uint8_t kind = r.take<uint8_t>() % 4;
    const int n = 1 + r.take<uint8_t>() % 9;
    const int closed = r.take<uint8_t>() % 4 == 0;
    GEO_Primitive *p = nullptr;
    if (kind == 0) {
        // The polygon builder takes an open flag, hence the negation; the curve builders below
        // take closed as it is.
        p = GU_PrimPoly::build(&d, n, !closed, 1);
    } else if (kind == 1) {
        // Order 2 to 5 is chosen without regard to n, so a curve may be asked for with fewer
        // vertices than its order. The byte for fuzzed knots is read only if a curve was built.
        const int order = 2 + r.take<uint8_t>() % 4;
        GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, n, order, closed, 1, 1);
        if (c && r.take<uint8_t>() % 3 == 0) {
            // Fuzzed knots: any values, kept in place when the curve
            // cannot take them.
            GB_Basis *b = c->getBasis();
            for (int i = 0; b && i < b->getLength(); i++)
                b->setKnot(i, r.coord());
        }
        p = c;
    } else if (kind == 2) {
        p = GU_PrimBezierCurve::build(&d, n, 2 + r.take<uint8_t>() % 3, closed, 1);
    } else {
        // Here n only sets the rows: n = 6 gives 1 + 6 % 4 = 3 rows, with 1 to 4 columns.
        p = GU_PrimMesh::build(&d, 1 + n % 4, 1 + r.take<uint8_t>() % 4, 4, closed, 0, 1);
    }
    if (!p)
        return nullptr;
    // The count comes from the primitive, not from n, because a mesh has rows times columns
    // vertices. A vertex without a point is skipped and uses up no input.
    for (int i = 0; i < p->getVertexCount(); i++)
        if (GEO_Point *pt = p->getVertex(unsigned(i)).getPt())
            pt->setPos(r.pos());
    return p;
}

// Rails: the sections made so far are the cross-sections, and fuzzed
// faces (and the odd other primitive) are the rails, with every option
// and group fuzzed.
void railsCase(SkinReader &r, GU_Detail &xsect, const std::vector<GEO_Primitive *> &made)
{
    GU_Detail rails;
    const int count = r.take<uint8_t>() % 6;
    std::vector<GEO_Primitive *> railPrims;
    for (int i = 0; i < count && r.size; i++)
        if (GEO_Primitive *p = section(r, rails))
            railPrims.push_back(p);
    // The options are read one after another from the same stream, so adding, removing or moving a
    // read changes what all later bytes mean for saved inputs.
    GU_RailParms parms;
    parms.rails = &rails;
    parms.xsect = &xsect;
    parms.cycleType = r.take<uint8_t>() % 4;
    // Runs from -2 to 9, so negative indices and ones past the end of a short section are tried.
    parms.vertex1 = int(r.take<uint8_t>() % 12) - 2;
    parms.vertex2 = int(r.take<uint8_t>() % 12) - 2;
    parms.scale = r.coord();
    // Degrees-like spread: an ordinary coord() of 2 gives 60, and the ordinary range is -240 to
    // 238.125.
    parms.roll = r.coord() * 30.0f;
    parms.useDirection = r.take<uint8_t>() & 1;
    for (int i = 0; i < 3; i++)
        parms.direction[i] = r.coord();
    parms.fixFlipping = r.take<uint8_t>() & 1;
    parms.pairs = r.take<uint8_t>() & 1;
    parms.firstAndLast = r.take<uint8_t>() & 1;
    parms.stretch = r.take<uint8_t>() & 1;
    parms.createGroups = r.take<uint8_t>() & 1;
    parms.groupName = "railGroup";
    // The group is made in the detail that owns its primitives. Each joins on its own bit, so the
    // group can be partial or empty; without this bit the parameter keeps its default.
    if (r.take<uint8_t>() & 1) {
        GB_PrimitiveGroup *g = xsect.primitiveGroups().newGroup("xs");
        for (GEO_Primitive *p : made)
            if (r.take<uint8_t>() & 1)
                g->add(p);
        parms.xsectGroup = g;
    }
    if (r.take<uint8_t>() & 1) {
        GB_PrimitiveGroup *g = rails.primitiveGroups().newGroup("rails");
        for (GEO_Primitive *p : railPrims)
            if (r.take<uint8_t>() & 1)
                g->add(p);
        parms.railGroup = g;
    }
    GU_Detail out;
    out.rails(parms);
}

// Sweeps of fuzzed sections along fuzzed paths (polygons and curves, open
// or closed), with or without references, in every cycle, fix and skin
// mode, then again as a fast sweep from the first result with one path
// point moved.
int fuzzSweep(SkinReader &r)
{
    GU_Detail xsec, paths, refs;
    const int nx = 1 + r.take<uint8_t>() % 4, np = 1 + r.take<uint8_t>() % 3;
    // The result is ignored, so xsec can end up with fewer primitives than nx, or with none.
    for (int i = 0; i < nx && r.size; i++)
        section(r, xsec);
    for (int i = 0; i < np && r.size; i++) {
        section(r, paths);
        // References are added on a separate bit, so their number need not match the paths.
        if (r.take<uint8_t>() & 1)
            section(r, refs);
    }
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &paths;
    parms.refGeo = r.take<uint8_t>() & 1 ? &refs : nullptr;
    parms.cycleType = r.take<uint8_t>() % 4;
    parms.fixFlags = r.take<uint8_t>() % 4;
    parms.skipCoincident = r.take<uint8_t>() & 1;
    parms.aimAtReference = r.take<uint8_t>() & 1;
    parms.useVertex = r.take<uint8_t>() & 1;
    // Covers -128 to 127, far outside the vertex range of the sections in both directions.
    parms.connectionVertex = int(int8_t(r.take<uint8_t>()));
    parms.scale = r.coord();
    parms.twist = r.coord() * 30.0f;
    parms.roll = r.coord() * 30.0f;
    parms.createGroups = r.take<uint8_t>() & 1;
    parms.groupName = "sweepGroup";
    parms.skin = r.take<uint8_t>() % 3;
    GU_Detail out;
    out.sweep(parms);
    if (r.take<uint8_t>() & 1) {
        GU_Detail cache, fast;
        // The first result is copied before the path changes. parms still points at paths, so the
        // second sweep sees the moved point together with the old result.
        cache.copy(out, 0);
        if (paths.numPoints())
            paths.point(0)->setPos(r.pos());
        // cache lives only in this block, so parms must not be used for another sweep after it.
        parms.cache = &cache;
        fast.sweep(parms);
    }
    // The error manager outlives this call, and the fuzzer runs many inputs in one process;
    // clearing it keeps errors from carrying over to the next one.
    UTgetErrorManager()->clearErrors();
    return 0;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A first byte with its top bit set asks for a sweep.
    if (size > 0 && (data[0] & 0x80)) {
        // The mode byte is skipped here, so the sweep reads from the second byte on.
        SkinReader sweepReader{{data + 1, size - 1}};
        return fuzzSweep(sweepReader);
    }
    // On this path the first byte is not skipped: it also gives the section count, so 13 asks for
    // 13 % 8 = 5 sections.
    SkinReader r{{data, size}};
    GU_Detail d;
    const int count = r.take<uint8_t>() % 8;
    std::vector<GEO_Primitive *> made;
    for (int i = 0; i < count && r.size; i++)
        if (GEO_Primitive *p = section(r, d))
            made.push_back(p);
    // Values 0 to 6; 3 has no branch of its own and lands in the final else, the skin network.
    const uint8_t what = r.take<uint8_t>() % 7;
    if (what == 0) {
        GU_SkinParms parms;
        parms.surfType = r.take<uint8_t>() % 6;
        // Orders 0 to 12, so values too low for any curve are passed as well.
        parms.vOrder = r.take<uint8_t>() % 13;
        parms.vWrap = r.take<uint8_t>() % 3;
        parms.preserveShape = r.take<uint8_t>() & 1;
        d.applySkin(parms);
    } else if (what == 1) {
        GB_PrimitiveGroup *u = d.primitiveGroups().newGroup("u");
        GB_PrimitiveGroup *v = d.primitiveGroups().newGroup("v");
        // Each section goes into exactly one of the two groups, so either may stay empty.
        for (GEO_Primitive *p : made)
            (r.take<uint8_t>() & 1 ? u : v)->add(p, 1);
        d.gordonSurface(4, 1, u, v, r.take<uint8_t>() & 1, nullptr);
    } else if (what == 2) {
        // Gives null both for an index past the end and for a primitive that is not a face. The
        // first two faces are required below; the last two may be null.
        auto face = [&](size_t i) {
            return i < made.size() ? dynamic_cast<GEO_Face *>(made[i]) : nullptr;
        };
        if (face(0) && face(1))
            d.coonsSurface(4, face(0), face(1), face(2), face(3), nullptr);
    } else if (what == 4) {
        GU_RevolveParms parms;
        parms.connectivity = r.take<uint8_t>() % 6;
        parms.type = r.take<uint8_t>() % 5;
        // The direction may be all zeros or hold NaN, as nothing normalises it here.
        for (int i = 0; i < 3; i++) {
            parms.origin[i] = r.coord();
            parms.direction[i] = r.coord();
        }
        // Ordinary values run from -480 to 476.25, so sweeps beyond a full turn and ends before
        // starts both occur.
        parms.startAngle = r.coord() * 60.0f;
        parms.endAngle = r.coord() * 60.0f;
        // Runs from -2 to 253, which includes zero and negative counts.
        parms.divisions = int(r.take<uint8_t>()) - 2;
        parms.order = int(r.take<uint8_t>() % 14);
        parms.imperfect = r.take<uint8_t>() & 1;
        parms.convertToPolygons = r.take<uint8_t>() & 1;
        GU_CapParms caps;
        caps.type[GU_CAP_FIRST_U] = r.take<uint8_t>() % 3;
        caps.type[GU_CAP_LAST_U] = r.take<uint8_t>() % 3;
        // Only the U ends get fuzzed caps; both V ends are set to none.
        caps.type[GU_CAP_FIRST_V] = caps.type[GU_CAP_LAST_V] = GU_CAP_NONE;
        d.revolve(parms, caps);
    } else if (what == 5) {
        GU_RuledSkinParms parms;
        parms.surfaceType = r.take<uint8_t>() % 6;
        parms.wrapAlong = r.take<uint8_t>() % 3;
        parms.wrapAcross = r.take<uint8_t>() % 3;
        parms.endInterpAlong = r.take<uint8_t>() % 3;
        parms.endInterpAcross = r.take<uint8_t>() % 3;
        parms.orderAcross = r.take<uint8_t>() % 13;
        parms.keepSources = r.take<uint8_t>() & 1;
        parms.convertToPolygons = r.take<uint8_t>() & 1;
        GU_CapParms caps;
        // All four cap types are set explicitly, so this case runs without caps.
        for (int i = 0; i < 4; i++)
            caps.type[i] = GU_CAP_NONE;
        GEO_Primitive *result = nullptr;
        d.ruledSkin(result, parms, caps);
    } else if (what == 6) {
        railsCase(r, d, made);
    } else {
        GU_SkinNetworkParms parms;
        parms.preserveShape = r.take<uint8_t>() & 1;
        parms.outputPolygons = r.take<uint8_t>() & 1;
        GEO_Primitive *result = nullptr;
        d.formSkin(result, parms);
    }
    UTgetErrorManager()->clearErrors();
    return 0;
}
