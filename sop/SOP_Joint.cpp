/*
 * Walks the circles of the first input in order and asks the output detail to build a joint
 * between each neighbouring pair. The output is not a copy of the input: it holds what the joints
 * build, or a lone circle merged across. One request object lives as long as the node and is
 * refilled at every cook, with the circles and keep flags changed from pair to pair. The old
 * output is stashed before building and the leftovers are destroyed afterwards, so those two calls
 * must stay paired.
 */
#include "sop/SOP_Joint.h"

#include "geo/GB_Group.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_Joint.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

PRM_Template *SOPgetJointTemplates()
{
    static PRM_Name pre1Name("preserve1", "Preserve First Input");
    static PRM_Name pre2Name("preserve2", "Preserve Last Input");
    static PRM_Name orientName("orient", "Orient Circles");
    static PRM_Name pathName("smoothpath", "Smooth Path");
    static PRM_Name twistName("smoothtwist", "Smooth Twist");
    static PRM_Name majorName("majoraxes", "Align Major Axes");
    static PRM_Name minName("mintwist", "Minimum Twist");
    static PRM_Name scaleName("lrscale", "LR Scale");
    static PRM_Name offsetName("lroffset", "LR Offset");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_INT, 1, &PRMdivsName, PRMfourDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &pre1Name, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &pre2Name, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &orientName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &pathName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &twistName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &majorName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &minName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &scaleName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &offsetName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Joint::SOP_Joint(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type), myParms(new GU_JointParms)
{
}

SOP_Joint::~SOP_Joint() {}

int SOP_Joint::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    // Read before the inputs are locked, at time 0, and used only once the circles have been
    // counted.
    const int preserve1 = evalInt("preserve1", 0, 0.0f);
    const int preserve2 = evalInt("preserve2", 0, 0.0f);
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    GU_Detail *in = inputGeo(0, ctx);
    if (in) {
        UT_String pattern;
        evalString(pattern, "group", 0, t);
        GB_PrimitiveGroup *group = nullptr;
        if (pattern.buffer() && *pattern.buffer()) {
            // The pattern is matched against the input's own detail, because the walk below runs
            // over the input's primitives and gdp holds only output.
            group = parsePrimitiveGroups(pattern.buffer(), in);
            if (!group)
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
        }
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            // From here the old output is set aside, and destroyStashed has to run however the
            // building goes. Nothing inside this block may return early.
            gdp->stashAll();
            GU_JointParms &p = *myParms;
            p.interrupt = ctx.interrupt;
            p.lrScale[0] = evalFloat("lrscale", 0, t);
            p.lrScale[1] = evalFloat("lrscale", 1, t);
            p.lrOffset[0] = evalFloat("lroffset", 0, t);
            p.lrOffset[1] = evalFloat("lroffset", 1, t);
            p.divs = evalInt("divs", 0, t);
            p.orient = evalInt("orient", 0, 0.0f);
            p.smoothPath = evalInt("smoothpath", 0, 0.0f);
            p.smoothTwist = evalInt("smoothtwist", 0, 0.0f);
            p.majorAxes = evalInt("majoraxes", 0, 0.0f);
            p.minTwist = evalInt("mintwist", 0, 0.0f);
            // Too many divisions raise an error that the severity test below picks up, so no joint
            // is built with the 0 set here.
            if (p.divs > GU_JOINT_MAX_DIVS) {
                UTaddError("SOP", SOP_ERR_TEXT, "Too many divisions");
                p.divs = 0;
            }
            // What is built depends on the circles of the whole input; the
            // pairs come from the walk over the group's members (all
            // primitives without one).
            const GEO_PrimList &list = in->primitives();
            // The type id is checked before the downcast; primitives of other kinds give null and
            // are passed over.
            auto circleOf = [](GB_Element *e) {
                auto *prim = static_cast<GEO_Primitive *>(e);
                return prim->getTypeId() == GEOPRIMCIRCLE
                           ? static_cast<const GEO_PrimCircle *>(prim)
                           : nullptr;
            };
            // Counted over the whole input, not the group. With three circles in the input and
            // only one of them in the group, the count is 3, the pairing branch runs, finds no
            // second circle and builds nothing.
            size_t circles = 0;
            const GEO_PrimCircle *only = nullptr;
            for (GB_Element *e = list.head(nullptr); e; e = list.next(e, nullptr))
                if (const GEO_PrimCircle *c = circleOf(e)) {
                    circles++;
                    only = c;
                }
            // Errors added through UTaddError wait in the global manager until stealGlobalErrors
            // moves them to the node's own, so both are asked. The division error above would be
            // missed by the first test alone.
            if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR ||
                UTgetErrorManager()->getSeverity() >= UT_SEVERITY_ERROR) {
                // Nothing is built.
            } else if (circles == 1) {
                // A lone circle has no partner to be joined to, so either preserve toggle is
                // enough to pass it through unchanged.
                if (preserve1 || preserve2) {
                    // The merge selects by group, so the circle gets a temporary one in the
                    // input's detail. It is destroyed right after the merge, because the input
                    // belongs to another node.
                    auto *tmp = static_cast<GB_PrimitiveGroup *>(
                        in->primitiveGroups().newWorkingGroup("_ombrixtmp_", 1));
                    tmp->add(const_cast<GEO_PrimCircle *>(only));
                    gdp->merge(*in, tmp);
                    in->destroyPrimitiveGroup(tmp);
                }
            } else if (circles > 1) {
                // Each circle pairs with the one met before it. A pair's
                // second circle is kept whenever any primitive follows it in
                // the walk; only at the walk's end does Preserve Last decide.
                const GEO_PrimCircle *previous = nullptr;
                bool firstPair = true;
                for (GB_Element *e = list.head(group); e; e = list.next(e, group)) {
                    const GEO_PrimCircle *circle = circleOf(e);
                    if (!circle)
                        continue;
                    if (previous) {
                        // Later pairs start with the circle that ended the pair before, which was
                        // already kept there, so only the first pair may keep its start. With
                        // circles A, B, C, preserve1 on and preserve2 off, pair A-B keeps both
                        // circles and pair B-C keeps neither.
                        p.keepFirst = firstPair && preserve1;
                        p.keepLast = list.next(e, group) ? 1 : preserve2;
                        p.circle0 = previous;
                        p.circle1 = circle;
                        gdp->joint(p);
                        firstPair = false;
                    }
                    // Moves on even when no joint was made, so the first circle met becomes the
                    // start of the first pair.
                    previous = circle;
                }
                // The request outlives the cook but the circles belong to the input, so the
                // pointers are cleared before the input is unlocked and can change.
                p.circle0 = p.circle1 = nullptr;
            }
            // Removes what is still stashed once building is over, which also covers the paths
            // that built nothing.
            gdp->destroyStashed();
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
