#include "sop/SOP_Xform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "geo/GB_Attribute.h"
#include "geo/GB_Element.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

enum { XF_GROUP, XF_XORD, XF_RORD, XF_T, XF_R, XF_S, XF_P, XF_SCALE, XF_VLENGTH,
       XF_LOOKAT, XF_UP };

} // namespace

void SOPbuildLookAtMenu(void *, PRM_Name *items, int max, int, int)
{
    const char *const lead[][2] = {{SOP_NO_OBJECT, "No Object"}, {"_separator_", ""}};
    SOPbuildObjectMenu(items, max, lead, 2);
}

PRM_Template *SOPgetXformTemplates()
{
    static PRM_Name scaleName("scale", "Uniform Scale");
    static PRM_Name vlengthName("vlength", "Normals maintain length");
    static PRM_Name lookAtName("lookAt", "Look At");
    static PRM_Name upName("upvector", "Up Vector");
    static PRM_ChoiceList lookAtMenu(PRM_CHOICELIST_SINGLE, SOPbuildLookAtMenu);
    static PRM_Range scaleRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 2, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
        PRM_Template(PRM_WORD_MENU, 4, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMpName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &scaleName, PRMoneDefaults, nullptr, &scaleRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &vlengthName, PRMoneDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &lookAtName, nullptr, &lookAtMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &upName, PRMzAxisDefaults),
        PRM_Template()};
    return t;
}

const OP_LocalVariable *SOPgetXformVariables()
{
    static const OP_LocalVariable v[] = {
        {"CEX", SOP_XFORM_CEX, 0},     {"CEY", SOP_XFORM_CEY, 0},
        {"CEZ", SOP_XFORM_CEZ, 0},     {"XMIN", SOP_XFORM_XMIN, 0},
        {"XMAX", SOP_XFORM_XMAX, 0},   {"YMIN", SOP_XFORM_YMIN, 0},
        {"YMAX", SOP_XFORM_YMAX, 0},   {"ZMIN", SOP_XFORM_ZMIN, 0},
        {"ZMAX", SOP_XFORM_ZMAX, 0},   {"SIZEX", SOP_XFORM_SIZEX, 0},
        {"SIZEY", SOP_XFORM_SIZEY, 0}, {"SIZEZ", SOP_XFORM_SIZEZ, 0},
        {nullptr, 0, 0}};
    return v;
}

float SOP_Xform::evalVariableValue(int index)
{
    if (!myInput)
        return 0.0f;
    if (!myBoxValid) {
        myBox = UT_BoundingBox();
        myInput->getBBox(&myBox);
        myBoxValid = true;
    }
    const UT_BoundingBox &b = myBox;
    switch (index) {
    case SOP_XFORM_CEX: return (b.xmin + b.xmax) * 0.5f;
    case SOP_XFORM_CEY: return (b.ymin + b.ymax) * 0.5f;
    case SOP_XFORM_CEZ: return (b.zmin + b.zmax) * 0.5f;
    case SOP_XFORM_XMIN: return b.xmin;
    case SOP_XFORM_XMAX: return b.xmax;
    case SOP_XFORM_YMIN: return b.ymin;
    case SOP_XFORM_YMAX: return b.ymax;
    case SOP_XFORM_ZMIN: return b.zmin;
    case SOP_XFORM_ZMAX: return b.zmax;
    case SOP_XFORM_SIZEX: return b.xmax - b.xmin;
    case SOP_XFORM_SIZEY: return b.ymax - b.ymin;
    case SOP_XFORM_SIZEZ: return b.zmax - b.zmin;
    default: return SOP_Node::evalVariableValue(index);
    }
}

