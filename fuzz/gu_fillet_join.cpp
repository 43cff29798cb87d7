// Runs the surface-chaining operations over small details described by
// arbitrary bytes, as synth geometry would reach them: joins of polygons,
// curves and surfaces (proximity, loops, kept inputs), alignment pairwise
// and onto a reference, creep of points over a path surface, joints
// between circles, fillets (loops, targets, cuts, carried attributes) and
// bridges of faces, trim profiles and trim loops (with point values, alone
// or beside vertex values); coordinates small or raw (NaN, infinities,
// huge).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/spline/GU_Align.h"
#include "gu/spline/GU_Bridge.h"
#include "gu/deform/GU_Creep.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_Fillet.h"
#include "gu/spline/GU_Join.h"
#include "gu/spline/GU_Joint.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "util/UT_ErrorManager.h"

namespace {

// Wraps the input bytes as coordinates, so that each run is replayed exactly from the same bytes.
struct Reader : FuzzBytes {
    // A selector byte comes first. Values 0 to 3, 4 in 256, take a raw float, which may be NaN or
    // infinite; the rest take one signed byte over 16, from -8 to 7.9375 in steps of 1/16. Byte
    // 0xF0 is -16 and gives -1.0. The coarse steps make equal and coincident coordinates common.
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    // w is fixed at 1, so odd values enter through x, y and z alone.
    UT_Vector4 pos() { return UT_Vector4(coord(), coord(), coord(), 1); }
};

// A NURB surface of up to 6 x 6 control vertices with clamped knots, or a
// mesh, or a polygon or open curve.
void addPrimitive(Reader &r, GU_Detail &d)
{
    // Remainders 2 and 3 both land in the default case, so about half of the primitives are NURB
    // surfaces.
    switch (r.take<uint8_t>() % 4) {
    case 0: {
        int n = 1 + r.take<uint8_t>() % 8;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, r.take<uint8_t>() & 1, 1);
        // A failed build leaves p null, and the loop then draws no positions, so the following
        // bytes go to the next reader instead.
        for (int i = 0; p && i < n; i++)
            p->getVertex(unsigned(i)).getPt()->setPos(r.pos());
        break;
    }
    case 1: {
        int rows = 2 + r.take<uint8_t>() % 3, cols = 2 + r.take<uint8_t>() % 3;
        GEO_Hull *m = GU_PrimMesh::build(&d, rows, cols, 0, r.take<uint8_t>() & 1, 0, 1);
        for (int i = 0; m && i < rows; i++)
            for (int j = 0; j < cols; j++)
                (*m)(unsigned(i), unsigned(j)).getPt()->setPos(r.pos());
        break;
    }
    default: {
        auto *m = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
        int n = 4 + r.take<uint8_t>() % 3;
        // On failure the function ends without setting positions or bases. Callers can't assume
        // that each call yields a complete surface, which is why they test numPrimitives() before
        // indexing.
        if (!m || GU_SplineSurface::buildGrid(m, n, n, 0, 0, 0, 1) < 0)
            break;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                (*m)(unsigned(i), unsigned(j)).getPt()->setPos(r.pos());
        // Order 4 needs n + 4 knots: four at 0, n - 4 interior ones, and four at n - 3. For n = 5
        // that is 0 0 0 0 1 2 2 2 2, nine knots; for n = 4 the interior loop adds none.
        std::vector<float> k = {0, 0, 0, 0};
        for (int i = 1; i < n - 3; i++)
            k.push_back(float(i));
        for (int i = 0; i < 4; i++)
            k.push_back(float(n - 3));
        // U and V can use the same knots because the grid is n by n, but each direction is given
        // its own basis object.
        m->setUBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
        m->setVBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
        break;
    }
    }
}

// Four drawn positions become the rows of the circle's transform: three axes, then the
// translation. The axes are neither normalised nor made perpendicular, so flat, sheared and
// mirrored circles occur. A null from the build passes through the cast to the caller.
GEO_PrimCircle *addCircle(Reader &r, GU_Detail &d)
{
    GU_CircleParms p;
    p.detail = &d;
    UT_Vector4 a = r.pos(), b = r.pos(), c = r.pos(), o = r.pos();
    p.transform = UT_Matrix4(a.x(), a.y(), a.z(), 0, b.x(), b.y(), b.z(), 0, c.x(), c.y(),
                             c.z(), 0, o.x(), o.y(), o.z(), 1);
    return static_cast<GEO_PrimCircle *>(GU_PrimCircle::build(p, GEOPRIMCIRCLE));
}

} // namespace

