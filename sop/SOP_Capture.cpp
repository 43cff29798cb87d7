/*
 * Computes how strongly tube-shaped capture regions hold each point, and writes the result to the
 * output as a capture attribute. A capture runs at the capture frame: gatherRegions collects tubes
 * from an object hierarchy or the second input, resolveRegions finds their primitives again, and
 * computeWeights fills myCapture. Cooks at other frames reuse that table and capture first only
 * when it has no regions or was made for a different number of points. The capture steps work on
 * gdp, so the input must be duplicated into it beforehand.
 */
#include "sop/SOP_Capture.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix4.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Codes of the "SOP" messages the capture reports.
enum CaptureMessage {
    CAPT_REGION_GONE = 35,      // Capture region "%s" is no longer valid ...
    CAPT_BAD_PARENT = 41,       // Invalid parent object: "%s"
    CAPT_BAD_REGION = 42,       // Error in region "%s"
    CAPT_NO_REGIONS = 43,       // No capture regions were found ...
    CAPT_NO_REGION_COLOR = 44,  // Region "%s" had no color primitive attribute ...
    CAPT_SURFACE_FAILED = 45,   // Internal error evaluating surface capture weight ...
    CAPT_POINTS_CHANGED = 46,   // Number of points has changed since the capture frame ...
    CAPT_NO_INPUT_AT_FRAME = 47, // Couldn't cook input geometry at capture frame
    CAPT_OVERRIDE_LINE = 48,    // Error in reading override file at line %s ...
    CAPT_OVERRIDE_MISSING = 49, // Override file "%s" not found
    CAPT_POINTS_CAPTURED = 50   // %s points captured
};
static_assert(CAPT_REGION_GONE == 35 && CAPT_POINTS_CAPTURED == 50,
              "capture messages keep the lines of the message file");

// "Region SOP" menu entries.
enum RegionSop { REGION_DISPLAY = 0, REGION_CAPTURE = 1 };
// "Weight From" menu entries.
enum WeightFrom { WEIGHT_SURFACE = 0, WEIGHT_POINTS = 1 };
// "Point Coloring" menu entries.
enum PointColoring { COLOR_DEFAULT = 0, COLOR_REGION = 1 };
static_assert(REGION_CAPTURE == 1 && WEIGHT_POINTS == 1 && COLOR_REGION == 1,
              "menu indices are stored in projects");

// Weights whose size does not exceed this are not stored, so a point barely touched by a region
// gets no entry for it.
const float theWeightEpsilon = 0.00001f;
// Objects a hierarchy walk visits at most: a guard against wiring loops.
const size_t theMaxObjects = 100000;

std::string nodePath(const OP_Node *n)
{
    UT_String p;
    n->getFullPath(p);
    return p.buffer() ? p.buffer() : "";
}

// "none", a separator, then the objects.
void buildHierarchyMenu(void *, PRM_Name *items, int max, int, int)
{
    const char *const lead[][2] = {{"", "none"}, {"_separator_", "_separator_"}};
    SOPbuildObjectMenu(items, max, lead, 2);
}

// The save buttons: the operator writes no capture files, so pressing one
// changes nothing and reports nothing.
int saveButton(void *, int, float) { return 1; }

// Recognises the matrix addRegions stores for a tube that cannot be inverted.
bool isZero(const UT_Matrix4 &m)
{
    for (int k = 0; k < 16; k++)
        if (m(k / 4, k % 4) != 0)
            return false;
    return true;
}

int isTube(const GEO_Primitive *p) { return p && p->getTypeId() == GEOPRIMTUBE; }

int hasTubes(const GU_Detail &g)
{
    for (unsigned i = 0; i < g.numPrimitives(); i++)
        if (isTube(g.primitive(i)))
            return 1;
    return 0;
}

} // namespace

