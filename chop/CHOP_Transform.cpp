/*
 * Applies one matrix built from the parameters to translate, rotate and scale channels, in place
 * on a copy of the input. Scoped tracks are sorted by name ending into nine component lists, and
 * the k-th entries of the lists together form one transform. For each sample the channels become a
 * matrix, are combined with the parameter matrix and are split into channels again. The matrix is
 * built once beforehand, which also shows whether the parameters use the sample variable and so
 * need a new matrix at each sample. Rotations are unwrapped last, over finished tracks.
 */
#include "chop/CHOP_Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"

namespace {

// Offsets from myBase, the index of the first parameter, in the order of the template list below;
// a parameter inserted there moves every number after it.
enum TransformParm { XF_XORD = 0, XF_RORD = 1, XF_TRANS = 2, XF_ROTATE = 3, XF_SCALE = 4,
                     XF_PIVOT = 5, XF_OUT = 6, XF_MATOP = 7, XF_USEHINT = 8, XF_HINT = 9,
                     XF_INXORD = 10, XF_INRORD = 11 };
static_assert(XF_INRORD == 11, "Transform parameters keep their table order");
enum TransformMatop { XF_POST = 0, XF_PRE = 1 };
// Output Channels has one entry; any other stored value writes no channel.
enum TransformOut { XF_OUT_TRS = 0 };
// The code under which the variable table lists I, and by which evalVariableValue recognises it.
enum TransformVar { XF_V_I = 200 };

// The component patterns, in the order translate, rotate, scale by x, y, z.
const char *const thePatterns[9] = {"*tx", "*ty", "*tz", "*rx", "*ry", "*rz",
                                    "*sx", "*sy", "*sz"};

// Degrees in one radian, about 57.2958. Rotation channels hold degrees while the angle extraction
// works in radians: 90 / 57.2958 is 1.5708.
const double theDegrees = 180.0 / M_PI;

} // namespace

