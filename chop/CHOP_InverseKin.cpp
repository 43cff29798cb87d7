#include "chop/CHOP_InverseKin.h"

#include <cmath>
#include <cstring>
#include <string>

#include "chop/CHOP_Objects.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
#include "geo/GEO_Point.h"
#include "kin/KIN_Bone.h"
#include "math/UT_Vector4.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "sop/SOP_Node.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

enum IkParm {
    IK_SOLVER = 0, IK_ROOT, IK_END, IK_AFFECTOR, IK_TWISTAFFECTOR, IK_TWIST, IK_DAMPEN,
    IK_CURVE, IK_SINGLE, IK_START, IK_END_TIME, IK_RATE, IK_LEFT, IK_RIGHT, IK_DEFVAL
};
static_assert(IK_DEFVAL == 14, "IK parameters keep their list positions");

// The most nodes a chain may hold from root to end bone. Walking a chain
// costs its length, and every step of a solve costs the length again (each
// step poses the whole chain, each bone adds three channels): a synth's
// chain of tens of thousands of bones would spend every frame's budget
// before its first solution; longer chains are refused.
constexpr int theMostChainNodes = 2048;

const char *const theSolverTokens[] = {"none", "rest", "capture", "inverse", "constraint",
                                       "curve"};

int boneFilter(OP_Node *child)
{
    auto *obj = dynamic_cast<OBJ_Node *>(child);
    return obj && (obj->getObjectType() & OBJ_MASK_BONE);
}

void childMenu(const OP_Node *owner, PRM_Name *items, int max, const char *noneLabel,
               OP_ChildFilter filter)
{
    if (!items || max < 1)
        return;
    static PRM_Name none("", "No Object"), noBone("", "No Bone Object");
    static PRM_Name sep("_separator_", "");
    int at = 0;
    if (max > 2) {
        items[at++] = std::strcmp(noneLabel, "No Bone Object") == 0 ? noBone : none;
        items[at++] = sep;
    }
    if (OP_Network *net = CHOPgetObjectNetwork(owner))
        OPbuildChildMenu(net, items, max, filter, at, nullptr);
    else
        items[at] = PRM_Name();
}

void boneMenu(void *owner, PRM_Name *items, int max, int, int)
{
    childMenu(static_cast<OP_Node *>(owner), items, max, "No Bone Object", boneFilter);
}

void objMenu(void *owner, PRM_Name *items, int max, int, int)
{
    childMenu(static_cast<OP_Node *>(owner), items, max, "No Object", nullptr);
}

} // namespace

PRM_Template *CHOPgetInverseKinTemplates()
{
    static PRM_Name solverItems[] = {
        PRM_Name("none", "None"), PRM_Name("rest", "Show Rest Position"),
        PRM_Name("capture", "Show Capture Position"), PRM_Name("inverse", "Inverse Kinematics"),
        PRM_Name("constraint", "IK with Constraints"), PRM_Name("curve", "Follow Curve"),
        PRM_Name()};
    static PRM_ChoiceList solverMenu(PRM_CHOICELIST_SINGLE, solverItems);
    static PRM_ChoiceList bones(PRM_CHOICELIST_SINGLE, boneMenu);
    static PRM_ChoiceList objects(PRM_CHOICELIST_SINGLE, objMenu);
    static PRM_Name names[] = {
        PRM_Name("solvertype", "Solver Type"), PRM_Name("boneroot", "Root Bone"),
        PRM_Name("boneend", "End Bone"), PRM_Name("endaffector", "End Affector"),
        PRM_Name("twistaffector", "Twist Affector"), PRM_Name("iktwist", "IK Twist"),
        PRM_Name("ikdampen", "IK Dampening"), PRM_Name("curve", "Curve Object"),
        PRM_Name("single", "Single Frame")};
    static PRM_Default empty(0, "");
    static char objRoot[] = "/obj";
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &solverMenu),
            PRM_Template(PRM_WORD_STRING, 1, &names[1], &empty, &bones, nullptr, nullptr,
                         objRoot),
            PRM_Template(PRM_WORD_STRING, 1, &names[2], &empty, &bones, nullptr, nullptr,
                         objRoot),
            PRM_Template(PRM_WORD_STRING, 1, &names[3], &empty, &objects, nullptr, nullptr,
                         objRoot),
            PRM_Template(PRM_WORD_STRING, 1, &names[4], &empty, &objects, nullptr, nullptr,
                         objRoot),
            PRM_Template(PRM_WORD_ANGLE, 1, &names[5], PRMzeroDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &names[6], PRMzeroDefaults, nullptr, &PRMrange23),
            PRM_Template(PRM_WORD_STRING, 1, &names[7], &empty, &objects, nullptr, nullptr,
                         objRoot),
            PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMoneDefaults)};
        for (const PRM_Template &p : CHOPchannelPageTemplates(true, true))
            own.push_back(p);
        return CHOPbuildTemplates({{"Kinematics", 8}, {"Channel", 7}}, own);
    }();
    return t;
}