// Each of the two switcher pages takes five of the parameters that follow it, so the counts in
// pages must change with the list. Template names are the keys the cook evaluates by.
PRM_Template *SOPgetCaptureTemplates()
{
    static PRM_Default pages[] = {PRM_Default(5, "Capture"), PRM_Default(5, "Override")};
    static PRM_Name rootName("rootbone", "Hierarchy");
    static PRM_ChoiceList rootMenu(PRM_CHOICELIST_SINGLE, buildHierarchyMenu);
    static PRM_Name regionName("captregionsop", "Region SOP");
    static PRM_Name regionItems[] = {PRM_Name("display", "Display SOPs"),
                                     PRM_Name("capture", "SOPs named \"cregion\""),
                                     PRM_Name()};
    static PRM_ChoiceList regionMenu(PRM_CHOICELIST_SINGLE, regionItems);
    static PRM_Name weightName("weightFrom", "Weight From");
    static PRM_Name weightItems[] = {PRM_Name("surface", "Surface"),
                                     PRM_Name("cv", "Points"), PRM_Name()};
    static PRM_ChoiceList weightMenu(PRM_CHOICELIST_SINGLE, weightItems);
    static PRM_Name frameName("captframe", "Capture Frame");
    static PRM_Name colorName("color", "Point Coloring");
    static PRM_Name colorItems[] = {PRM_Name("colDefault", "Default Source Color"),
                                    PRM_Name("colRegion", "Color by Capture Region"),
                                    PRM_Name()};
    static PRM_ChoiceList colorMenu(PRM_CHOICELIST_SINGLE, colorItems);
    static PRM_Name captfileName("captfile", "Override File");
    static PRM_Name savefileName("savefile", "Save File");
    static PRM_Name autoincrName("autoincr", "Increment Save File");
    static PRM_Name saveAllName("savecaptfile", "Save All Data to File");
    static PRM_Name saveSelName("saveSel", "Save Selected Points to File");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_STRING, 1, &rootName, nullptr, &rootMenu),
        PRM_Template(PRM_WORD_MENU, 1, &regionName, PRMtwoDefaults, &regionMenu),
        PRM_Template(PRM_WORD_MENU, 1, &weightName, PRMzeroDefaults, &weightMenu),
        PRM_Template(PRM_WORD_INT, 1, &frameName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &colorName, PRMzeroDefaults, &colorMenu),
        PRM_Template(PRM_WORD_FILE | PRM_TYPE_FILE_WRITE, 1, &captfileName),
        PRM_Template(PRM_WORD_FILE | PRM_TYPE_FILE_WRITE, 1, &savefileName),
        PRM_Template(PRM_WORD_TOGGLE, 1, &autoincrName, PRMoneDefaults),
        PRM_Template(PRM_WORD_BUTTON, 1, &saveAllName, PRMzeroDefaults, nullptr, nullptr,
                     saveButton),
        PRM_Template(PRM_WORD_BUTTON, 1, &saveSelName, PRMzeroDefaults, nullptr, nullptr,
                     saveButton),
        PRM_Template()};
    return t;
}

SOP_Capture::SOP_Capture(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    // The cook does different work on the capture frame than on others, so it must run again when
    // the frame changes even if the input does not. cookGeometry sets the flag again after copying
    // the input.
    flags().timeDependent = 1;
}

SOP_Capture::~SOP_Capture() {}

