/*
 * Cooks one of two cage deformations, chosen by the folder page. The divisions page hands the
 * copied source and both cages to the detail's own lattice routine. The points page copies the
 * source afresh, subtracts the rest cage from the deformed cage and adds to each source point a
 * weighted sum of those differences. Its weights come from a tree search over the rest cage and
 * last until input 0, input 1, the radius or the kernel name changes, so the cache test has to run
 * before the weights are read. Once the inputs are locked, every way out unlocks them and takes
 * over the global errors.
 */
#include "sop/SOP_Lattice.h"

#include "geo/GB_Group.h"
#include "geo/GEO_MetaKernel.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "math/UT_PointTree.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_MetaBall.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"
#include "util/UT_ValArray.h"

namespace {

// The folder switcher as the template stores it: an ordinal switcher with
// the carried flag 0x20000000.
const unsigned theLatticeSwitcherType = 0x20000401u;
static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) ==
                  theLatticeSwitcherType,
              "the lattice folder's stored type");

// The folder pages, as the switcher's value names them.
enum LatticeMethod { LATTICE_DIVISIONS = 0, LATTICE_POINTS = 1 };
static_assert(LATTICE_DIVISIONS == 0 && LATTICE_POINTS == 1,
              "the page index selects the method");

// "SOP" error of cages whose point counts differ.
const int theSopErrUnmatched = 25;

// The points per leaf of the rest cage's tree.
const int theTreeLeafSize = 5;

// A radius of 0 still finds the cage points that coincide with a point.
const float theCoincident = 1e-18f;

// Drops w, because the tree searches in three dimensions; buildWeights still counts a difference
// in w in the distance it gives the kernel.
UT_Vector3 xyz(const UT_Vector4 &p)
{
    return UT_Vector3(p.x(), p.y(), p.z());
}

} // namespace

PRM_Template *SOPgetLatticeTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("kernel", "Kernel Function"),
        PRM_Name("radius", "Radius"),
    };
    // Each number is the count of parameters on that page, in template order: one for Lattice
    // (divs), two for Points (kernel and radius). A parameter added to a page needs its count
    // raised too.
    static PRM_Default pages[] = {PRM_Default(1, "Lattice"),
                                  PRM_Default(2, "Points")};
    static PRM_Default wyvill(0, "wyvill"), empty(0, "");
    // The templates are given the addresses of the names and defaults above, so those are static
    // and outlive the call.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPpointGroupMenu()),
        PRM_Template(theLatticeSwitcherType, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_XYZ_INT, 3, &PRMdivsName, PRMthreeDefaults, nullptr, &PRMrange8),
        PRM_Template(PRM_WORD_STRING, 1, &names[0], &wyvill, &SOPmetaKernelMenu()),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[1], PRMoneDefaults, nullptr, &PRMrange11),
        PRM_Template()};
    return t;
}

SOP_Lattice::SOP_Lattice(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
}

SOP_Lattice::~SOP_Lattice() {}

// The lists hold indices into the rest cage that the tree was built from, so both go together.
// Clearing myHasWeights is what makes the next cookPoints build again.
void SOP_Lattice::dropCache()
{
    myTree.reset();
    myWeightStart.clear();
    myWeights.clear();
    myHasWeights = false;
    myHeld.set(0);
}

int SOP_Lattice::cookGeometry(OP_Context &ctx)
{
    if (evalInt("stdswitcher", 0, 0.0f) == LATTICE_DIVISIONS)
        return cookLattice(ctx);
    return cookPoints(ctx);
}

// A bad group pattern only skips the deformation: the copy of input 0 stays as the output, and the
// inputs are still unlocked.
int SOP_Lattice::cookLattice(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        myKept.drop();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    // The deformation writes every point from input 0, so a copy skipped
    // because input 0 did not cook again is not deformed twice; an input 0
    // that cooked again with its structure kept gives only its values.
    SourceCopy how = SOURCE_WHOLE;
    duplicateKeptSource(0, ctx, myKept, how);
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    const GB_PointGroup *group = nullptr;
    bool valid = true;
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePointGroups(pattern.buffer());
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            valid = false;
        }
    }
    const GU_Detail *source = inputGeo(0, ctx);
    const GU_Detail *rest = inputGeo(1, ctx);
    const GU_Detail *deformed = inputGeo(2, ctx);
    if (valid && source && rest && deformed) {
        const int l = evalInt("divs", 0, t);
        const int m = evalInt("divs", 1, t);
        const int n = evalInt("divs", 2, t);
        gdp->latticeDeform(source, rest, deformed, l, m, n, group, ctx.interrupt);
        gdp->markCachesDirty(3);
    }
    unlockInputs();
    stealGlobalErrors();
    // The drawing's normals follow the moved points.
    endKeptCook(ctx, myKept, how);
    return getErrorManager().getSeverity();
}