static_assert(CHOP_IK_BONE_SLOTS <= CHOP_InverseKin::theBoneIndexCacheSize,
              "every bone parameter read by name has its slot");

int *CHOP_InverseKin::boneIndexCache()
{
    // Made once, by the first node constructed, and never freed: every
    // node of the type reads through it for the life of the process.
    static int *const cache = OP_ParmOwner::allocIndexCache(theBoneIndexCacheSize);
    return cache;
}

CHOP_InverseKin::CHOP_InverseKin(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("solvertype") : -1;
    boneIndexCache();
}

CHOP_InverseKin::~CHOP_InverseKin() = default;

UT_Matrix4 CHOP_InverseKin::toBase(OBJ_Node *obj, OBJ_Node *root, OP_Context &ctx)
{
    UT_Matrix4 m;
    m.identity();
    if (!obj)
        return m;
    auto *parent = dynamic_cast<OBJ_Node *>(root->getParentObject());
    if (parent) {
        if (!obj->getRelativeTransform(*parent, m, ctx))
            m.identity();
    } else {
        m = UT_Matrix4(obj->getWorldTransform(ctx));
    }
    return m;
}

UT_Vector3 CHOP_InverseKin::basePosition(OBJ_Node *obj, OBJ_Node *root, OP_Context &ctx)
{
    UT_Matrix4 m = toBase(obj, root, ctx);
    UT_Vector3 p(m(3, 0), m(3, 1), m(3, 2));
    for (int i = 0; i < 3; ++i)
        p[i] -= root->evalFloat("t", i, ctx.time);
    return p;
}

bool CHOP_InverseKin::walkChain(OBJ_Node *root, OBJ_Node *end, std::vector<OBJ_Node *> &nodes)
{
    nodes.clear();
    // The nodes that lead on to the end bone, an output at a time, are the
    // end bone and its input ancestors: found once, each visited once, so
    // that choosing the way at each node of the walk costs a look-up, not
    // a search of the whole chain above the end bone.
    myLeadsToEnd.clear();
    myAncestorQueue.clear();
    myLeadsToEnd.insert(end);
    myAncestorQueue.push_back(end);
    for (size_t k = 0; k < myAncestorQueue.size(); ++k) {
        const OP_Node *n = myAncestorQueue[k];
        for (int i = 0; i < n->nInputs(); ++i)
            if (const OP_Node *in = n->getInput(i))
                if (myLeadsToEnd.insert(in).second)
                    myAncestorQueue.push_back(in);
    }
    OP_Node *node = root;
    // Each step moves to an output that leads on to the end bone, so the
    // walk is bounded by the chain's length; the cap guards against loops.
    for (int guard = 0; node && guard < theMostChainNodes; ++guard) {
        auto *obj = dynamic_cast<OBJ_Node *>(node);
        if (!obj)
            return false;
        nodes.push_back(obj);
        if (node == end)
            return true;
        OP_Node *next = nullptr;
        const std::vector<OP_Node *> &outs = node->getOutputs();
        for (size_t k = outs.size(); k-- > 0;)
            if (outs[k] && outs[k] != node && myLeadsToEnd.count(outs[k])) {
                next = outs[k];
                break;
            }
        node = next;
    }
    return false;
}