// The first byte picks one of six operations, the second a count of 1 to 5 primitives, the third
// where a carried value lives. Results of the operations are ignored: a run fails only by
// crashing, hanging or tripping a sanitizer. Adding or reordering a take() changes what existing
// corpus inputs mean.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r;
    r.data = data;
    r.size = size;
    const uint8_t op = r.take<uint8_t>() % 6;
    GU_Detail d;
    int prims = 1 + r.take<uint8_t>() % 5;
    // Float values for the fillet to carry: on the vertices, or the points.
    const uint8_t values = r.take<uint8_t>() % 3;
    const float zero = 0.0f;
    int valueOffset = -1;
    // Added before any primitive exists, so that vertices and points are created with the
    // attribute already defined.
    if (values)
        valueOffset = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero,
                                     values == 1 ? GEO_VERTEX_DICT : GEO_POINT_DICT);
    // Operation 3 is the joint, handled by the default case below; it draws its own two circles
    // and starts from an empty detail.
    if (op != 3)
        for (int i = 0; i < prims; i++)
            addPrimitive(r, d);
    if (valueOffset >= 0) {
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            GEO_Primitive *q = d.primitive(i);
            for (int k = 0; k < q->getVertexCount(); k++) {
                GEO_Vertex &v = q->getVertex(unsigned(k));
                GB_AttributeData &blk = values == 1 ? v.getData() : v.getPt()->getData();
                // Elements without attribute storage are skipped, and use up no input.
                if (blk.data())
                    *blk.floatAt(valueOffset) = r.coord();
            }
        }
    }
    switch (op) {
    case 0: {
        GU_JoinParms p;
        uint8_t f = r.take<uint8_t>();
        p.blend = f & 1;
        p.proximity = (f >> 1) & 1;
        p.loop = (f >> 2) & 1;
        p.keepPrims = (f >> 3) & 1;
        p.uDirection = (f >> 4) & 1;
        p.knotFlag = (f >> 5) & 1;
        p.bias = r.coord();
        p.tolerance = r.coord();
        d.join(p);
        break;
    }
    case 1: {
        // The reference sits in a detail of its own, so it is not among the primitives being
        // aligned. It must stay alive until align() returns.
        GU_Detail ref;
        addPrimitive(r, ref);
        GU_AlignParms p;
        uint8_t f = r.take<uint8_t>();
        p.individual = f & 1;
        p.translate = (f >> 1) & 1;
        p.rotate = (f >> 2) & 1;
        p.bias = r.coord();
        p.leftU = r.coord();
        p.leftV = r.coord();
        p.rightU = r.coord();
        p.rightV = r.coord();
        p.rightEndU = r.coord();
        p.rightEndV = r.coord();
        p.reference = (f >> 3) & 1 && ref.numPrimitives() ? ref.primitive(0) : nullptr;
        d.align(&p);
        break;
    }
    case 2: {
        GU_Detail src;
        int n = r.take<uint8_t>() % 16;
        for (int i = 0; i < n; i++)
            src.appendPoint()->setPos(r.pos());
        // The points to move start as a copy of src, which is kept apart as the unmoved source.
        GU_Detail out;
        out.copyElements(src, 0);
        GU_CreepParms p;
        p.path = d.numPrimitives() ? d.primitive(0) : nullptr;
        p.source = &src;
        uint8_t f = r.take<uint8_t>();
        p.fill = f & 1;
        p.keepProportions = (f >> 1) & 1;
        for (int i = 0; i < 3; i++) {
            p.translate[i] = r.coord();
            // The factor widens the byte-sized values to -720 up to 714.375, several turns either
            // way if read as degrees.
            p.rotate[i] = r.coord() * 90;
            p.scale[i] = r.coord();
        }
        out.creep(p);
        break;
    }
    case 4: {
        GU_FilletParms p;
        uint8_t f = r.take<uint8_t>();
        p.inU = f & 1;
        // This uses all seven upper bits, so the type is tied to the flags below. With f = 0x0A, 5
        // % 3 gives type 2 while bit 3 also sets seamless.
        p.filletType = (f >> 1) % 3;
        p.seamless = (f >> 3) & 1;
        p.cut = (f >> 4) & 1;
        p.loop = (f >> 5) & 1;
        const int types[] = {0, 0x11, 0x22, 0x44};
        p.primType = types[(f >> 6) & 3];
        // Orders run from 0 to 11, which includes values too low for any spline.
        p.order = int(r.take<uint8_t>() % 12);
        p.leftU = r.coord();
        p.rightU = r.coord();
        p.leftStart = r.coord();
        p.leftEnd = r.coord();
        p.rightStart = r.coord();
        p.rightEnd = r.coord();
        p.leftScale = r.coord();
        p.rightScale = r.coord();
        p.leftOffset = r.coord();
        p.rightOffset = r.coord();
        // The target is the last primitive of the same detail, so it is also one of the fillet's
        // inputs. The byte is taken even when the detail is empty.
        if (r.take<uint8_t>() & 1 && d.numPrimitives())
            p.target = d.primitive(d.numPrimitives() - 1);
        d.fillet(p);
        break;
    }
    case 5: {
        // This count sizes the per-primitive arrays of p, so the loop that fills them must run to
        // n and no further.
        const int n = int(d.numPrimitives());
        GU_TrimFilletParms p(n);
        // Owns the trim loops, while p.loops holds plain pointers to them. It has to outlive
        // trimFillet(); growing the vector is harmless because the loops themselves do not move.
        std::vector<std::unique_ptr<GD_TrimLoop>> loops;
        uint8_t f = r.take<uint8_t>();
        p.gordon = f & 1;
        p.circular = (f >> 1) & 1;
        p.useCurvature = (f >> 2) & 1;
        p.order = int(r.take<uint8_t>() % 12);
        // Read as signed, so negative section counts are passed on too.
        p.sections = int(int8_t(r.take<uint8_t>()));
        // Point values for the sections and the Gordon surface to carry,
        // with or without vertex values beside them.
        if (f & 8) {
            const float zero[2] = {0, 0};
            const int off = d.addAttribute("val", 8, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
            for (unsigned k = 0; off >= 0 && k < d.numPoints(); k++) {
                float *v = d.point(k)->getData().floatAt(off);
                v[0] = r.coord();
                v[1] = r.coord();
            }
        }
        if (f & 16)
            d.addTextureAttribute(GEO_VERTEX_DICT, 0);
        for (int i = 0; i < n; i++) {
            GEO_Primitive *q = d.primitive(unsigned(i));
            // Polygons and curves are given as faces. Other primitives get a null face, and a
            // spline surface may get a profile or trim loop below instead.
            p.faces[size_t(i)] =
                (q->getTypeId() & (GEOPRIMPOLY | GEOPRIMCURVES)) ? static_cast<GEO_Face *>(q) : nullptr;
            auto *s = dynamic_cast<GEO_SplineSurface *>(q);
            // Bit 0 asks for a profile, the bits above it set its point count, and bit 7 hands it
            // over as a loop. For kind = 0x85, 66 % 4 + 1 gives three points, passed as a trim
            // loop.
            const uint8_t kind = r.take<uint8_t>();
            if (s && (kind & 1)) {
                // A profile of a few fuzzed domain points, given as itself
                // or as its trim loop.
                const int count = 1 + (kind >> 1) % 4;
                GD_PrimPoly *prof = GD_PrimPoly::build(s->profiles(1), count, 0, 1);
                for (int k = 0; prof && k < count; k++)
                    prof->getPoint(unsigned(k))->setPos(UT_Vector3(r.coord(), r.coord(), 1));
                if (prof && (kind & 0x80)) {
                    loops.emplace_back(prof->makeTrimLoop(prof->getParameterStart(),
                                                          prof->getParameterEnd()));
                    // A profile may yield no loop; the entry in p.loops is then left as
                    // constructed. Otherwise the loop is tied to its surface's profiles before
                    // being passed on.
                    if (loops.back()) {
                        loops.back()->owner = s->profiles(0);
                        p.loops[size_t(i)] = loops.back().get();
                    }
                } else {
                    // Also reached when the profile could not be built, in which case the entry
                    // becomes null.
                    p.profiles[size_t(i)] = prof;
                }
            }
            // Start and end are drawn independently, so ranges may be reversed, empty or outside
            // the domain.
            p.starts[size_t(i)] = r.coord();
            p.ends[size_t(i)] = r.coord();
            p.rotations[size_t(i)] = r.coord();
            p.tangentScales[size_t(i)] = r.coord();
            p.flips[size_t(i)] = r.take<uint8_t>() & 1;
            p.frenet[size_t(i)] = r.take<uint8_t>() & 1;
            p.normalizeTangents[size_t(i)] = r.take<uint8_t>() & 1;
        }
        d.trimFillet(p);
        break;
    }
    default: {
        GU_JointParms p;
        // Either circle may be null or degenerate, and goes to joint() unchecked.
        p.circle0 = addCircle(r, d);
        p.circle1 = addCircle(r, d);
        uint8_t f = r.take<uint8_t>();
        p.orient = f & 1;
        p.smoothPath = (f >> 1) & 1;
        p.smoothTwist = (f >> 2) & 1;
        p.majorAxes = (f >> 3) & 1;
        p.minTwist = (f >> 4) & 1;
        p.divs = int(int8_t(r.take<uint8_t>()));
        p.lrScale[0] = r.coord();
        p.lrScale[1] = r.coord();
        p.lrOffset[0] = r.coord();
        p.lrOffset[1] = r.coord();
        d.joint(p);
        break;
    }
    }
    // The fuzzer calls this function repeatedly in one process, so errors left here would pile up
    // from run to run.
    UTgetErrorManager()->clearErrors();
    return 0;
}