int SOP_Xform::cookGeometry(OP_Context &ctx)
{
    // Known again only when this cook moves every point from the input.
    const bool lastMoveKnown = myLastMoveKnown;
    myLastMoveKnown = false;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        myKept.drop();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    int *c = myParmCache;
    myBoxValid = false;
    // The input is copied whole only when its structure changed; otherwise
    // the output keeps the structure of the last cook's copy and takes
    // only the values the input wrote since (or none, when it did not cook
    // again), and the points are put back from the input below: a copy of
    // the whole input each time a parameter moves would cost far more than
    // the transform.
    SourceCopy how = SOURCE_WHOLE;
    duplicateKeptSource(0, ctx, myKept, how);
    myInput = inputGeo(0, ctx);
    if (how != SOURCE_WHOLE && !(myInput && canRestore(*myInput))) {
        duplicateInput(0, ctx);
        myInput = inputGeo(0, ctx);
        if (myInput && myInput != gdp)
            myKept.noteCopied(*myInput);
        else
            myKept.drop();
        how = SOURCE_WHOLE;
    }

    GB_PrimitiveGroup *prims = nullptr;
    GB_PointGroup *points = nullptr;
    UT_String pattern;
    evalString(pattern, "group", &c[XF_GROUP], 0, t);
    if (pattern.buffer() && *pattern.buffer())
        parseGroups(pattern.buffer(), gdp, &prims, &points);
    stealGlobalErrors();
    // Whether this cook wrote nothing but point values into the structure
    // the last cook left.
    bool pointsOnly = false;
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        const float u = evalFloat("scale", &c[XF_SCALE], 0, t);
        float tr[3], rot[3], sc[3], piv[3];
        for (int i = 0; i < 3; i++) {
            tr[i] = evalFloat("t", &c[XF_T], i, t);
            rot[i] = evalFloat("r", &c[XF_R], i, t);
            piv[i] = evalFloat("p", &c[XF_P], i, t);
            sc[i] = evalFloat("s", &c[XF_S], i, t) * u;
        }
        const int keepLength = evalInt("vlength", &c[XF_VLENGTH], 0, 0.0f);
        // Moves and scales past the largest coordinate would carry the
        // points to infinity; rotations are taken within a turn.
        for (int i = 0; i < 3; i++)
            if (!SOPcheckMagnitude("Translate", tr[i]) || !SOPcheckMagnitude("Pivot", piv[i]) ||
                !SOPcheckMagnitude("Scale", sc[i]) || !SOPcheckMagnitude("Rotate", rot[i]))
                break;
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            UT_Matrix4 m;
            OPbuildXform(evalInt("xOrd", &c[XF_XORD], 0, 0.0f),
                         evalInt("rOrd", &c[XF_RORD], 0, 0.0f), tr[0], tr[1],
                         tr[2], rot[0], rot[1], rot[2], sc[0], sc[1], sc[2],
                         piv[0], piv[1], piv[2], m);
            applyLookAt(m, ctx);
            const int normals = internalNormals();
            // Whether every point is known finite (a walk that moved them
            // all looked), so that they need not be looked at again.
            bool finite = false;
            if (!prims && !points && myInput && positionsOnly()) {
                // Only positions move: each comes from the input at once,
                // and the drawing's normals turn with them.
                if (normals >= 0 && how == SOURCE_KEPT && isRotation(m) &&
                    !haveInputNormals(*myInput))
                    takeInputNormals(*myInput, normals);
                const bool turn = normals >= 0 && turnsNormals(m, how);
                finite = moveFromInput(*myInput, m, turn ? normals : -1);
                // Other transforms change the shape of the faces: the
                // normals are computed again from the moved points, in the
                // values they had.
                if (normals >= 0 && !turn)
                    gdp->computeNormals(1, nullptr, ctx.interrupt);
                pointsOnly = how == SOURCE_KEPT || how == SOURCE_POINTS;
            } else {
                if (how == SOURCE_KEPT || how == SOURCE_POINTS)
                    restoreFromInput(*myInput);
                if (prims)
                    gdp->transform(m, prims, points, 0, keepLength, 1);
                else if (points)
                    gdp->transformPoints(m, points, 0, 0, keepLength, 1);
                else
                    gdp->transform(m, nullptr, nullptr, 0, keepLength, 1);
                // The drawing's normals (left by a mirroring transform)
                // are those of the moved points again.
                if (internalNormals() >= 0)
                    gdp->computeNormals(1, nullptr, ctx.interrupt);
            }
            // Primitives that keep caches of their shape see that their
            // points moved in place. When the input did not cook again and
            // the last cook moved every point too, this cook's points are
            // the last ones through one affine map: a polygon's split of
            // its outline into convex pieces still holds, and is not made
            // again at every frame of a turning shape.
            const bool movedAll = !prims && !points && myInput;
            if (how != SOURCE_WHOLE && (gdp->cacheFlags() & GU_FLAG_HAS_CACHES)) {
                UT_Matrix4 change;
                if (how == SOURCE_KEPT && movedAll && lastMoveKnown &&
                    keepsConvexity(myLastMove) && keepsConvexity(m) &&
                    myLastMove.invert(change) == 0) {
                    change *= m;
                    noteMovedBy(change);
                } else
                    gdp->markCachesDirty(3);
            }
            myLastMove = m;
            myLastMoveKnown = movedAll;
            if (!finite)
                SOPcheckFinitePoints(*gdp);
        }
    }
    myInput = nullptr;
    unlockInputs();
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        myKept.noteCooked(*gdp);
        // A soft lock writes into the detail after the cook.
        gdp->noteWritten(pointsOnly && getLock() != OP_SOFT_LOCK ? GU_Detail::GU_WROTE_POINTS
                                                                 : GU_Detail::GU_WROTE_ALL);
    } else {
        myKept.drop();
        myLastMoveKnown = false;
        gdp->noteWritten(GU_Detail::GU_WROTE_ALL);
    }
    return getErrorManager().getSeverity();
}