bool CHOP_InverseKin::setupChain(OBJ_Node *root, OBJ_Node *end, float time, int addDeps)
{
    if (!walkChain(root, end, myNodes)) {
        if (myNodes.size() >= size_t(theMostChainNodes))
            UTaddError(theFamilyName, CHOP_ERR_TEXT,
                       ("The chain from the root to the end bone holds more than " +
                        std::to_string(theMostChainNodes) + " nodes.")
                           .c_str());
        else
            UTaddError(theFamilyName, CHOP_ERR_IK_NOT_DESCENDENT);
        return false;
    }
    int count = 0;
    for (OBJ_Node *n : myNodes)
        if (n->getObjectType() & OBJ_MASK_BONE)
            ++count;
    myInput.setBoneCount(count);
    // The nine bone parameters, in their slot order.
    static const char *const parms[CHOP_IK_BONE_SLOTS] = {
        "length", "ikdamp", "xrange", "xdamp", "xrolloff", "yrange", "ydamp", "yrolloff", "R"};
    int *const slots = boneIndexCache();
    // One component of a bone parameter, by name through its shared slot.
    // Read a component at a time, so that a parameter with fewer
    // components than asked for answers 0 and nothing is written past.
    auto read = [&](OBJ_Node *bone, int slot, int component) {
        return bone->evalFloat(parms[slot], &slots[slot], component, time);
    };
    int i = 0;
    for (OBJ_Node *n : myNodes) {
        if (!(n->getObjectType() & OBJ_MASK_BONE)) {
            UTaddWarning(theFamilyName, CHOP_WARN_IK_NOT_BONE, n->getName().buffer());
            continue;
        }
        const float length = read(n, CHOP_IK_SLOT_LENGTH, 0);
        const float damp = read(n, CHOP_IK_SLOT_IKDAMP, 0);
        const float xr[2] = {read(n, CHOP_IK_SLOT_XRANGE, 0), read(n, CHOP_IK_SLOT_XRANGE, 1)};
        const float xdamp = read(n, CHOP_IK_SLOT_XDAMP, 0);
        const float xrolloff = read(n, CHOP_IK_SLOT_XROLLOFF, 0);
        const float yr[2] = {read(n, CHOP_IK_SLOT_YRANGE, 0), read(n, CHOP_IK_SLOT_YRANGE, 1)};
        const float dampAngles[2] = {xdamp, read(n, CHOP_IK_SLOT_YDAMP, 0)};
        const float rolloffs[2] = {xrolloff, read(n, CHOP_IK_SLOT_YROLLOFF, 0)};
        const UT_Vector3 rest(read(n, CHOP_IK_SLOT_R, 0), read(n, CHOP_IK_SLOT_R, 1),
                              read(n, CHOP_IK_SLOT_R, 2));
        // The parameters just read, by the indices their slots now hold;
        // an index the bone does not have is handed on as -1, as a name
        // the bone does not have is.
        if (addDeps)
            for (int slot = 0; slot < CHOP_IK_BONE_SLOTS; ++slot) {
                const PRM_ParmList *list = n->getParmList();
                const bool held = list && list->getParmPtr(slots[slot]);
                addParmDependency(n, held ? slots[slot] : -1, -1);
            }
        myInput.setBone(i, length, rest, damp, n->getUniqueId());
        // A warm cook refills the limits the chain already holds.
        if (KIN_BoneLimits *held = myInput.getLimits(i))
            *held = KIN_BoneLimits(xr, yr, dampAngles, rolloffs);
        else
            myInput.setLimits(i, std::make_unique<KIN_BoneLimits>(xr, yr, dampAngles, rolloffs));
        ++i;
    }
    stealGlobalErrors();
    return true;
}

