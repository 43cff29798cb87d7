#include "sop/SOP_LOD.h"

#include <cmath>
#include <string>

#include "gu/GU_Detail.h"
#include "gu/poly/GU_LODMeshCache.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The slots of the values a build was made with.
enum SOP_LODLast {
    SOP_LOD_STEP = 0,
    SOP_LOD_DISTANCE,
    SOP_LOD_MINIMUM,
    SOP_LOD_BORDER,
    SOP_LOD_LENGTH,
    SOP_LOD_POLYSONLY,
    SOP_LOD_TRIANGULATE,
    SOP_LOD_STRIPS,
    SOP_LOD_SLOTS
};

// The hard ends of every number: a value outside them (or not a number)
// is taken as the nearest end.
float hardClamp(float v, float lo, float hi)
{
    if (std::isnan(v) || v < lo)
        return lo;
    return v > hi ? hi : v;
}

} // namespace

PRM_Template *SOPgetLODTemplates()
{
    static PRM_Name stepName("steppercent", "Step %");
    static PRM_Name distName("distance", "Dist. Threshhold");
    static PRM_Name minName("minpercent", "Minimum %");
    static PRM_Name borderName("borderweight", "Stiffen Border");
    static PRM_Name lengthName("lengthweight", "Equalize Edges");
    static PRM_Name triName("triangulate", "Pre-Triangulate");
    static PRM_Name stripName("tstrips", "Optimize Rendering");
    static PRM_Name polysName("polysonly", "Only Affect Polygons");
    static PRM_Default fifty(50);
    static PRM_Range percentRange(PRM_RANGE_HARD, 0, PRM_RANGE_HARD, 100);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_FLOAT, 1, &stepName, &fifty, nullptr, &percentRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &distName, PRMthreeDefaults, nullptr, &percentRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &minName, PRMoneDefaults, nullptr, &percentRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &borderName, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &lengthName, PRMpointOneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, &triName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &stripName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &polysName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_LOD::SOP_LOD(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
}

SOP_LOD::~SOP_LOD() {}

void SOP_LOD::inputChanged(int index)
{
    // A new connection forces a build at the next cook. The base is not
    // told: its only work is for operators that keep the copy of a
    // duplicate source, and this one copies input 0 afresh every cook.
    if (index == 0 || index == 1)
        myRebuildInput[index] = 1;
}

int SOP_LOD::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    // The cache the output detail holds comes back to the node for the
    // cook; it goes back on the output only when the cook gets that far.
    if (gdp && dynamic_cast<GU_LODMeshCache *>(gdp->lodCache())) {
        std::unique_ptr<GU_LODCache> held = gdp->releaseLodCache();
        myCache.reset(static_cast<GU_LODMeshCache *>(held.release()));
    }
    const int inputs = nConnectedInputs();
    const int locked0 = lockInput(0, ctx);
    duplicateInput(0, ctx, nullptr, 1);
    stealGlobalErrors();
    // A failed input leaves the output cleared and the cook goes on: the
    // cache then covers the empty output. Only a fatal error stops here.
    if (getErrorManager().getSeverity() >= UT_SEVERITY_FATAL) {
        if (locked0)
            unlockInput(0);
        return getErrorManager().getSeverity();
    }

    float now[SOP_LOD_SLOTS];
    now[SOP_LOD_STEP] = hardClamp(evalFloat("steppercent", 0, t), 0, 100);
    now[SOP_LOD_DISTANCE] = hardClamp(evalFloat("distance", 0, t), 0, 100);
    now[SOP_LOD_MINIMUM] = hardClamp(evalFloat("minpercent", 0, t), 0, 100);
    now[SOP_LOD_BORDER] = hardClamp(evalFloat("borderweight", 0, t), 0, 1);
    now[SOP_LOD_LENGTH] = hardClamp(evalFloat("lengthweight", 0, t), 0, 1);
    now[SOP_LOD_POLYSONLY] = float(evalInt("polysonly", 0, 0.0f) != 0);
    now[SOP_LOD_TRIANGULATE] = float(evalInt("triangulate", 0, 0.0f) != 0);
    now[SOP_LOD_STRIPS] = float(evalInt("tstrips", 0, 0.0f) != 0);

    bool rebuild = false;
    for (int i = 0; i < SOP_LOD_SLOTS; i++)
        if (i != SOP_LOD_DISTANCE && now[i] != myLast[i])
            rebuild = true;
    bool changed = rebuild || now[SOP_LOD_DISTANCE] != myLast[SOP_LOD_DISTANCE];
    if (!myCache) {
        myCache = std::make_unique<GU_LODMeshCache>();
        rebuild = changed = true;
    }

    // The detail to reduce: a copy of input 1, or the output itself.
    GU_Detail *reference = nullptr;
    std::unique_ptr<GU_Detail> temporary;
    if (inputs >= 2) {
        const int locked1 = lockInput(1, ctx);
        OP_Node *in = getInput(1);
        if (in && (myRebuildInput[1] || in->getCookCount() != myBuiltFromCookCount || rebuild)) {
            myRebuildInput[1] = 0;
            myBuiltFromCookCount = in->getCookCount();
            temporary = std::make_unique<GU_Detail>();
            duplicateInput(1, ctx, temporary.get(), 1);
            reference = temporary.get();
            rebuild = changed = true;
        } else {
            rebuild = false;
        }
        if (locked1)
            unlockInput(1);
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_FATAL) {
            if (locked0)
                unlockInput(0);
            return getErrorManager().getSeverity();
        }
    } else {
        OP_Node *in = getInput(0);
        const int count = in ? in->getCookCount() : -1;
        if (myRebuildInput[0] || count != myBuiltFromCookCount || rebuild) {
            myRebuildInput[0] = 0;
            myBuiltFromCookCount = count;
            reference = gdp;
            rebuild = changed = true;
        }
    }
    if (now[SOP_LOD_TRIANGULATE]) {
        if (inputs >= 2) {
            if (temporary)
                temporary->convex(3, nullptr, ctx.interrupt, mySplitter);
        } else {
            gdp->convex(3, nullptr, ctx.interrupt, mySplitter);
        }
    }
    for (int i = 0; i < SOP_LOD_SLOTS; i++)
        myLast[i] = now[i];

    if (rebuild && reference) {
        UT_Interrupt *boss = ctx.interrupt;
        if (!boss || boss->opStart("Building LOD cache")) {
            GU_LODParms parms;
            parms.gdp = reference;
            parms.interrupt = ctx.interrupt;
            parms.stepPercent = now[SOP_LOD_STEP];
            parms.distance = now[SOP_LOD_DISTANCE];
            parms.minPercent = now[SOP_LOD_MINIMUM];
            parms.borderWeight = now[SOP_LOD_BORDER];
            parms.lengthWeight = now[SOP_LOD_LENGTH];
            parms.noPadding = int(now[SOP_LOD_POLYSONLY]);
            myCache->markDirty();
            myBuildCount++;
            if (myCache->build(parms) == GU_LOD_OVER_BUDGET) {
                const double bytes = GU_LODMeshCache::buildBytes(reference->numPoints(),
                                                                 reference->numPrimitives());
                const std::string text = "Level of detail cache of " +
                                         std::to_string(reference->numPrimitives()) +
                                         " polygons: " + UT_MemoryBudget::refusal(bytes);
                UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
                // Nothing is kept of a build that was refused; the next
                // cook tries again.
                myLast[SOP_LOD_STEP] = -1;
            } else if (now[SOP_LOD_STRIPS]) {
                myCache->buildStrips();
            }
            myCache->releaseDetail();
        } else {
            // Interrupted before the build began: the next cook builds.
            myLast[SOP_LOD_STEP] = -1;
        }
        if (boss)
            boss->opEnd();
    }
    // The cache read its detail only while it built.
    temporary.reset();
    myCache->setSquaredDistance(now[SOP_LOD_DISTANCE] * now[SOP_LOD_DISTANCE]);
    gdp->setLodCache(std::move(myCache));
    if (changed)
        gdp->markCachesDirty(1);
    if (locked0)
        unlockInput(0);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