int SOP_Xform::internalNormals() const
{
    return gdp->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
}

bool SOP_Xform::holdsLayoutOf(const GU_Detail &in) const
{
    // The output's point values are the input's, followed only by the
    // internal normals a drawing may have added.
    const GB_AttributeDict &own = gdp->pointAttribs(), &from = in.pointAttribs();
    if (own.isSameLayout(from))
        return true;
    return internalNormals() == from.getDataSize() && own.getDataSize() == from.getDataSize() + 12 &&
           own.beginsWithLayout(from);
}

bool SOP_Xform::canRestore(const GU_Detail &in) const
{
    // Primitives that hold a transform of their own (spheres, tubes,
    // metaballs) keep the last cook's: only a new copy puts them back.
    return gdp->numPoints() == in.numPoints() &&
           gdp->numPrimitives() == in.numPrimitives() &&
           gdp->transformCount() == 0 && gdp->metaCount() == 0 &&
           in.transformCount() == 0 && in.metaCount() == 0 && holdsLayoutOf(in) &&
           gdp->primitiveAttribs().isSameLayout(in.primitiveAttribs());
}

bool SOP_Xform::positionsOnly() const
{
    if (!myInput || gdp->numPoints() != myInput->numPoints() ||
        gdp->transformCount() != 0 || gdp->metaCount() != 0)
        return false;
    // Vector values (normals) turn with the points: the whole transform
    // takes them.
    const GB_AttributeDict *dicts[] = {&gdp->pointAttribs(), &gdp->primitiveAttribs()};
    for (const GB_AttributeDict *dict : dicts)
        for (const GB_Attribute *a = dict->head(); a; a = a->nextAttrib())
            if (a->getType() == GB_ATTRIB_VECTOR)
                return false;
    return true;
}

bool SOP_Xform::isRotation(const UT_Matrix4 &m)
{
    // The rows of the upper 3 x 3 unit length and at right angles, turning
    // the right way: the normals of the moved points are the input's
    // normals turned, as computing them again would give.
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++) {
            const float d = m(i, 0) * m(j, 0) + m(i, 1) * m(j, 1) + m(i, 2) * m(j, 2);
            if (std::fabs(d - (i == j ? 1.0f : 0.0f)) > 1e-5f)
                return false;
        }
    return UT_Matrix3(m).determinant() > 0;
}

bool SOP_Xform::keepsConvexity(const UT_Matrix4 &m)
{
    // No perspective column, and a 3 x 3 part whose determinant is a
    // finite normal float: the map is one to one.
    if (m(0, 3) != 0.0f || m(1, 3) != 0.0f || m(2, 3) != 0.0f || m(3, 3) != 1.0f)
        return false;
    const double det = UT_Matrix3(m).determinant();
    return std::isfinite(det) && std::fabs(det) >= double(FLT_MIN);
}