// Works in up to two stages: if needed, a capture with the inputs cooked at the capture frame,
// then the output for the frame asked for. Inputs are locked for one frame at a time, and locked
// records whether finish still has to release them.
int SOP_Capture::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const int frame = evalInt("captframe", 0, 0.0f);
    bool locked = true;
    // Common exit: releases the inputs if held, moves pending errors to the node and returns the
    // severity. It captures by reference, so it sees the value locked has at the moment of the
    // call.
    auto finish = [&]() {
        if (locked)
            unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    };
    GU_Detail *input = inputGeo(0, ctx);
    if (!input)
        return finish();
    const int points = int(input->numPoints());

    // For example, with capture frame 0 a first cook at frame 10 finds no regions and captures at
    // 0 before going on. A cook on the capture frame itself skips this and captures further down.
    if (ctx.getFrame() != frame &&
        (myCapture.numRegions() == 0 || myCapturedPoints != points)) {
        // Capture here with the inputs cooked at the capture frame,
        // without cooking this node again.
        OP_Context capCtx(ctx);
        capCtx.setFrame(frame);
        // The inputs are held for the current frame and must be let go before they can be cooked
        // for another. locked stays false until the new lock succeeds, so finish does not release
        // a lock that was refused.
        unlockInputs();
        locked = false;
        // Nodes this frame's cooks already made are made again at the
        // capture frame, and again at this frame afterwards.
        forceInputCooks();
        if (lockInputs(capCtx) >= UT_SEVERITY_ERROR)
            return finish();
        locked = true;
        GU_Detail *atFrame = inputGeo(0, capCtx);
        if (!atFrame) {
            UTaddError("SOP", CAPT_NO_INPUT_AT_FRAME);
            return finish();
        }
        // Weights are stored by point number, so they can only be applied to this frame if both
        // frames have as many points.
        if (int(atFrame->numPoints()) != points) {
            UTaddError("SOP", CAPT_POINTS_CHANGED);
            return finish();
        }
        stealGlobalErrors();
        // capture reads its points from gdp, so the geometry of the capture frame goes there
        // first; the current frame's input replaces it below.
        duplicateInput(0, capCtx);
        const int ok = capture(capCtx);
        unlockInputs();
        locked = false;
        if (!ok)
            return finish();
        // capture can return 1 with errors pending, for instance when resolveRegions reports a
        // region gone and carries on, so the severity is tested as well as the result.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            return finish();
        forceInputCooks();
        // The region nodes and the objects holding them were also cooked at the capture frame.
        // They are marked so that they do not keep that frame's result for the rest of this cook.
        for (int r = 0; r < myCapture.numRegions(); r++)
            if (OP_Node *n = OP_Node::lookupNode(myCapture.region(r).owner)) {
                n->flags().forceCook = 1;
                if (OP_Node *object = n->getParent())
                    object->flags().forceCook = 1;
            }
        if (lockInputs(ctx) >= UT_SEVERITY_ERROR)
            return finish();
        locked = true;
    }

    // What this cook reported so far is this node's before the inputs are
    // asked again.
    stealGlobalErrors();
    // From here gdp holds the current frame's points, onto which the table is saved by point
    // number.
    duplicateInput(0, ctx);
    flags().timeDependent = 1;
    // On the capture frame the table is rebuilt by each cook. On other frames it is used as it is,
    // and only the dependency on the root object is declared again.
    if (ctx.getFrame() == frame) {
        if (!capture(ctx))
            return finish();
    } else {
        UT_String rootName;
        evalString(rootName, "rootbone", 0, 0.0f);
        OP_Node *objects = SOPgetObjectNetwork(this);
        OP_Node *rootObj = objects && rootName.buffer() && *rootName.buffer()
                               ? objects->findChild(rootName.buffer())
                               : nullptr;
        if (rootObj)
            addExtraInput(rootObj, OP_DEP_NAME);
    }

    // Colours go in before the capture is saved, using the weights in myCapture and not the saved
    // attribute.
    if (evalInt("color", 0, 0.0f) == COLOR_REGION)
        colourPoints(ctx);
    // A refused save has put the budget's error on the stack: the cook
    // reports it, and the output keeps no capture.
    if (myCapture.usedRows() > 0 && !myCapture.save(*gdp))
        return finish();
    // Gives text such as "8 (of 10)" for eight used rows in a detail of ten points.
    const std::string count = std::to_string(myCapture.usedRows()) + " (of " +
                              std::to_string(gdp->numPoints()) + ")";
    UTaddMessage("SOP", CAPT_POINTS_CAPTURED, count.c_str());
    return finish();
}