void CHOP_InverseKin::prepareCurve(OBJ_Node *root, OP_Context &ctx, int addDeps)
{
    KIN_CurveData &cd = myRequest.curve;
    cd.points.clear();
    cd.closed = 0;
    cd.extend.assign(0, 0, 0);
    UT_String name;
    evalString(name, myBase + IK_CURVE, 0, 0.0f);
    OBJ_Node *curve = CHOPfindObject(*this, name.buffer());
    if (!curve) {
        UTaddError(theFamilyName, CHOP_ERR_IK_NO_CURVE);
        return;
    }
    if (addDeps) {
        addExtraInput(curve, OP_DEP_DATA);
        addExtraInput(curve, OP_DEP_NAME);
    }
    OP_Node *sop = curve->getDisplayChild();
    if (!sop) {
        UTaddError(theFamilyName, CHOP_ERR_IK_NO_CURVE_SOP);
        stealGlobalErrors();
        return;
    }
    // The object cooks first (its transform places the points), then its
    // surface operator.
    if (!curve->cook(ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_IK_CURVE_OBJ, curve->getName().buffer());
        stealGlobalErrors();
        return;
    }
    // Then the surface operator itself, for the context: its geometry is
    // read whatever the object's display toggle says.
    auto *surface = dynamic_cast<SOP_Node *>(sop);
    if (!surface || !sop->cook(ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_IK_CURVE_SOP, sop->getName().buffer());
        stealGlobalErrors();
        return;
    }
    if (addDeps) {
        addExtraInput(sop, OP_DEP_DATA);
        addExtraInput(sop, OP_DEP_FLAG);
    }
    stealGlobalErrors();
    const GEO_Detail *geo = surface->getCookedGeo(ctx, 0);
    if (!geo) {
        UTaddError(theFamilyName, CHOP_ERR_IK_CURVE_SOP, sop->getName().buffer());
        stealGlobalErrors();
        return;
    }
    if (geo->primitives().entries() == 0)
        return;
    const GEO_Primitive *first = geo->primitive(0);
    // The end tangent comes from the primitive itself; the points from it
    // when it is a polygon, else from its conversion to one (made in a
    // copy, so that the surface operator's geometry stays as it cooked).
    GU_Detail work;
    const GEO_Face *face = dynamic_cast<const GEO_PrimPoly *>(first);
    if (!face) {
        work.copy(*geo);
        GU_Primitive *gu = work.primitives().entries() ? GUprimitive(work.primitive(0)) : nullptr;
        GU_ConvertParms parms;
        parms.interrupt = ctx.interrupt;
        face = gu ? dynamic_cast<const GEO_PrimPoly *>(gu->convertNew(parms)) : nullptr;
    }
    if (!face) {
        UTaddError(theFamilyName, CHOP_ERR_IK_NO_POLYGON);
        return;
    }
    UT_Matrix4 m = toBase(curve, root, ctx);
    UT_Matrix4 shift;
    shift.identity();
    shift.translate(-root->evalFloat("t", 0, ctx.time), -root->evalFloat("t", 1, ctx.time),
                    -root->evalFloat("t", 2, ctx.time));
    m *= shift;
    UT_Vector4 tangent(0, 0, 0, 0);
    first->evaluate(tangent, 1.0f, 0, 1, 0);
    // The slope is carried by the whole matrix, its w included: a rational
    // curve's slope has a w that picks up the translation row.
    UT_Vector3 tan(0, 0, 0);
    for (int j = 0; j < 3; ++j)
        tan[j] = tangent[0] * m(0, j) + tangent[1] * m(1, j) + tangent[2] * m(2, j) +
                 tangent[3] * m(3, j);
    if (tan.length2() > 1.17549435e-38)
        tan.normalize();
    cd.extend = tan;
    const int n = face->getVertexCount();
    if (n > CHOP_IK_MAX_CURVE_POINTS) {
        UTaddError(theFamilyName, CHOP_ERR_IK_NO_POLYGON);
        return;
    }
    cd.closed = face->isClosed() ? 1 : 0;
    cd.points.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        const UT_Vector4 &p = face->getVertex(unsigned(k)).getPos();
        cd.points.push_back(UT_Vector3(p[0], p[1], p[2]) * m);
    }
}