void SOP_Xform::noteMovedBy(const UT_Matrix4 &change)
{
    // The change serial tells every holder of derived data that the
    // detail changed, as a marking of the caches does.
    gdp->markCachesDirty(0);
    for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
        GEO_Primitive *prim = gdp->primitive(i);
        GU_Primitive *g = GUprimitive(prim);
        if (!g)
            continue;
        if (prim->getTypeId() == GEOPRIMPOLY)
            g->notifyTransform(3, change, 0);
        else
            g->notify(3);
    }
}

bool SOP_Xform::haveInputNormals(const GU_Detail &in) const
{
    return myNormalsOf == &in && myNormalsCook == in.cookCount() &&
           myNormalsTopology == in.topologyId() &&
           myInputNormals.size() == size_t(in.numPoints()) * 3;
}

void SOP_Xform::takeInputNormals(const GU_Detail &in, int offset)
{
    // The drawing's normals of the input's own points: computed once on
    // the output put back where the input is, kept while the input does
    // not cook again.
    const unsigned n = gdp->numPoints();
    // Kept only when the memory budget has room for them (the normals kept
    // before given back); otherwise the drawing's normals are computed
    // again from the moved points, as for any other transform.
    const double bytes = double(n) * 3.0 * sizeof(float);
    if (!UT_MemoryBudget::allows(bytes, double(myInputNormalsBytes.get()))) {
        std::vector<float>().swap(myInputNormals);
        myInputNormalsBytes.set(0);
        myNormalsOf = nullptr;
        return;
    }
    for (unsigned i = 0; i < n; i++)
        gdp->point(i)->setPos(in.point(i)->getPos());
    myInputNormals.resize(size_t(n) * 3);
    myInputNormalsBytes.set(int64_t(myInputNormals.capacity() * sizeof(float)));
    if (gdp->computeNormals(1, nullptr, nullptr) != offset) {
        myNormalsOf = nullptr;
        return;
    }
    for (unsigned i = 0; i < n; i++) {
        const GB_AttributeData &d = gdp->point(i)->getData();
        if (d.data())
            std::memcpy(&myInputNormals[size_t(i) * 3], d.floatAt(offset), 12);
    }
    myNormalsOf = &in;
    myNormalsCook = in.cookCount();
    myNormalsTopology = in.topologyId();
}

bool SOP_Xform::turnsNormals(const UT_Matrix4 &m, SourceCopy how) const
{
    return how == SOURCE_KEPT && isRotation(m) && myInput && haveInputNormals(*myInput);
}

bool SOP_Xform::moveFromInput(const GU_Detail &in, const UT_Matrix4 &m, int normals)
{
    // The points of both details are read from their lists at once: the
    // input holds the points of the output's structure, one for one.
    const GB_ElementList &inPoints = in.pointList(), &outPoints = gdp->pointList();
    const unsigned n = std::min(outPoints.entries(), inPoints.entries());
    void *const *from = inPoints.array().data();
    void *const *to = outPoints.array().data();
    // Points are objects of their own, their values in a record beside
    // them: the points and records a few steps ahead are asked for early
    // so that the walk does not wait on each of them. One walk moves the
    // points, turns their normals and sees whether they stay finite.
    const unsigned further = 32;
    const bool turn = normals >= 0;
    const float *kept = turn ? myInputNormals.data() : nullptr;
    const float m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2), m10 = m(1, 0), m11 = m(1, 1),
                m12 = m(1, 2), m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2), m30 = m(3, 0),
                m31 = m(3, 1), m32 = m(3, 2);
    // A coordinate is finite when its size is at most the largest float
    // (false for infinities and NaN alike).
    // An int, so that the four tests of a point combine without branches.
    auto bounded = [](float v) { return int(std::fabs(v) <= FLT_MAX); };
    bool finite = true;
    auto move = [&](unsigned i) __attribute__((always_inline)) {
        const UT_Vector4 &p = static_cast<const GEO_Point *>(from[i])->getPos();
        const float x = p.x(), y = p.y(), z = p.z(), w = p.w();
        auto *pt = static_cast<GEO_Point *>(to[i]);
        UT_Vector4 &q = pt->getPos();
        const float tx = x * m00 + y * m10 + z * m20 + m30;
        const float ty = x * m01 + y * m11 + z * m21 + m31;
        const float tz = x * m02 + y * m12 + z * m22 + m32;
        q.x() = tx;
        q.y() = ty;
        q.z() = tz;
        q.w() = w;
        finite &= bounded(tx) & bounded(ty) & bounded(tz) & bounded(w);
        if (!turn)
            return;
        // The drawing's normal: the input point's turned, unit length
        // again as computed normals are (a zero normal of a point on no
        // face stays zero). A point of the pool finds its value block from
        // its record alone; others (and only they) through their values.
        char *block = GB_Element::valueBlockOf(pt);
        if (!block)
            return;
        const float *f = kept + size_t(i) * 3;
        const float nx = f[0], ny = f[1], nz = f[2];
        float v[3] = {nx * m00 + ny * m10 + nz * m20, nx * m01 + ny * m11 + nz * m21,
                      nx * m02 + ny * m12 + nz * m22};
        const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (s > FLT_MIN && s != 1.0f) {
            const float k = 1.0f / std::sqrt(s);
            v[0] *= k;
            v[1] *= k;
            v[2] *= k;
        }
        std::memcpy(block + normals, v, 12);
    };
    const unsigned asking = n > further ? n - further : 0u;
    unsigned i = 0;
    for (; i < asking; i++) {
        const void *ahead = to[i + further];
        __builtin_prefetch(&static_cast<const GEO_Point *>(from[i + further])->getPos(), 0);
        __builtin_prefetch(&static_cast<const GEO_Point *>(ahead)->getPos(), 1);
        if (turn)
            GB_Element::askForExtras(static_cast<const GEO_Point *>(ahead));
        move(i);
    }
    for (; i < n; i++)
        move(i);
    return finite;
}