// Marks each connected input to cook again; unconnected ones are skipped. The marks must be set
// before lockInputs is called.
void SOP_Capture::forceInputCooks()
{
    for (int i = 0; i < nInputs(); i++)
        if (OP_Node *in = getInput(i))
            in->flags().forceCook = 1;
}

// Rebuilds myCapture from the points in gdp and returns 1, or returns 0 after reporting an error.
// Finding no regions is only a warning, as the override file may still supply data.
int SOP_Capture::capture(OP_Context &ctx)
{
    UT_String pattern;
    evalString(pattern, "group", 0, 0.0f);
    const GB_PointGroup *group = nullptr;
    if (pattern.buffer() && *pattern.buffer()) {
        // An empty pattern leaves group null, which means every point is weighed; a pattern that
        // cannot be parsed ends the capture.
        group = parsePointGroups(pattern.buffer(), gdp);
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            return 0;
        }
    }
    myCapture.setSize(int(gdp->numPoints()), 0, 0);
    // No point count equals -1, so if the capture fails below, the next cook at another frame
    // captures again rather than trust a half-built table.
    myCapturedPoints = -1;
    if (!gatherRegions(ctx))
        return 0;
    if (myCapture.numRegions() == 0)
        UTaddWarning("SOP", CAPT_NO_REGIONS);
    else if (!computeWeights(ctx, group))
        return 0;

    UT_String file;
    evalString(file, "captfile", 0, 0.0f);
    if (file.buffer() && *file.buffer()) {
        const VFS_Access access = ctx.dataAccess();
        const int rc = myCapture.loadFile(file.buffer(), access, int(gdp->numPoints()));
        if (rc == 0) {
            UTaddWarning("SOP", CAPT_OVERRIDE_MISSING, file.buffer());
        } else if (rc < 0) {
            const std::string line = std::to_string(-rc);
            UTaddWarning("SOP", CAPT_OVERRIDE_LINE, line.c_str());
        }
    }
    // Set only once all steps have passed; cookGeometry compares it with the input's point count
    // to decide whether the table can be reused.
    myCapturedPoints = int(gdp->numPoints());
    if (OP_Node *familyRoot = getFamilyRoot())
        addExtraInput(familyRoot, OP_DEP_DATA);
    return 1;
}

// Regions can come from the named root object, from the second input, or from both. Without a root
// object the second input is required, and its absence is reported with the name that was looked
// up.
int SOP_Capture::gatherRegions(OP_Context &ctx)
{
    UT_String rootName;
    evalString(rootName, "rootbone", 0, 0.0f);
    const char *name = rootName.buffer() ? rootName.buffer() : "";
    OP_Node *objects = SOPgetObjectNetwork(this);
    OP_Node *rootObj = objects && *name ? objects->findChild(name) : nullptr;
    const int connected = nConnectedInputs();
    int ok = 1;
    if (rootObj) {
        addExtraInput(rootObj, OP_DEP_NAME);
        ok = walkObject(rootObj, ctx);
    } else if (connected < 2) {
        UTaddError("SOP", CAPT_BAD_PARENT, name);
        return 0;
    }
    if (connected == 2)
        ok = gatherFromInput(ctx);
    return ok;
}

// Adds one region per tube that has attribute data. The node's unique id and the primitive's
// number are stored rather than a pointer, so the region can outlive the cooked geometry and be
// looked up again. The callers make sure that the tube capture attribute exists, since its offset
// is used here unchecked.
void SOP_Capture::addRegions(OP_Node *node, const GU_Detail &geo, const UT_Matrix4 *world)
{
    const int off = geo.findTubeCaptureAttribute();
    const std::string path = nodePath(node);
    for (unsigned i = 0; i < geo.numPrimitives(); i++) {
        const GEO_Primitive *p = geo.primitive(i);
        if (!isTube(p) || !p->getData().data())
            continue;
        UT_Matrix4 m;
        static_cast<const GEO_TransformPrim *>(p)->getTransform4(m);
        // The tube's own transform is applied first and the object's after it; the inverse then
        // takes a point back into the tube's local space, where the weight is measured. A null
        // world leaves the tube where its geometry puts it.
        if (world)
            m *= *world;
        // A flat tube has no inside and its matrix no inverse: the region
        // keeps a zero matrix, which marks it as weighing no point.
        UT_Matrix4 inv;
        // invert returns nonzero when it fails.
        if (m.invert(inv))
            for (int k = 0; k < 16; k++)
                inv(k / 4, k % 4) = 0;
        const float *c = p->getData().floatAt(off);
        myCapture.addRegion(node->getUniqueId(), path.c_str(), int(i), inv, c[2], c[3],
                            c[0], c[1]);
    }
}