const CH_LocalVariable *CHOPgetTransformVariables()
{
    // The entry with a null name ends the table.
    static const CH_LocalVariable v[] = {{"I", XF_V_I, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetTransformTemplates()
{
    static PRM_Name transName("trans", "Translate");
    static PRM_Name rotName("rotate", "Rotate");
    static PRM_Name pivotName("pivot", "Pivot");
    static PRM_Name outName("out", "Output Channels");
    static PRM_Name matopName("matop", "Matrix Operation");
    static PRM_Name usehintName("usehint", "Use Rotation Hint");
    static PRM_Name hintName("hint", "Hint");
    static PRM_Name inxordName("inxOrd", "Transform Order");
    static PRM_Name inrordName("inrOrd", "Rotate Order");
    static PRM_Name outItems[] = {PRM_Name("trs", "Translate/Scale/Rotate Channels"),
                                  PRM_Name()};
    static PRM_Name matopItems[] = {PRM_Name("right", "Post-Multiply Input"),
                                    PRM_Name("left", "Pre-Multiply Input"), PRM_Name()};
    static PRM_ChoiceList outMenu(PRM_CHOICELIST_SINGLE, outItems);
    static PRM_ChoiceList matopMenu(PRM_CHOICELIST_SINGLE, matopItems);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Transform", 10}, {"Input", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
         PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
         PRM_Template(PRM_WORD_XYZ, 3, &transName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_XYZ, 3, &rotName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_XYZ, 3, &PRMscaleName, PRMoneDefaults),
         PRM_Template(PRM_WORD_XYZ, 3, &pivotName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &outName, PRMzeroDefaults, &outMenu),
         PRM_Template(PRM_WORD_MENU, 1, &matopName, PRMzeroDefaults, &matopMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &usehintName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_XYZ, 3, &hintName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &inxordName, PRMzeroDefaults, &PRMtransformOrderMenu),
         PRM_Template(PRM_WORD_MENU, 1, &inrordName, PRMzeroDefaults, &PRMrotateOrderMenu)});
    return t;
}

CHOP_Transform::CHOP_Transform(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("xOrd") : -1;
}

float CHOP_Transform::evalVariableValue(int index)
{
    if (index == XF_V_I) {
        myPerSample = true;
        return (float)mySample;
    }
    return CHOP_Node::evalVariableValue(index);
}

int CHOP_Transform::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // Each menu position is the order's number as it stands.
    UT_TransformOrder inOrder, outOrder;
    // Two orders are in play: this one reads the incoming channels, while the output order builds
    // the parameter matrix and also splits the result into channels.
    inOrder.setRotOrder(evalInt(myBase + XF_INRORD, 0, 0.0f));
    inOrder.setTRSOrder(evalInt(myBase + XF_INXORD, 0, 0.0f));
    // The samples are changed in place from here on, so tracks that are out of scope or match no
    // pattern keep the values copied from the input.
    CL_Clip *in = copyInputClip(*myClip, 0, ctx);
    const int matop = evalInt(myBase + XF_MATOP, 0, 0.0f);
    outOrder.setRotOrder(evalInt(myBase + XF_RORD, 0, 0.0f));
    outOrder.setTRSOrder(evalInt(myBase + XF_XORD, 0, 0.0f));

    mySample = 0;
    myPerSample = false;
    UT_Matrix4 M;
    // Evaluates all twelve values anew at the current mySample and starts from identity, so that
    // repeated calls do not pile up transforms.
    auto buildM = [&]() {
        float p[3], s[3], r[3], tr[3];
        // Pivot, scale, rotate, then translate, each from z to x.
        for (int c = 2; c >= 0; c--)
            p[c] = evalFloat(myBase + XF_PIVOT, c, t);
        for (int c = 2; c >= 0; c--)
            s[c] = evalFloat(myBase + XF_SCALE, c, t);
        for (int c = 2; c >= 0; c--)
            r[c] = evalFloat(myBase + XF_ROTATE, c, t);
        for (int c = 2; c >= 0; c--)
            tr[c] = evalFloat(myBase + XF_TRANS, c, t);
        M.identity();
        M.xform(outOrder, tr[0], tr[1], tr[2], r[0], r[1], r[2], s[0], s[1], s[2], p[0], p[1],
                p[2], 0);
    };
    buildM();
    const bool perSample = myPerSample;
    if (!in)
        return severity();
    // A parameter that failed to evaluate stops the cook here, before any sample is transformed.
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    const int outChannels = evalInt(myBase + XF_OUT, 0, 0.0f);
    UT_Interrupt *interrupt = ctx.interrupt;
    if (interrupt->opStart("Tranforming Channels")) {
        // The component lists, then the sets: set k holds the k-th track of
        // each list.
        std::vector<int> *lists = myComponentTracks;
        // The lists are members and still hold the track indices of the last cook, which may not
        // fit the present clip.
        for (int c = 0; c < 9; c++)
            lists[c].clear();
        bool anyRotation = false;
        for (int i = 0; i < myClip->getNumTracks(); i++) {
            const CL_Track *tr = myClip->getTrack(i);
            if (!isTrackScoped(tr))
                continue;
            // The first matching pattern takes the track, so a track belongs to one component at
            // most.
            for (int c = 0; c < 9; c++)
                if (UTwildcardMatch(tr->getName(), thePatterns[c], 1)) {
                    lists[c].push_back(i);
                    anyRotation = anyRotation || (c >= 3 && c < 6);
                    break;
                }
        }
        size_t sets = 0;
        // The longest list sets the number of transforms. Pairing goes by position in the lists,
        // not by the names' beginnings: with tracks atx, aty and btx, set 0 is atx with aty and
        // set 1 is btx alone.
        for (int c = 0; c < 9; c++)
            sets = std::max(sets, lists[c].size());
        const int n = myClip->getTrackLength();
        bool stop = false;
        long long polled = 0;
        for (size_t k = 0; k < sets && !stop; k++) {
            CL_Track *tracks[9];
            for (int c = 0; c < 9; c++)
                tracks[c] = k < lists[c].size() ? myClip->getTrack(lists[c][k]) : nullptr;
            for (int i = 0; i < n; i++) {
                // Asks for an interrupt at the first sample and then at every 256th, counted
                // across sets so that many short tracks are polled no more often than one long
                // track. Samples already written stay transformed.
                if ((polled++ & 255) == 0 && interrupt->opInterrupt()) {
                    stop = true;
                    break;
                }
                mySample = i;
                // Components without a track take the value that changes nothing: 0 for translate
                // and rotate, 1 for scale. A scale of 0 would flatten the matrix. All nine are
                // read before any is written, as the output goes into the same samples.
                float v[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
                for (int c = 0; c < 9; c++)
                    if (tracks[c])
                        v[c] = (*tracks[c])(i);
                if (perSample)
                    buildM();
                if (outChannels != XF_OUT_TRS)
                    continue;
                UT_Matrix4 Min;
                Min.identity();
                Min.xform(inOrder, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], 0, 0, 0,
                          0);
                UT_Matrix4 R;
                if (matop == XF_PRE)
                    UT_Matrix4::multiply(Min, M, R);
                else
                    UT_Matrix4::multiply(M, Min, R);
                UT_Vector3 rot, scale, trans;
                R.explode(outOrder, rot, scale, trans, nullptr);
                // Of the angle sets that make the rotation, the one nearest
                // the input's: a channel written alone keeps its meaning (a
                // lone ry of 170 taken as the matrix gives it would be
                // written as 10, its rx and rz of 180 not written at all).
                UT_Matrix3 unit, turn;
                // The angles are turned back into a pure rotation matrix, free of scale and
                // translation, from which the nearest angle set can be taken.
                unit.identity();
                unit.rotate(rot[0], rot[1], rot[2], outOrder, turn);
                float rx, ry, rz;
                // The reference is this sample's input rotation, in radians; a component without a
                // track counts as 0.
                turn.extractAnglesNear(outOrder, &rx, &ry, &rz, (float)(v[3] / theDegrees),
                                       (float)(v[4] / theDegrees), (float)(v[5] / theDegrees));
                const float out[9] = {trans[0], trans[1], trans[2],
                                      (float)(rx * theDegrees), (float)(ry * theDegrees),
                                      (float)(rz * theDegrees), scale[0], scale[1], scale[2]};
                // Results are written only where a track exists. A set with just tx loses whatever
                // part of its translation the matrix turned onto y or z.
                for (int c = 0; c < 9; c++)
                    if (tracks[c])
                        (*tracks[c])(i) = out[c];
            }
        }
        // Angles were chosen sample by sample, so continuity along a track is handled here, once
        // its samples are written. Without any rotation track there is nothing to unwrap.
        if (anyRotation) {
            const int useHint = evalInt(myBase + XF_USEHINT, 0, 0.0f);
            // The toggle is passed on along with these values, so zeros left by a switched-off
            // hint can be told from a hint of 0, 0, 0.
            float hint[3] = {0, 0, 0};
            if (useHint)
                for (int c = 0; c < 3; c++)
                    hint[c] = evalFloat(myBase + XF_HINT, c, t);
            for (size_t k = 0; k < sets; k++) {
                CL_Track *r[3];
                for (int c = 0; c < 3; c++)
                    r[c] = k < lists[3 + c].size() ? myClip->getTrack(lists[3 + c][k]) : nullptr;
                // A set may come only from translate or scale tracks, in which case it has no
                // rotation and is passed over; one or two missing axes are handed on as null.
                if (r[0] || r[1] || r[2])
                    myClip->unwrapRotations(r[0], r[1], r[2], outOrder, useHint, hint[0],
                                            hint[1], hint[2]);
            }
        }
    }
    mySample = 0;
    interrupt->opEnd();
    return severity();
}
