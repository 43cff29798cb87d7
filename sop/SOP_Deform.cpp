/*
 * Moves points by transforming a kept copy of each position with the matrices of its regions and
 * averaging the results by weight. cookGeometry refreshes the copy of the input when needed, and
 * readCaptureData then stores positions, normals, region indices and weights in flat arrays that
 * later cooks reuse. deform resolves the regions in use first and writes to gdp only afterwards.
 * It starts from the kept positions, not from the output, so repeated cooks over one copy do not
 * add up. Entry j of point i sits at i * myPairs + j in the index and weight arrays.
 */
#include "sop/SOP_Deform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_CaptureData.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "math/UT_Floor.h"
#include "op/OP_Error.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Codes of the "SOP" messages the deform reports.
enum DeformMessage {
    DEF_NO_CAPTURE = 34,    // No capture attributes exist
    DEF_REGION_GONE = 35,   // Capture region "%s" is no longer valid ...
    DEF_REGIONS_FOUND = 36, // %s capture regions found
    DEF_MAX_PAIRS = 37      // max number of regions per point: %s
};
static_assert(DEF_NO_CAPTURE == 34 && DEF_MAX_PAIRS == 37,
              "deform messages keep the lines of the message file");

// One tolerance decides when a weight or a capture value counts as zero, when a ratio counts as 1,
// and how far past a region's ends a point must lie before the end scales apply.
const float theEpsilon = 1e-5f;

// Both comparisons fail for a NaN, so it does not count as near zero; callers that must skip it
// also test std::isfinite.
bool nearZero(float x) { return x > -theEpsilon && x < theEpsilon; }

// Normals need the inverse transpose to stay perpendicular to an unevenly scaled surface: a scale
// of (2, 1, 1) becomes (0.5, 1, 1) here. Translation plays no part, so the 3x3 matrix is enough.
UT_Matrix3 normalMatrix(const UT_Matrix4 &m)
{
    UT_Matrix3 n(m), t;
    // A non-zero result of invert is taken as failure; the identity then lets normals through
    // unchanged.
    if (n.invert())
        n.identity();
    n.transpose(t);
    return t;
}

} // namespace