// Visits the root and the objects parented below it, using an explicit stack so that deep
// hierarchies do not recurse. Returns 0 at the first region that cannot be cooked or placed.
// Dependencies are added along the way so that a change to an object or a region cooks this node
// again.
int SOP_Capture::walkObject(OP_Node *rootObj, OP_Context &ctx)
{
    const int mode = evalInt("captregionsop", 0, 0.0f);
    std::vector<OP_Node *> stack{rootObj};
    std::unordered_set<OP_Node *> seen;
    OP_Node *objects = rootObj->getParent();
    while (!stack.empty()) {
        OP_Node *object = stack.back();
        stack.pop_back();
        // An object reached by two paths is handled once, which also ends loops. Past the limit,
        // objects are still popped but no longer expanded, so the stack empties and the walk ends.
        if (!seen.insert(object).second || seen.size() > theMaxObjects)
            continue;
        OP_Node *region = nullptr;
        // Only networks have a display child; the test also makes the cast below it valid.
        if (mode == REGION_DISPLAY && object->isNetwork()) {
            region = static_cast<OP_Network *>(object)->getDisplayChild();
            if (region)
                addExtraInput(region, OP_DEP_FLAG);
        } else if (mode == REGION_CAPTURE) {
            region = object->findChild("cregion");
            if (region)
                addExtraInput(region, OP_DEP_NAME);
        }
        if (region) {
            addExtraInput(region, OP_DEP_DATA);
            addExtraInput(object, OP_DEP_DATA);
            // The data kind is checked before the cast, because only a node that produces geometry
            // can be treated as a SOP_Node.
            GU_Detail *geo = region->getDataKind() == OP_DATA_GEOMETRY
                                 ? static_cast<SOP_Node *>(region)->getCookedGeo(ctx)
                                 : nullptr;
            if (!geo) {
                UTaddError("SOP", CAPT_BAD_REGION, nodePath(region).c_str());
                return 0;
            }
            if (hasTubes(*geo) && geo->findTubeCaptureAttribute() >= 0) {
                UT_Matrix4 world;
                OP_Node *own = getFamilyRoot();
                // Tubes are placed relative to this node's family root, so regions from different
                // objects end up in one space shared with the points being weighed.
                if (!own || !object->getRelativeTransform(own, world, ctx)) {
                    UTaddError("SOP", SOP_ERR_TEXT, "");
                    return 0;
                }
                addRegions(region, *geo, &world);
            }
        } else {
            addExtraInput(object, OP_DEP_DATA);
        }
        // The objects parented to this one, depth first in list order.
        const std::vector<OP_Node *> &outs = object->getOutputs();
        // Pushed in reverse so that the first output is popped first: outputs A, B, C go on as C,
        // B, A. Outputs outside the root's network are not followed.
        for (size_t i = outs.size(); i-- > 0;)
            if (outs[i] && outs[i]->getParent() == objects)
                stack.push_back(outs[i]);
    }
    return 1;
}

