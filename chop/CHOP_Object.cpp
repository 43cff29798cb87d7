/*
 * Samples the relation between two sides, each an input's three tracks or a named object, into one
 * or three tracks. A cook settles both sides and the frame range, sizes and names the tracks, then
 * finds the objects and cooks them at each sample's time. Each sample becomes one matrix whose
 * last row is the offset between the sides, and the chosen measure is worked out from that matrix.
 * The parameters are read as offsets from myBase, so the enum and the template list must stay in
 * the same order.
 */
#include "chop/CHOP_Object.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "chop/CHOP_Objects.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "obj/OBJ_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// Offsets from the index of "target". The first nine make up the Object page; the name format and
// the five channel settings after it make up the six of the Channel page. A parameter put in
// between needs its place here, in the template list and in the page counts.
enum ObjectParm { OBJP_TARGET = 0, OBJP_NTARGET, OBJP_REFERENCE, OBJP_NREFERENCE, OBJP_COMPUTE,
                  OBJP_RORD, OBJP_BEARINGREF, OBJP_BEARING, OBJP_TSCOPE, OBJP_NAMEFORMAT,
                  OBJP_START, OBJP_END, OBJP_LEFT, OBJP_RIGHT, OBJP_DEFVAL };
static_assert(OBJP_DEFVAL == 14, "Object parameters keep their table order");
// The values are menu positions and also pick the row of base names in the cook, so the menu, this
// enum and that table change together.
enum ObjectCompute { OBJC_POSITION = 0, OBJC_ROTATION, OBJC_BEARING, OBJC_SINGLEBEAR,
                     OBJC_DISTANCE, OBJC_INVSQR };
enum ObjectNames { OBJN_CHANNEL = 0, OBJN_TARGET = 1, OBJN_REFERENCE = 2 };
enum { CHOP_ERR_NO_OBJECT = 85, CHOP_ERR_NO_POINT = 86 };
constexpr double OBJ_DEGREES = 57.29577951308232;

// One side of the relation: an object, or a point of three input channels.
struct Side {
    std::string name;
    OBJ_Node *object = nullptr;
    const CL_Clip *clip = nullptr;
    const CL_Track *xyz[3] = {nullptr, nullptr, nullptr};

    // Needs clip and all three tracks set, which the cook ensures by sampling only while ok holds.
    UT_Vector3 point(double t) const
    {
        // Seconds become an index counted from the clip's first sample: at rate 60 with start 30,
        // t = 1 gives index 30.
        const double index = t * clip->getRate() - clip->getStart();
        return UT_Vector3(xyz[0]->evaluateSingle((float)index),
                          xyz[1]->evaluateSingle((float)index),
                          xyz[2]->evaluateSingle((float)index));
    }
};

// Multiplies a row vector by the upper 3x3 part only. The translation row is left out, so this
// suits directions and not points.
UT_Vector3 rowTimes(const UT_Vector3 &v, const UT_Matrix4 &m)
{
    UT_Vector3 r;
    for (int c = 0; c < 3; c++)
        r[c] = v[0] * m(0, c) + v[1] * m(1, c) + v[2] * m(2, c);
    return r;
}

// Normalised unless too short or already of length 1.
void unit(UT_Vector3 &v)
{
    // A zero vector stays zero instead of being divided by its length. Two sides at the same place
    // then give a dot product of 0, and a single bearing angle of 0.
    const double l2 = v.length2();
    if (l2 > FLT_MIN && l2 != 1.0)
        v.normalize();
}

} // namespace