// The names and the array are static because the templates hold pointers to the names and the
// caller receives a pointer to the array. The names are also the keys that cookGeometry evaluates.
PRM_Template *SOPgetDeformTemplates()
{
    static PRM_Name delCaptName("delCaptAtr", "Delete Capture Attributes");
    static PRM_Name delColName("delColAtr", "Delete Point Colors");
    static PRM_Name normalName("donormal", "Deform Normals");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &delCaptName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &delColName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &normalName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Deform::~SOP_Deform() {}

// Swapping with an empty vector gives the memory back, which clear would not do; only then is a
// held count of zero true.
void SOP_Deform::dropCaptureData()
{
    std::vector<UT_Vector3>().swap(myPositions);
    std::vector<UT_Vector3>().swap(myNormals);
    std::vector<int>().swap(myRegionIndex);
    std::vector<float>().swap(myWeights);
    myCaptureBytes.set(0);
    myPairs = 0;
}

bool SOP_Deform::readCaptureData(const GU_Detail &input)
{
    myPositions.clear();
    myNormals.clear();
    myRegionIndex.clear();
    myWeights.clear();
    myPairs = 0;
    int size = 0;
    const int capt = input.pointAttribs().getOffset("pCapt", GB_ATTRIB_FLOAT, &size);
    // Missing capture data is a warning, not a failed read: the arrays stay empty, the cook goes
    // on and deform moves nothing.
    if (capt < 0) {
        UTaddWarning("SOP", DEF_NO_CAPTURE);
        return true;
    }
    const int normal = input.findNormalAttribute(GEO_POINT_DICT);
    const unsigned n = input.numPoints();
    // The size is in bytes and a pair is two floats, index then weight, so 24 bytes make 3 pairs.
    const int pairs = size / 8;
    // The positions, normals, region indices and weights are kept while
    // the input does not cook again: asked of the memory budget before
    // they are made (what was kept before given back) and counted while
    // kept.
    const double perPoint = double(sizeof(UT_Vector3)) * (normal >= 0 ? 2.0 : 1.0) +
                            double(pairs) * double(sizeof(int) + sizeof(float));
    const double bytes = double(n) * perPoint;
    if (!UT_MemoryBudget::allows(bytes, double(myCaptureBytes.get()))) {
        // The vectors were cleared above but still own their storage, so a refusal has to release
        // it explicitly.
        dropCaptureData();
        UTaddError("SOP", SOP_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
        return false;
    }
    myPairs = pairs;
    myPositions.reserve(n);
    if (normal >= 0)
        myNormals.reserve(n);
    // The fill of -1 matters for points without attribute data: the loop skips them, and deform
    // sees a list that ends at its first entry.
    myRegionIndex.assign(size_t(n) * size_t(myPairs), -1);
    myWeights.assign(size_t(n) * size_t(myPairs), 0.0f);
    for (unsigned i = 0; i < n; i++) {
        const GEO_Point *p = input.point(i);
        {
            const UT_Vector4 &q = p->getPos();
            myPositions.emplace_back(q.x(), q.y(), q.z());
        }
        const GB_AttributeData &d = p->getData();
        if (normal >= 0) {
            // A point without data gets a zero normal so that myNormals stays parallel to
            // myPositions; deform compares the two sizes before it uses normals.
            const float *nv = d.data() ? d.floatAt(normal) : nullptr;
            myNormals.push_back(nv ? UT_Vector3(nv[0], nv[1], nv[2]) : UT_Vector3(0, 0, 0));
        }
        if (!d.data())
            continue;
        const float *f = d.floatAt(capt);
        for (int j = 0; j < myPairs; j++) {
            // Indices are stored as floats; what is not a finite index ends
            // the list like -1 does.
            const float idx = f[2 * j];
            // The range is tested before the conversion because a float outside the range of int
            // has no defined result; 2e9 lies below the largest int, 2147483647.
            myRegionIndex[size_t(i) * size_t(myPairs) + size_t(j)] =
                std::isfinite(idx) && idx > -2.0f && idx < 2e9f ? UTtruncInt(idx) : -1;
            myWeights[size_t(i) * size_t(myPairs) + size_t(j)] = f[2 * j + 1];
        }
    }
    // Capacity is counted rather than size, since that is what the vectors really hold.
    myCaptureBytes.set(int64_t(myPositions.capacity() * sizeof(UT_Vector3) +
                               myNormals.capacity() * sizeof(UT_Vector3) +
                               myRegionIndex.capacity() * sizeof(int) +
                               myWeights.capacity() * sizeof(float)));
    return true;
}

// Fills myRegions[r] in three stages: find the primitive that the path names, bring its placement
// into this node's object space, then compare its present values with the captured ones. The
// caller must have checked r against the number of regions.
int SOP_Deform::resolveRegion(int r, const GU_Detail &input, OP_Context &ctx)
{
    Region &reg = myRegions[size_t(r)];
    const GB_Attribute *paths = input.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    const char *text = paths ? paths->getIndexString(r) : nullptr;
    const std::string path = text ? text : "";
    auto gone = [&]() {
        UTaddError("SOP", DEF_REGION_GONE, path.c_str());
        return 0;
    };
    // "object/operator primitive": the object under "obj", the operator in
    // it, the primitive of its geometry.
    const size_t blank = path.rfind(' ');
    // The last slash before the last blank splits the path: "arm/cregion 0" has its blank at 11
    // and its slash at 3, giving object "arm", operator "cregion" and primitive 0. The object part
    // may itself contain slashes.
    const size_t slash = blank == std::string::npos ? blank : path.rfind('/', blank);
    if (blank == std::string::npos || slash == std::string::npos || slash == 0)
        return gone();
    const std::string objPath = path.substr(0, slash);
    const std::string opName = path.substr(slash + 1, blank - slash - 1);
    char *end = nullptr;
    const long prim = std::strtol(path.c_str() + blank + 1, &end, 10);
    OP_Node *root = getTreeRoot();
    OP_Node *objects = root ? root->findChild("obj") : nullptr;
    OP_Node *object = objects ? objects->findNode(objPath.c_str()) : nullptr;
    OP_Node *op = object ? object->findChild(opName.c_str()) : nullptr;
    GU_Detail *geo = op && op->getDataKind() == OP_DATA_GEOMETRY
                         ? static_cast<SOP_Node *>(op)->getCookedGeo(ctx)
                         : nullptr;
    // An end pointer still at the start means that no digits followed the blank. The sign and
    // upper limit are checked before the number is used as an unsigned index.
    if (!geo || !end || end == path.c_str() + blank + 1 || prim < 0 ||
        prim >= long(geo->numPrimitives()))
        return gone();
    const GEO_Primitive *p = geo->primitive(unsigned(prim));
    // The type test must come before the cast to GEO_TransformPrim below.
    if (!p || !(p->getTypeId() & (GEOPRIMCIRCLE | GEOPRIMSPHERE | GEOPRIMTUBE)))
        return gone();
    // This matrix takes the region's object space into that of the node's own object; it stays the
    // identity when both are the same object.
    UT_Matrix4 o;
    o.identity();
    OP_Node *own = getFamilyRoot();
    if (object != own && (!own || !object->getRelativeTransform(own, o, ctx))) {
        UTaddError("SOP", SOP_ERR_TEXT, path.c_str());
        return 0;
    }
    // The placement depends on the operator's geometry and on its object's transform, so both are
    // registered as data dependencies.
    addExtraInput(op, OP_DEP_DATA);
    addExtraInput(object, OP_DEP_DATA);

    int size = 0;
    const int data = input.attribs().getOffset("pCaptData", GB_ATTRIB_FLOAT, &size);
    if (data < 0 || !GEOcaptureRegionFits(r, size) || !input.attribs().getData().data())
        return gone();
    // Region r's record starts r records in: 16 matrix values by rows, then four captured values.
    // Value 6, for instance, goes to row 1, column 2.
    const float *c = input.attribs().getData().floatAt(data) +
                     size_t(GEO_CAPTURE_REGION_FLOATS) * size_t(r);
    for (int i = 0; i < 16; i++)
        reg.capture(i / 4, i % 4) = c[i];
    const int tube = geo->findTubeCaptureAttribute();
    const float *now = tube >= 0 && p->getData().data() ? p->getData().floatAt(tube) : nullptr;
    bool stretch = false;
    for (int k = 0; k < 4; k++) {
        // A value of 0.5 at the capture and 0.75 now gives a ratio of 1.5; a captured value near
        // zero gives 1 instead of a division by it.
        const float then = c[16 + k];
        // Without "tubeCapt" on the region the capture values serve as the
        // ratios themselves.
        reg.ratio[k] = !now ? then : nearZero(then) ? 1.0f : now[k] / then;
        // The negated comparison makes a NaN ratio count as stretching too.
        if (!(std::fabs(reg.ratio[k] - 1.0f) < theEpsilon))
            stretch = true;
    }
    static_cast<const GEO_TransformPrim *>(p)->getTransform4(reg.placement);
    reg.placement *= o;
    reg.stretch = stretch;
    // Points are row vectors, so the left matrix acts first: into the region's space at the
    // capture, then out through its present placement.
    reg.xform = reg.capture;
    reg.xform *= reg.placement;
    reg.normalXform = normalMatrix(reg.xform);
    reg.resolved = true;
    return 1;
}

// Builds a matrix for one position, because the scale depends on how high the point lies in the
// region. The x and z scales run from 1 at y = -0.5 to ratio[2] and ratio[3] at y = 0.5; with
// ratio[2] = 2, a point at y = 0 gets 1.5.
void SOP_Deform::regionMatrix(const Region &reg, const UT_Vector3 &pos, UT_Matrix4 &m,
                              UT_Matrix3 *normal) const
{
    UT_Vector3 local = pos;
    local *= reg.capture;
    const float y = local.y();
    UT_Matrix4 s;
    s.identity();
    s(0, 0) = 1 - (1 - reg.ratio[2]) * (y + 0.5f);
    s(2, 2) = 1 - (1 - reg.ratio[3]) * (y + 0.5f);
    // Along y, only points beyond an end are scaled, each end by its own ratio; between the ends
    // the factor is 1.
    s(1, 1) = y > 0.5f + theEpsilon ? reg.ratio[1] : y < -0.5f - theEpsilon ? reg.ratio[0] : 1;
    m = reg.capture;
    m *= s;
    m *= reg.placement;
    if (normal)
        *normal = normalMatrix(m);
}

void SOP_Deform::deform(const GU_Detail &input, const GB_PointGroup *group, int doNormals,
                        OP_Context &ctx)
{
    const GB_Attribute *paths = input.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    if (!paths || input.findCaptureDataAttribute() < 0) {
        UTaddWarning("SOP", DEF_NO_CAPTURE);
        return;
    }
    const int regions = paths->getIndexSize();
    const int outNormal = gdp->findNormalAttribute(GEO_POINT_DICT);
    // Normals are dropped when the output has no attribute to write or the input gave none to
    // keep.
    if (outNormal < 0 || myNormals.size() != myPositions.size())
        doNormals = 0;
    // One record a region named by the input, for this cook only.
    const double regionBytes = double(regions) * double(sizeof(Region));
    if (!UT_MemoryBudget::allows(regionBytes)) {
        UTaddError("SOP", SOP_ERR_TEXT, UT_MemoryBudget::refusal(regionBytes).c_str());
        return;
    }
    myRegions.assign(size_t(regions), Region());
    const unsigned n = std::min<unsigned>(gdp->numPoints(), unsigned(myPositions.size()));

    // Every region the points use is found before any point moves, so a
    // lost region leaves all of them in place.
    for (unsigned i = 0; i < n; i++) {
        if (group && !group->contains(gdp->point(i)))
            continue;
        for (int j = 0; j < myPairs; j++) {
            const size_t k = size_t(i) * size_t(myPairs) + size_t(j);
            const int r = myRegionIndex[k];
            if (r < 0 || r >= regions)
                break;
            // These skips must match those of the moving loop, which uses myRegions[r] without
            // looking at resolved.
            if (nearZero(myWeights[k]) || !std::isfinite(myWeights[k]) ||
                myRegions[size_t(r)].resolved)
                continue;
            if (!resolveRegion(r, input, ctx)) {
                myRegions.clear();
                return;
            }
        }
    }

    for (unsigned i = 0; i < n; i++) {
        GEO_Point *pt = gdp->point(i);
        if (group && !group->contains(pt))
            continue;
        const UT_Vector3 &pos = myPositions[i];
        UT_Vector3 sum(0, 0, 0), nsum(0, 0, 0);
        float wsum = 0;
        int used = 0;
        for (int j = 0; j < myPairs; j++) {
            const size_t k = size_t(i) * size_t(myPairs) + size_t(j);
            const int r = myRegionIndex[k];
            if (r < 0 || r >= regions)
                break;
            const float w = myWeights[k];
            // A weight that is not a number weighs nothing.
            if (nearZero(w) || !std::isfinite(w))
                continue;
            const Region &reg = myRegions[size_t(r)];
            UT_Vector3 moved = pos;
            if (!reg.stretch) {
                moved *= reg.xform;
                if (doNormals) {
                    // The kept normal is used for the same reason as the kept position: the output
                    // may already be deformed.
                    UT_Vector3 nv = myNormals[i];
                    nv *= reg.normalXform;
                    nsum += nv * w;
                }
            } else {
                UT_Matrix4 m;
                UT_Matrix3 nm;
                regionMatrix(reg, pos, m, doNormals ? &nm : nullptr);
                moved *= m;
                if (doNormals) {
                    UT_Vector3 nv = myNormals[i];
                    nv *= nm;
                    nsum += nv * w;
                }
            }
            sum += moved * w;
            wsum += w;
            used++;
        }
        // Points without a usable region stay put, as do those whose weights cancel, such as 0.5
        // and -0.5, which would divide by zero.
        if (!used || nearZero(wsum))
            continue;
        // Weights need not add up to 1: 0.5 at x = 2 and 1.5 at x = 6 sum to 10, and half of that
        // gives 5.
        const float inv = 1.0f / wsum;
        const UT_Vector3 moved(sum.x() * inv, sum.y() * inv, sum.z() * inv);
        // Capture data read from a file may hold matrices that are not
        // finite: such a point keeps its position.
        if (!std::isfinite(moved.x()) || !std::isfinite(moved.y()) || !std::isfinite(moved.z()))
            continue;
        pt->setPos(UT_Vector4(moved.x(), moved.y(), moved.z(), 1.0f));
        GB_AttributeData &d = pt->getData();
        // A normal that is not finite is left as it was, though the position has already moved.
        if (doNormals && d.data() && std::isfinite(nsum.x() * inv) &&
            std::isfinite(nsum.y() * inv) && std::isfinite(nsum.z() * inv)) {
            float *nv = d.floatAt(outNormal);
            nv[0] = nsum.x() * inv;
            nv[1] = nsum.y() * inv;
            nv[2] = nsum.z() * inv;
        }
    }
    myRegions.clear();
    UTaddMessage("SOP", DEF_REGIONS_FOUND, std::to_string(regions).c_str());
    UTaddMessage("SOP", DEF_MAX_PAIRS, std::to_string(myPairs).c_str());
    // Region placements are relative to this object, so its own movement matters as well.
    if (OP_Node *own = getFamilyRoot())
        addExtraInput(own, OP_DEP_DATA);
}

int SOP_Deform::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const GU_Detail *input = inputGeo(0, ctx);
    if (!input) {
        // Nothing to deform is the node's failure, not a quiet pass.
        UTaddError("OP", OP_ERR_TOO_FEW_SOURCES);
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    int copied = 0;
    // The copied flag tells whether gdp was refreshed; otherwise the kept arrays still match the
    // input.
    duplicateSource(0, ctx, &copied);
    // A refused read leaves nothing kept: the next cook reads again even
    // when its input has not cooked since.
    if (copied || !myCaptureRead)
        myCaptureRead = readCaptureData(*input);
    if (!myCaptureRead) {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    UT_String pattern;
    evalString(pattern, "group", 0, 0.0f);
    GB_PrimitiveGroup *prims = nullptr;
    GB_PointGroup *points = nullptr;
    bool ok = true;
    // An empty pattern leaves points null, which deform takes as the whole detail.
    if (pattern.buffer() && *pattern.buffer())
        ok = parseGroups(pattern.buffer(), gdp, &prims, &points) || prims || points;
    if (ok) {
        deform(*input, points, evalInt("donormal", 0, 0.0f), ctx);
        // Attributes are removed after deforming and only from a fresh copy. deform looks up
        // regions in the input, so their removal from gdp does not affect later cooks.
        if (copied) {
            if (evalInt("delCaptAtr", 0, 0.0f)) {
                gdp->destroyCapturePathAttribute();
                gdp->destroyCaptureDataAttribute();
                gdp->destroyPointCaptureAttribute();
            }
            if (evalInt("delColAtr", 0, 0.0f))
                gdp->destroyDiffuseAttribute(GEO_POINT_DICT);
        }
        gdp->markCachesDirty(3);
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