void CHOP_InverseKin::prepareSolverData(OBJ_Node *root, const char *solverType,
                                        OP_Context &ctx, int addDeps)
{
    UT_String name;
    evalString(name, myBase + IK_AFFECTOR, 0, 0.0f);
    OBJ_Node *affector = CHOPfindObject(*this, name.buffer());
    if (affector && addDeps) {
        addExtraInput(affector, OP_DEP_NAME);
        addExtraInput(affector, OP_DEP_DATA);
    }
    const UT_Vector3 goal = basePosition(affector, root, ctx);
    if (std::strcmp(solverType, "constraint") == 0) {
        myRequest.constraint.target = goal;
        myRequest.constraint.twistAffector.assign(0, 0, 0);
        myRequest.constraint.tolerance = 0.0001f;
    } else if (std::strcmp(solverType, "inverse") == 0) {
        KIN_InverseData &d = myRequest.inverse;
        d.target = goal;
        d.twist = evalFloat(myBase + IK_TWIST, 0, ctx.time);
        d.dampen = evalFloat(myBase + IK_DAMPEN, 0, ctx.time);
        evalString(name, myBase + IK_TWISTAFFECTOR, 0, 0.0f);
        if (OBJ_Node *twist = CHOPfindObject(*this, name.buffer())) {
            if (addDeps) {
                addExtraInput(twist, OP_DEP_NAME);
                addExtraInput(twist, OP_DEP_DATA);
            }
            d.twistAffector = basePosition(twist, root, ctx);
            d.hasTwistAffector = 1;
        } else {
            d.hasTwistAffector = 0;
        }
    } else if (std::strcmp(solverType, "curve") == 0) {
        prepareCurve(root, ctx, addDeps);
    }
}