// Reads the positions in gdp, so it must run after input 0 is copied and before a point is moved.
// It covers every point, whatever the group, so a new group pattern needs no new weights.
bool SOP_Lattice::buildWeights(const GU_Detail &rest, float radius,
                               float (*kernel)(float), UT_Interrupt *interrupt)
{
    const unsigned count = gdp->numPoints();
    // Scales squared distance so that the kernel gets 1 at the radius: with radius 2, a is 0.25
    // and a cage point at distance 1 gives 0.25. For radius 0 a stays 0, so the coincident points
    // found each get the kernel's value at 0.
    const float a = radius == 0.0f ? 0.0f : 1.0f / (radius * radius);
    const float search = radius == 0.0f ? theCoincident : radius;
    const double startBytes = double(count + 1) * sizeof(uint32_t);
    if (!UT_MemoryBudget::allows(startBytes)) {
        UTaddError("SOP", SOP_ERR_TEXT, UT_MemoryBudget::refusal(startBytes).c_str());
        return false;
    }
    myWeightStart.assign(size_t(count) + 1, 0);
    myHeld.set(int64_t(startBytes));
    myWeightBuilds++;
    UT_PtrArray found;
    for (unsigned p = 0; p < count; p++) {
        if ((p & 255) == 0 && interrupt && interrupt->opInterrupt())
            return false;
        const UT_Vector4 &pos = gdp->point(p)->getPos();
        found.clear();
        const int hits = myTree->findAll(xyz(pos), search, found);
        // Each list is bounded by the cage's point count; all of them
        // together by the memory budget, asked before they grow.
        const double bytes =
            startBytes + double(myWeights.size() + size_t(hits)) *
                             sizeof(std::pair<int, float>);
        // Asks only for the bytes beyond those already counted in myHeld, since bytes is the total
        // for all lists so far.
        if (!UT_MemoryBudget::allows(bytes - double(myHeld.get()))) {
            UTaddError("SOP", SOP_ERR_TEXT,
                       ("Lattice point weights: " + UT_MemoryBudget::refusal(bytes))
                           .c_str());
            return false;
        }
        const size_t first = myWeights.size();
        float sum = 0.0f;
        for (int i = 0; i < hits; i++) {
            // The tree's items are rest point indices stored as pointers, so index 0 comes back as
            // a null pointer and is still a valid hit.
            const int k = int(reinterpret_cast<intptr_t>(found(unsigned(i))));
            const UT_Vector4 &r = rest.point(unsigned(k))->getPos();
            const float dx = pos.x() - r.x(), dy = pos.y() - r.y(),
                        dz = pos.z() - r.z(), dw = pos.w() - r.w();
            // The weights are divided by their sum below, so raw weights 0.6 and 0.2 become 0.75
            // and 0.25, and a point near many cage points moves no further than their
            // displacements do.
            const float w = kernel(a * (dx * dx + dy * dy + dz * dz + dw * dw));
            myWeights.emplace_back(k, w);
            sum += w;
        }
        // Weights that sum to 0 stay as they are.
        if (sum != 0.0f)
            for (size_t i = first; i < myWeights.size(); i++)
                myWeights[i].second /= sum;
        // The end of this list is the start of the next. If point 0 has three hits and point 1
        // none, the starts run 0, 3, 3.
        myWeightStart[p + 1] = uint32_t(myWeights.size());
        myHeld.set(int64_t(bytes));
    }
    myHasWeights = true;
    return true;
}