PRM_Template *CHOPgetObjectTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("target", "Target Object"),   PRM_Name("ntarget", "Name"),
        PRM_Name("reference", "Reference Object"), PRM_Name("nreference", "Name"),
        PRM_Name("compute", "Compute"),
        PRM_Name("bearingref", "Bearing Reference"), PRM_Name("bearing", "Bearing Vector"),
        PRM_Name("tscope", "Point scope (XYZ)"), PRM_Name("nameformat", "Channel Names")};
    static PRM_Name computeItems[] = {
        PRM_Name("translate", "Position"), PRM_Name("rotate", "Rotation"),
        PRM_Name("bearing", "Bearing"), PRM_Name("singlebear", "Single Bearing Angle"),
        PRM_Name("distance", "Distance"), PRM_Name("invsqr", "Inverse Square Distance"),
        PRM_Name()};
    static PRM_Name bearingItems[] = {PRM_Name("x", "X Axis"), PRM_Name("y", "Y Axis"),
                                      PRM_Name("z", "Z Axis"),
                                      PRM_Name("vector", "Bearing Vector"), PRM_Name()};
    static PRM_Name formatItems[] = {PRM_Name("channel", "Channel Name"),
                                     PRM_Name("target", "Target and Channel Names"),
                                     PRM_Name("reference", "Reference and Channel Names"),
                                     PRM_Name()};
    static PRM_ChoiceList computeMenu(PRM_CHOICELIST_SINGLE, computeItems);
    static PRM_ChoiceList bearingMenu(PRM_CHOICELIST_SINGLE, bearingItems);
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, formatItems);
    static PRM_Default empty(0, "");
    static PRM_Default scope[] = {PRM_Default(0, "tx"), PRM_Default(0, "ty"),
                                  PRM_Default(0, "tz")};
    static char objRoot[] = "/obj";
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_STRING, 7, 1, &names[0], &empty, &CHOPobjectMenu(), nullptr,
                         nullptr, objRoot),
            PRM_Template(PRM_WORD_STRING, 1, &names[1], &empty),
            PRM_Template(PRM_WORD_STRING, 7, 1, &names[2], &empty, &CHOPobjectMenu(), nullptr,
                         nullptr, objRoot),
            PRM_Template(PRM_WORD_STRING, 1, &names[3], &empty),
            PRM_Template(PRM_WORD_MENU, 1, &names[4], PRMzeroDefaults, &computeMenu),
            PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
            PRM_Template(PRM_WORD_MENU, 1, &names[5], PRMtwoDefaults, &bearingMenu),
            PRM_Template(PRM_WORD_XYZ, 3, &names[6], PRMzAxisDefaults),
            PRM_Template(PRM_WORD_STRING, 3, &names[7], scope),
            PRM_Template(PRM_WORD_MENU, 1, &names[8], PRMzeroDefaults, &formatMenu)};
        // The start, end, extend and default value parameters are appended after the name format,
        // where the enum's last five offsets expect them.
        for (const PRM_Template &p : CHOPchannelPageTemplates(true, false))
            own.push_back(p);
        return CHOPbuildTemplates({{"Object", 9}, {"Channel", 6}}, own);
    }();
    return t;
}

CHOP_Object::CHOP_Object(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // The other parameters are reached by adding an ObjectParm offset to this index.
    myBase = getParmList() ? getParmList()->getParmIndex("target") : -1;
}

void CHOP_Object::checkTimeDependencies(int fromParms, int, int)
{
    CHOP_Node::checkTimeDependencies(fromParms, 0, 0);
}