void SOP_Xform::restoreFromInput(const GU_Detail &in)
{
    const int pointSize = in.pointAttribs().getDataSize();
    for (unsigned i = gdp->numPoints(); i-- > 0;) {
        GEO_Point *to = gdp->point(i);
        const GEO_Point *from = in.point(i);
        to->setPos(from->getPos());
        if (pointSize > 0 && to->getData().data() && from->getData().data())
            to->getData().copy(from->getData(), pointSize);
    }
    const int primSize = in.primitiveAttribs().getDataSize();
    if (primSize > 0)
        for (unsigned i = gdp->numPrimitives(); i-- > 0;) {
            GB_AttributeData &to = gdp->primitive(i)->getData();
            const GB_AttributeData &from = in.primitive(i)->getData();
            if (to.data() && from.data())
                to.copy(from, primSize);
        }
}

void SOP_Xform::applyLookAt(UT_Matrix4 &xform, OP_Context &ctx)
{
    int *c = myParmCache;
    UT_String name;
    evalString(name, "lookAt", &c[XF_LOOKAT], 0, 0.0f);
    const char *text = name.buffer() ? name.buffer() : "";
    OP_Network *objects = SOPgetObjectNetwork(this);
    if (!strcmp(text, SOP_NO_OBJECT) || !objects || !*text)
        return;
    OP_Node *target = objects->findChild(text);
    if (!target)
        return;
    addExtraInput(target, OP_DEP_NAME);
    addExtraInput(target, OP_DEP_DATA);
    OP_Node *own = getFamilyRoot();
    if (own)
        addExtraInput(own, OP_DEP_DATA);

    // The up vector is read as integers (each component rounded).
    UT_Vector3 up((float)evalInt("upvector", &c[XF_UP], 0, ctx.time),
                  (float)evalInt("upvector", &c[XF_UP], 1, ctx.time),
                  (float)evalInt("upvector", &c[XF_UP], 2, ctx.time));
    const float len2 = up.x() * up.x() + up.y() * up.y() + up.z() * up.z();
    if (len2 > 1.175494e-38f && len2 != 1.0f)
        up *= 1.0f / std::sqrt(len2);

    UT_Matrix4 inverse(xform);
    inverse.invert(0.0f);
    UT_Matrix4 relative;
    relative.identity();
    if (own)
        target->getRelativeTransform(own, relative, ctx);
    const UT_Vector3 at = (UT_Vector3(0, 0, 0) * relative) * inverse;
    UT_Matrix3 turn;
    UT_Matrix3::makeLookAt(UT_Vector3(0, 0, 0), at, up, turn);
    UT_Matrix4 r;
    r = turn;
    r *= xform;
    xform = r;
}