// Starts from a fresh copy of input 0 each time, because the displacements are added to the
// positions found in gdp and would otherwise pile up from cook to cook.
int SOP_Lattice::cookPoints(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx, gdp, 1);
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    const GB_PointGroup *group = nullptr;
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePointGroups(pattern.buffer());
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            unlockInputs();
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
    }
    const GU_Detail *rest = inputGeo(1, ctx);
    const GU_Detail *deformed = inputGeo(2, ctx);
    if (!rest || !deformed) {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const unsigned n = rest->numPoints();
    // Rest and deformed points are paired by index, so cages of different sizes have no
    // displacements to give.
    if (deformed->numPoints() != n) {
        UTaddError("SOP", theSopErrUnmatched);
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    UT_String kernelName;
    evalString(kernelName, "kernel", 0, t);
    const std::string name = kernelName.buffer() ? kernelName.buffer() : "";
    const float radius = evalFloat("radius", 0, t);
    // The first cook differs from the stored -1 and "invalid" settings unless the parameters hold
    // just those values.
    const bool settingsChanged = radius != myRadius || name != myKernelName;
    if (settingsChanged) {
        myRadius = radius;
        myKernelName = name;
    }
    const GEO_MetaKernel *kernel =
        GEO_MetaKernelList::getList()->findKernel(name.c_str());

    // Only the source and the rest cage are compared, as the weights depend on nothing from input
    // 2. A missing input counts as -1.
    int cooks[2];
    for (int i = 0; i < 2; i++) {
        const OP_Node *in = getInput(i);
        cooks[i] = in ? in->getCookCount() : -1;
    }
    if (cooks[0] != myInputCooks[0] || cooks[1] != myInputCooks[1]) {
        myInputCooks[0] = cooks[0];
        myInputCooks[1] = cooks[1];
        dropCache();
    } else if (settingsChanged) {
        dropCache();
    }

    // Worked out anew in every cook, which is how a moved deformed cage takes effect while the
    // weights are kept.
    myDisplacements.resize(n);
    for (unsigned i = 0; i < n; i++) {
        const UT_Vector4 &d = deformed->point(i)->getPos();
        const UT_Vector4 &r = rest->point(i)->getPos();
        myDisplacements[i] = UT_Vector4(d.x() - r.x(), d.y() - r.y(),
                                        d.z() - r.z(), d.w() - r.w());
    }

    bool ready = myHasWeights;
    // An unknown kernel name leaves ready false, and the output is then the plain copy of input 0.
    if (!ready && n > 0 && kernel) {
        if (!myTree) {
            const double treeBytes = double(n) * 32.0;
            if (!UT_MemoryBudget::allows(treeBytes)) {
                UTaddError("SOP", SOP_ERR_TEXT,
                           UT_MemoryBudget::refusal(treeBytes).c_str());
            } else {
                UT_PtrArray items;
                UT_ValArray<UT_Vector3> points;
                for (unsigned i = 0; i < n; i++) {
                    items.append(reinterpret_cast<void *>(intptr_t(i)));
                    points.append(xyz(rest->point(i)->getPos()));
                }
                myTree = std::make_unique<UT_PointTree>();
                myTree->build(items, points, theTreeLeafSize);
            }
        }
        // The build can stop half way, on the budget or an interrupt. The partial lists are then
        // dropped, so that the next cook starts over instead of reading them.
        if (myTree) {
            ready = buildWeights(*rest, radius, kernel->value, ctx.interrupt);
            if (!ready)
                dropCache();
        }
    } else if (!ready && n == 0) {
        // No cage points: every point keeps its place.
        myWeightStart.assign(size_t(gdp->numPoints()) + 1, 0);
        myHasWeights = ready = true;
    }

    // The lists must have one start per point plus the closing one; with another point count they
    // would be read out of step, so no point is moved.
    if (ready && myWeightStart.size() == size_t(gdp->numPoints()) + 1) {
        for (unsigned p = 0; p < gdp->numPoints(); p++) {
            GEO_Point *pt = gdp->point(p);
            if (group && !group->contains(pt))
                continue;
            // Weights that are all 0, or an empty list, leave the point where it was.
            UT_Vector4 pos = pt->getPos();
            for (uint32_t i = myWeightStart[p]; i < myWeightStart[p + 1]; i++) {
                const std::pair<int, float> &w = myWeights[i];
                const UT_Vector4 &d = myDisplacements[size_t(w.first)];
                pos = UT_Vector4(pos.x() + w.second * d.x(),
                                 pos.y() + w.second * d.y(),
                                 pos.z() + w.second * d.z(),
                                 pos.w() + w.second * d.w());
            }
            pt->setPos(pos);
        }
    }
    gdp->markCachesDirty(3);
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