int CHOP_InverseKin::cookMyChop(OP_Context &ctx)
{
    destroyClip();
    const float cookTime = ctx.time;
    const int single = evalInt(myBase + IK_SINGLE, 0, 0.0f);
    const float rate = evalFloat(myBase + IK_RATE, 0, cookTime);
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        stealGlobalErrors();
        return severity();
    }
    myClip->setRate(rate);
    float start, end;
    if (single) {
        myFlags.timeDependent = 1;
        start = end = cookTime * rate;
    } else {
        start = toSampleIndex(evalFloat(myBase + IK_START, 0, cookTime), -1, 0);
        end = toSampleIndex(evalFloat(myBase + IK_END_TIME, 0, cookTime), -1, 1);
        if (start > end)
            start = end;
    }
    const double span = std::floor(double(end) - start + 1.5);
    if (!std::isfinite(span) || !checkSampleBudget(span, 3) || !checkFrameBudget(span)) {
        stealGlobalErrors();
        return severity();
    }
    const int length = int(span);
    myClip->setTrackLength(length, 0);
    myClip->setStart(start);

    const int left = evalInt(myBase + IK_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + IK_RIGHT, 0, 0.0f);
    UT_String rootName, endName;
    evalString(rootName, myBase + IK_ROOT, 0, 0.0f);
    evalString(endName, myBase + IK_END, 0, 0.0f);
    int solverIndex = evalInt(myBase + IK_SOLVER, 0, 0.0f);
    if (solverIndex < 0 || solverIndex > 5)
        solverIndex = 0;
    const char *solverType = theSolverTokens[solverIndex];

    OBJ_Node *root = CHOPfindObject(*this, rootName.buffer());
    OBJ_Node *end_ = CHOPfindObject(*this, endName.buffer());
    // Each missing bone is named: a chain without either reports both.
    if (!root)
        UTaddError(theFamilyName, CHOP_ERR_IK_NO_ROOT);
    if (!end_)
        UTaddError(theFamilyName, CHOP_ERR_IK_NO_END);
    if (root && end_ && !end_->isInputAncestor(root, 1))
        UTaddError(theFamilyName, CHOP_ERR_IK_NOT_DESCENDENT);
    stealGlobalErrors();
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();

    if (OP_Node *parent = root->getParentObject())
        addExtraInput(parent, OP_DEP_DATA);
    addExtraInput(root, OP_DEP_NAME);
    addExtraInput(end_, OP_DEP_NAME);

    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Computing IK Solutions")) {
        interrupt->opEnd(-1);
        stealGlobalErrors();
        return severity();
    }
    const float defval = evalFloat(myBase + IK_DEFVAL, 0, cookTime);
    // Every solve is charged to the frame's budget: a solver that uses it
    // up stops, and the node fails with the budget's error.
    myRequest.budget = cookingBudget();
    bool ok = setupChain(root, end_, cookTime, single);
    if (ok) {
        prepareSolverData(root, solverType, ctx, single);
        ok = myInput.solve(solverType, myRequest, myOutput) != 0;
        if (!ok)
            chargeFrameBudget(0);
    }
    stealGlobalErrors();
    if (ok && severity() < UT_SEVERITY_ERROR) {
        // Channel names: each bone's node name with ":rx", ":ry", ":rz".
        // The names are made again only when the chain's nodes or their
        // names change.
        bool same = myNamedNodes == myNodes;
        for (size_t k = 0, b = 0; same && k < myNodes.size(); ++k) {
            if (!(myNodes[k]->getObjectType() & OBJ_MASK_BONE))
                continue;
            const char *name = myNodes[k]->getName().buffer();
            const size_t len = std::strlen(name);
            same = 3 * b < myTrackNames.size() && myTrackNames[3 * b].size() == len + 3 &&
                   myTrackNames[3 * b].compare(0, len, name) == 0;
            ++b;
        }
        if (!same) {
            myNamedNodes = myNodes;
            myTrackNames.clear();
            for (OBJ_Node *n : myNodes) {
                if (!(n->getObjectType() & OBJ_MASK_BONE))
                    continue;
                for (const char *axis : {":rx", ":ry", ":rz"})
                    myTrackNames.push_back(std::string(n->getName().buffer()) + axis);
            }
        }
        const int nb = myOutput.getBoneCount();
        for (int j = 0; j < nb && 3 * j + 2 < int(myTrackNames.size()); ++j) {
            const KIN_Bone *b = myOutput.getBone(j);
            for (int k = 0; k < 3; ++k) {
                CL_Track *track = myClip->addTrack(myTrackNames[size_t(3 * j + k)].c_str());
                CHOPsetTrackExtend(*track, left, right, defval);
                track->getData()[0] = b->angle(k);
            }
        }
        if (!single) {
            for (int i = 0; i < length; ++i) {
                // Each sample is a whole solve: the poll lets the user stop a
                // long range and ends it when the frame's budget is spent.
                if (interrupt->opInterrupt()) {
                    break;
                }
                ctx.time = fromSampleIndex(start + i, CHOP_UNITS_SECONDS, 0);
                if (!setupChain(root, end_, ctx.time, 0))
                    break;
                prepareSolverData(root, solverType, ctx, 0);
                if (!myInput.solve(solverType, myRequest, myOutput)) {
                    chargeFrameBudget(0);
                    break;
                }
                stealGlobalErrors();
                if (severity() >= UT_SEVERITY_ERROR)
                    break;
                for (int j = 0; j < myOutput.getBoneCount() && j < nb; ++j)
                    for (int k = 0; k < 3; ++k)
                        myClip->getTrack(3 * j + k)->getData()[i] =
                            myOutput.getBone(j)->angle(k);
            }
            ctx.time = cookTime;
        }
    }
    interrupt->opEnd(-1);
    stealGlobalErrors();
    return severity();
}