// Works in a fixed order: names and inputs are settled before the old clip is destroyed, the range
// passes its budgets before tracks are sized, and errors are claimed before the objects cook. Once
// the interrupt scope has been asked for, each way out has to close it.
int CHOP_Object::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // The two sides: an input's point, or an object by name.
    Side sides[2];
    for (int k = 0; k < 2; k++) {
        Side &side = sides[k];
        // A connected input takes precedence over the names: input 0 stands for the target and
        // input 1 for the reference.
        side.clip = getInput(k) ? getInputClip(k, ctx) : nullptr;
        if (side.clip) {
            // Three tracks are the least that can give x, y and z. This return comes before
            // destroyClip, so the clip is not touched here.
            if (side.clip->getNumTracks() < 3)
                return severity();
            continue;
        }
        UT_String name;
        evalString(name, myBase + (k ? OBJP_NREFERENCE : OBJP_NTARGET), 0, t);
        // The typed name wins, and the object menu's value is used only when that name is empty.
        // With both empty there is nothing to compare and the cook ends without adding an error.
        if (!name.buffer() || !*name.buffer())
            evalString(name, myBase + (k ? OBJP_REFERENCE : OBJP_TARGET), 0, t);
        if (!name.buffer() || !*name.buffer())
            return severity();
        side.name = name.buffer();
    }
    const float fps = CHOPgetFrameRate(*this);
    // The menu choices are read at time 0, so one choice holds for all samples of the cook.
    const int compute = evalInt(myBase + OBJP_COMPUTE, 0, 0.0f);
    const int format = evalInt(myBase + OBJP_NAMEFORMAT, 0, 0.0f);
    const int rOrd = evalInt(myBase + OBJP_RORD, 0, 0.0f);
    UT_Interrupt *interrupt = ctx.interrupt;
    // A scope refused because the interrupt is raised is opened all the
    // same: it is closed before returning.
    if (!interrupt->opStart("Comparing Objects")) {
        interrupt->opEnd();
        return severity();
    }
    destroyClip();
    myClip->setRate(fps);
    float s = toSampleIndex(evalFloat(myBase + OBJP_START, 0, t), -1, 0);
    float e = toSampleIndex(evalFloat(myBase + OBJP_END, 0, t), -1, 1);
    // A reversed range is turned round, which keeps the length at 1 or more: a start of 10 and an
    // end of 1 give samples 1 to 10, ten in all.
    if (s > e)
        std::swap(s, e);
    static const char *const bases[][3] = {{"tx", "ty", "tz"}, {"rx", "ry", "rz"},
                                           {"rx", "ry", "rz"}, {"bearing"},
                                           {"dist"}, {"isqdist"}};
    // The first three measures have three components and the next three have one. A value outside
    // the menu gives no tracks, which also keeps the naming loop from indexing past the six rows
    // of base names.
    const int nTracks = compute == OBJC_POSITION || compute == OBJC_ROTATION ||
                                compute == OBJC_BEARING
                            ? 3
                            : compute >= OBJC_SINGLEBEAR && compute <= OBJC_INVSQR ? 1 : 0;
    // Every sample cooks both sides: the range must fit the clip's budget
    // and the frame's evaluations before anything is sized.
    const double length = std::floor((double)e - s) + 1;
    if (!std::isfinite((double)s) || !checkSampleBudget(length, nTracks) ||
        !checkFrameBudget(length)) {
        interrupt->opEnd();
        return severity();
    }
    myClip->setStart(s);
    myClip->setTrackLength((int)length);
    for (int i = 0; i < nTracks; i++) {
        std::string name = bases[compute][i];
        // With a target named geo1, the x position track becomes "geo1:tx"; the plain channel
        // format leaves it as "tx".
        if (format == OBJN_TARGET)
            name = sides[0].name + ":" + name;
        else if (format == OBJN_REFERENCE)
            name = sides[1].name + ":" + name;
        myClip->addTrack(name.c_str());
    }
    // Find the objects and the point channels.
    bool ok = true;
    // A side that fails does not end the loop, so errors on both sides are reported in one cook.
    // Sampling is then skipped, but the tracks already added still get their extend settings.
    for (Side &side : sides) {
        if (side.clip) {
            for (int c = 0; c < 3; c++) {
                UT_String pattern;
                evalString(pattern, myBase + OBJP_TSCOPE, c, t);
                // The first track that matches a component's pattern is taken; the null test on
                // xyz[c] ends the search there.
                for (int i = 0; i < side.clip->getNumTracks() && !side.xyz[c]; i++)
                    if (matchesNamePattern(side.clip->getTrack(i)->getName(),
                                           pattern.buffer() ? pattern.buffer() : ""))
                        side.xyz[c] = side.clip->getTrack(i);
            }
            if (!side.xyz[0] || !side.xyz[1] || !side.xyz[2]) {
                UTaddError(theFamilyName, CHOP_ERR_NO_POINT);
                ok = false;
            }
            continue;
        }
        side.object = CHOPfindObject(*this, side.name.c_str());
        if (!side.object) {
            UTaddError(theFamilyName, CHOP_ERR_NO_OBJECT, side.name.c_str());
            ok = false;
            continue;
        }
        // Makes the object an extra input for its data and its name, since neither side's object
        // is wired to this node.
        addExtraInput(side.object, OP_DEP_DATA | OP_DEP_NAME);
    }
    // The errors are the node's before other nodes cook (a cook takes the
    // errors waiting to be claimed).
    severity();
    Side &target = sides[0], &reference = sides[1];
    UT_TransformOrder order;
    order.setOrder(UT_TransformOrder::SRT, 0);
    order.setRotOrder(rOrd);
    // The bearing axis before the reference's rotation.
    UT_Vector3 axis(0, 0, 0);
    const int bearingRef = evalInt(myBase + OBJP_BEARINGREF, 0, 0.0f);
    // Choices 0 to 2 are the unit axes. Choice 3 leaves the axis at zero here, because the vector
    // is read again at each sample.
    if (bearingRef >= 0 && bearingRef <= 2)
        axis[bearingRef] = 1;
    // Sampling cooks the objects at other times: they must not hold locks
    // from the cook that asked for this one.
    int locks[2] = {0, 0};
    for (int k = 0; k < 2; k++)
        if (sides[k].object) {
            locks[k] = sides[k].object->getLockCount();
            sides[k].object->setLockCount(0);
        }
    const int n = myClip->getTrackLength();
    unsigned char poll = 0;
    for (int i = 0; ok && i < n; i++) {
        // The counter wraps from 0 to 255, so the interrupt is polled at samples 0, 256, 512 and
        // so on rather than at each one.
        if (poll-- == 0 && interrupt->opInterrupt())
            break;
        // The sample's time in seconds: with s = 30, 60 frames a second and i = 15 it is 0.75.
        // Both terms are divided as doubles and narrowed to float only for the context.
        const double ti = (double)s / fps + (double)i / fps;
        OP_Context at = ctx.at((float)ti);
        UT_Matrix4 m;
        m.identity();
        bool rotates = true;
        // Four pairings lead to one matrix with the offset in row 3. Two objects use their own
        // relative transform.
        if (target.object && reference.object) {
            target.object->getRelativeTransform(*reference.object, m, at);
        } else if (target.object) {
            // A reference point has no orientation, so only the translation is moved by it and the
            // target keeps its world rotation.
            m = UT_Matrix4(target.object->getWorldTransform(at));
            const UT_Vector3 r = reference.point(ti);
            for (int c = 0; c < 3; c++)
                m(3, c) -= r[c];
        } else if (reference.object) {
            // The target point is carried into the reference's space by the inverse transform, row
            // 3 included. The upper part stays the inverse rotation, so a rotation can still be
            // read from it.
            const UT_Matrix4 inv(reference.object->getInverseWorldTransform(at));
            const UT_Vector3 p = target.point(ti);
            m = inv;
            for (int c = 0; c < 3; c++)
                m(3, c) = p[0] * inv(0, c) + p[1] * inv(1, c) + p[2] * inv(2, c) + inv(3, c);
        } else {
            // Two points differ by a plain subtraction and have no rotation to report.
            const UT_Vector3 p = target.point(ti), r = reference.point(ti);
            for (int c = 0; c < 3; c++)
                m(3, c) = p[c] - r[c];
            rotates = false;
        }
        UT_Vector3 rot(0, 0, 0), scale, tr;
        m.explode(order, rot, scale, tr, nullptr);
        // The offset is taken straight from the matrix, so it does not depend on the order in
        // which explode splits the transform.
        tr = UT_Vector3(m(3, 0), m(3, 1), m(3, 2));
        if (!rotates)
            rot = UT_Vector3(0, 0, 0);
        float v[3] = {0, 0, 0};
        switch (compute) {
        case OBJC_POSITION:
            for (int c = 0; c < 3; c++)
                v[c] = tr[c];
            break;
        case OBJC_ROTATION:
            for (int c = 0; c < 3; c++)
                v[c] = (float)(rot[c] * OBJ_DEGREES);
            break;
        case OBJC_BEARING:
        case OBJC_SINGLEBEAR: {
            UT_Vector3 b = axis;
            // The vector is read at the sample's own time, so it may be animated. A zero vector
            // has no direction and falls back to the z axis.
            if (bearingRef == 3) {
                for (int c = 0; c < 3; c++)
                    b[c] = evalFloat(myBase + OBJP_BEARING, c, (float)ti);
                if (b[0] == 0 && b[1] == 0 && b[2] == 0)
                    b = UT_Vector3(0, 0, 1);
            }
            if (reference.object) {
                // The reference's rotation is split from its world
                // transform in the order objects build it (scale, rotate,
                // translate, code 5), not in code 0 (translate, rotate,
                // scale): split in code 0, the transform of a reference
                // scaled unevenly loses its rotation (30 degrees about z
                // with scale (1, 3, 1) came out as no turn), and the axis
                // would not follow the reference at all.
                UT_Vector3 wr(0, 0, 0), ws, wt;
                UT_Matrix4(reference.object->getWorldTransform(at))
                    .explode(order, wr, ws, wt, nullptr);
                UT_Matrix4 pure, rotation;
                pure.identity();
                pure.rotate(wr[0], wr[1], wr[2], order, rotation);
                b = rowTimes(b, rotation);
            }
            UT_Vector3 d = tr;
            // Both directions must have length 1 before the dot product below can be read as a
            // cosine.
            unit(b);
            unit(d);
            if (compute == OBJC_BEARING) {
                UT_Quaternion q;
                // The bearing is the turn that brings the axis onto the direction of the target,
                // written as three angles in the chosen rotation order.
                q.fromTwoVectors(b, d);
                UT_Matrix3 r3;
                q.getRotationMatrix(r3);
                UT_Vector3 angles(0, 0, 0);
                r3.extractAngles(angles, order);
                for (int c = 0; c < 3; c++)
                    v[c] = (float)(angles[c] * OBJ_DEGREES);
            } else {
                // The angle is measured from the plane across the axis: a target square to the
                // axis has c = 0 and gives 0, one along it has c = 1 and gives -90, and one
                // opposite gives 90.
                const double c = d.dot(b);
                v[0] = c >= -1 && c <= 1 ? (float)((std::acos(c) - M_PI / 2) * OBJ_DEGREES) : 0;
            }
            break;
        }
        case OBJC_DISTANCE: v[0] = (float)std::sqrt(tr.length2()); break;
        case OBJC_INVSQR: {
            const double d2 = tr.length2();
            // The limit meets the formula, since 1 / 0.00001 is 100000, so the value does not jump
            // there and never divides by zero. A distance of 2 gives 0.25.
            v[0] = d2 <= 0.00001 ? 100000.0f : (float)(1.0 / d2);
            break;
        }
        default: break;
        }
        for (int c = 0; c < nTracks; c++)
            (*myClip->getTrack(c))(i) = v[c];
    }
    for (int k = 0; k < 2; k++)
        if (sides[k].object)
            sides[k].object->setLockCount(locks[k]);
    // Both objects are left cooked at the current time.
    if (ok && target.object && reference.object) {
        UT_Matrix4 m;
        target.object->getRelativeTransform(*reference.object, m, ctx);
    } else {
        for (Side &side : sides)
            if (side.object)
                side.object->getWorldTransform(ctx);
    }
    const int left = evalInt(myBase + OBJP_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + OBJP_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + OBJP_DEFVAL, 0, t);
    for (int c = 0; c < nTracks; c++)
        CHOPsetTrackExtend(*myClip->getTrack(c), left, right, defval);
    interrupt->opEnd();
    // Angles split from a matrix can jump by a whole turn between samples, such as 179 followed by
    // -179 for a step of 2 degrees. The three tracks are passed together because they form one
    // rotation in the chosen order.
    if (nTracks == 3 && (compute == OBJC_ROTATION || compute == OBJC_BEARING)) {
        UT_TransformOrder unwrap;
        unwrap.setOrder(5, 0);
        unwrap.setRotOrder(rOrd);
        myClip->unwrapRotations(myClip->getTrack(0), myClip->getTrack(1), myClip->getTrack(2),
                                unwrap, 0, 0, 0, 0);
    }
    return severity();
}