// Tubes on the second input are taken in the space of their own geometry, hence the null
// transform. Geometry without tubes or without the capture attribute adds nothing and is not an
// error.
int SOP_Capture::gatherFromInput(OP_Context &ctx)
{
    OP_Node *node = getInput(1);
    GU_Detail *geo = inputGeo(1, ctx);
    if (!node || !geo) {
        UTaddError("SOP", CAPT_BAD_REGION, "input 2");
        return 0;
    }
    if (hasTubes(*geo) && geo->findTubeCaptureAttribute() >= 0)
        addRegions(node, *geo, nullptr);
    return 1;
}

// Turns each region's stored node id and primitive number back into a tube pointer for weighPoint.
// A region that cannot be resolved keeps a null tube and is skipped there. The pointers lead into
// other nodes' geometry, so computeWeights clears them before it returns.
void SOP_Capture::resolveRegions(OP_Context &ctx)
{
    myResolved.assign(size_t(myCapture.numRegions()), Resolved());
    for (int r = 0; r < myCapture.numRegions(); r++) {
        const GEO_CaptureRegion &region = myCapture.region(r);
        OP_Node *node = OP_Node::lookupNode(region.owner);
        if (!node) {
            UTaddError("SOP", CAPT_REGION_GONE, region.name.c_str());
            continue;
        }
        // The zero matrix of a flat tube would take every point to the
        // tube's centre line, where the weight is the largest.
        if (isZero(region.xform))
            continue;
        GU_Detail *geo = node->getDataKind() == OP_DATA_GEOMETRY
                             ? static_cast<SOP_Node *>(node)->getCookedGeo(ctx)
                             : nullptr;
        const int off = geo ? geo->findTubeCaptureAttribute() : -1;
        // The geometry may differ from when the region was gathered, so the number is checked
        // against the primitives now present, and the primitive must still be a tube.
        if (!geo || off < 0 || region.id < 0 || unsigned(region.id) >= geo->numPrimitives())
            continue;
        const GEO_Primitive *p = geo->primitive(unsigned(region.id));
        if (!isTube(p))
            continue;
        myResolved[size_t(r)].tube = static_cast<const GEO_PrimTube *>(p);
        myResolved[size_t(r)].offset = off;
    }
}

// Weighs one position against the regions from last to first and stores what counts for the point.
// Returns 0 only when the memory budget refuses a wider table. It may be called several times for
// the same point with different positions. resolveRegions must have run first.
int SOP_Capture::weighPoint(int point, const UT_Vector3 &pos)
{
    for (int r = myCapture.numRegions(); r-- > 0;) {
        const Resolved &res = myResolved[size_t(r)];
        if (!res.tube)
            continue;
        UT_Vector3 local = pos;
        local *= myCapture.region(r).xform;
        const float w = res.tube->getCaptureWeight(local, res.offset);
        // Written as a negated test so that a weight that is not a number is skipped too. Negative
        // weights beyond the epsilon are kept.
        if (!(w < -theWeightEpsilon || w > theWeightEpsilon))
            continue;
        // A point in more regions than any before widens every row of the
        // table and of "pCapt": weighed against the memory budget first.
        const int pairs = myCapture.tablePairs();
        // The row is full, so a further region would add a pair to every row, unless this region
        // already has a pair in it.
        if (myCapture.numWeights(point) >= pairs) {
            int region;
            float weight;
            bool held = false;
            for (int j = 0; j < pairs && !held; j++)
                held = myCapture.getWeight(point, j, region, weight) && region == r;
            const double rows = std::max(myCapture.tableRows(), int(gdp->numPoints()));
            // Each row holds a region and a weight per pair plus one more float, counted twice for
            // the table and the attribute. With 1000 rows going from 2 to 3 pairs that is 1000 * 7
            // * 2 * 4 = 56000 bytes.
            const double bytes = rows * double(2 * (pairs + 1) + 1) * 2.0 * sizeof(float);
            if (!held && !UT_MemoryBudget::allows(bytes)) {
                UTaddError("SOP", SOP_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
                return 0;
            }
        }
        myCapture.setWeight(point, r, w);
    }
    return 1;
}

// Resolves the regions, weighs the points group admits (all when it is null) and drops the
// resolved pointers again on each way out. Returns 0 after an error has been reported.
int SOP_Capture::computeWeights(OP_Context &ctx, const GB_PointGroup *group)
{
    resolveRegions(ctx);
    const unsigned n = gdp->numPoints();
    // In this mode spline control points are treated like any others and weigh where they lie.
    if (evalInt("weightFrom", 0, 0.0f) == WEIGHT_POINTS) {
        for (unsigned i = 0; i < n; i++) {
            GEO_Point *p = gdp->point(i);
            if (group && !group->contains(p))
                continue;
            if (!weighPoint(int(i), UT_Vector3(p->getPos().x(), p->getPos().y(),
                                               p->getPos().z()))) {
                myResolved.clear();
                return 0;
            }
        }
        myResolved.clear();
        return 1;
    }
    // Control points of spline surfaces weigh at their images on the
    // surface (rows and columns from the last), every other point at its
    // own position. The visits are weighed in point order, each point's in
    // the order made, which gives the same rows as weighing them as made
    // without inserting rows at the front of the table.
    std::vector<char> onSurface(n, 0);
    // Pairs of point number and the position to weigh it at. A point used by several control
    // vertices appears once for each of them.
    std::vector<std::pair<int, UT_Vector3>> visits;
    int ok = 1;
    for (unsigned k = 0; k < gdp->numPrimitives() && ok; k++) {
        GEO_Primitive *prim = gdp->primitive(k);
        if (!(prim->getTypeId() & (GEOPRIMNURBSURF | GEOPRIMBEZSURF)))
            continue;
        auto *surf = static_cast<GEO_SplineSurface *>(prim);
        const unsigned rows = surf->getNumRows(), cols = surf->getNumCols();
        // Marks the control points whether or not they are in the group, so that the last loop
        // does not weigh them at their own positions. Group membership is tested when visits are
        // added.
        for (unsigned r = 0; r < rows; r++)
            for (unsigned c = 0; c < cols; c++) {
                const GEO_Point *pt = surf->getVertex(r, c).getPt();
                if (pt && unsigned(pt->getNum()) < n)
                    onSurface[pt->getNum()] = 1;
            }
        std::vector<float> us, vs;
        // Gives one parameter value per control column in u and per row in v; evaluating the
        // surface there yields the image of that control point.
        surf->getUGrevilles(us);
        surf->getVGrevilles(vs);
        // us is indexed by column and vs by row below, so shorter lists would be read past their
        // end.
        if (us.size() < cols || vs.size() < rows) {
            UTaddError("SOP", CAPT_SURFACE_FAILED);
            ok = 0;
            break;
        }
        // The break in the inner loop leaves only the columns; testing ok here and in the
        // primitive loop ends the rest.
        for (unsigned r = rows; r-- > 0 && ok;)
            for (unsigned c = cols; c-- > 0;) {
                const GEO_Point *pt = surf->getVertex(r, c).getPt();
                if (!pt || unsigned(pt->getNum()) >= n || (group && !group->contains(pt)))
                    continue;
                UT_Vector4 image;
                if (surf->evaluateSpline(us[c], vs[r], image) < 0) {
                    UTaddError("SOP", CAPT_SURFACE_FAILED);
                    ok = 0;
                    break;
                }
                visits.emplace_back(pt->getNum(), UT_Vector3(image.x(), image.y(), image.z()));
            }
    }
    for (unsigned i = 0; i < n && ok; i++) {
        GEO_Point *p = gdp->point(i);
        if (onSurface[i] || (group && !group->contains(p)))
            continue;
        visits.emplace_back(int(i), UT_Vector3(p->getPos().x(), p->getPos().y(), p->getPos().z()));
    }
    // Must be a stable sort: visits (5, A), (2, B), (5, C) become (2, B), (5, A), (5, C), so point
    // 5 is still weighed at A before C.
    std::stable_sort(visits.begin(), visits.end(),
                     [](const std::pair<int, UT_Vector3> &a,
                        const std::pair<int, UT_Vector3> &b) { return a.first < b.first; });
    for (size_t v = 0; v < visits.size() && ok; v++)
        ok = weighPoint(visits[v].first, visits[v].second);
    myResolved.clear();
    return ok;
}

// Gives each point the sum of its regions' colours times their weights, divided by its number of
// pairs. A point held by a red region at 1 and a blue one at 0.5 gets (0.5, 0, 0.25). A region
// whose node or geometry cannot be had ends the colouring with an error, leaving later points
// uncoloured.
void SOP_Capture::colourPoints(OP_Context &ctx)
{
    const int cd = gdp->addDiffuseAttribute(GEO_POINT_DICT);
    if (cd < 0)
        return;
    // Each region's colour, looked up once.
    // 0 unknown, 1 its colour, 2 none, 3 none and said so.
    std::vector<int> state(size_t(myCapture.numRegions()), 0);
    std::vector<UT_Vector3> colours(size_t(myCapture.numRegions()));
    for (unsigned i = 0; i < gdp->numPoints(); i++) {
        GB_AttributeData &d = gdp->point(i)->getData();
        if (!d.data())
            continue;
        float *out = d.floatAt(cd);
        const int pairs = myCapture.numWeights(int(i));
        // Points that no region holds are painted red, which makes them easy to spot.
        if (pairs <= 0) {
            out[0] = 1;
            out[1] = 0;
            out[2] = 0;
            continue;
        }
        UT_Vector3 sum(0, 0, 0);
        for (int j = 0; j < pairs; j++) {
            int r;
            float w;
            myCapture.getWeight(int(i), j, r, w);
            // A pair may name no existing region; it adds no colour but still counts in the
            // divisor.
            if (r < 0 || r >= myCapture.numRegions())
                continue;
            const GEO_CaptureRegion &region = myCapture.region(r);
            // The region's node is looked up and cooked only when the first point that uses it is
            // met; the other points reuse the stored state and colour.
            if (!state[size_t(r)]) {
                OP_Node *node = OP_Node::lookupNode(region.owner);
                if (!node) {
                    UTaddError("SOP", CAPT_REGION_GONE, region.name.c_str());
                    UTaddError("SOP", CAPT_BAD_REGION, region.name.c_str());
                    return;
                }
                GU_Detail *geo = node->getDataKind() == OP_DATA_GEOMETRY
                                     ? static_cast<SOP_Node *>(node)->getCookedGeo(ctx)
                                     : nullptr;
                if (!geo) {
                    UTaddError("SOP", CAPT_BAD_REGION, region.name.c_str());
                    return;
                }
                const int off = geo->findDiffuseAttribute(GEO_PRIMITIVE_DICT);
                // Assumes there is no colour until the tube's primitive is found with one, which
                // raises the state to 1.
                state[size_t(r)] = 2;
                if (off >= 0 && region.id >= 0 && unsigned(region.id) < geo->numPrimitives() &&
                    geo->primitive(unsigned(region.id))->getData().data()) {
                    const float *c =
                        geo->primitive(unsigned(region.id))->getData().floatAt(off);
                    colours[size_t(r)] = UT_Vector3(c[0], c[1], c[2]);
                    state[size_t(r)] = 1;
                }
            }
            if (state[size_t(r)] == 1) {
                sum += colours[size_t(r)] * w;
            } else if (state[size_t(r)] == 2) {
                // Said once per region, not once per point.
                UTaddWarning("SOP", CAPT_NO_REGION_COLOR, region.name.c_str());
                state[size_t(r)] = 3;
            }
        }
        // pairs is above zero here, because points without any were finished earlier. The weights
        // are not normalised, so weak weights give darker colours.
        sum *= 1.0f / float(pairs);
        out[0] = sum.x();
        out[1] = sum.y();
        out[2] = sum.z();
    }
}
