#include "sop/SOP_Trail.h"

#include <algorithm>
#include <cmath>

#include "ch/CH_Manager.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "op/OP_Context.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

const char *const theTrailWarning =
    "Unable to compute correct trail\n    geometry, turn off range checking";

// Bytes a copy of a point (with a vertex on it) costs, for the budget
// check before the samples are joined.
constexpr double theTrailPointBytes = 160.0;

} // namespace

PRM_Template *SOPgetTrailTemplates()
{
    static PRM_Name resultName("result", "Result Type");
    static PRM_Name resultItems[] = {
        PRM_Name("preserve", "Preserve Original"),
        PRM_Name("mesh", "Connect as Mesh"),
        PRM_Name("poly", "Connect as Polygons"),
        PRM_Name("velocity", "Compute velocity"), PRM_Name()};
    static PRM_ChoiceList resultMenu(PRM_CHOICELIST_SINGLE, resultItems);
    static PRM_Name lengthName("length", "Trail Length");
    static PRM_Name incName("inc", "Trail Increment");
    static PRM_Name cacheName("cache", "Cache Size");
    static PRM_Name clearName("clear", "Reset Cache");
    static PRM_Name evalframeName("evalframe", "Evaluate Within Frame Range");
    static PRM_Name closeName("close", "Close rows");
    static PRM_Name velscaleName("velscale", "Velocity Scale");
    static PRM_Range cacheRange(PRM_RANGE_HARD, 1, PRM_RANGE_UI,
                                float(SOP_Trail::theMaxCache));
    static PRM_Range velRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &resultName, PRMzeroDefaults, &resultMenu),
        PRM_Template(PRM_WORD_INT, 1, &lengthName, PRMtwoDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &incName, PRMoneDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_INT, 1, &cacheName, PRMtwoDefaults, nullptr, &cacheRange),
        PRM_Template(PRM_WORD_BUTTON, 1, &clearName, PRMzeroDefaults, nullptr, nullptr,
                     &SOP_Trail::clearCallback),
        PRM_Template(PRM_WORD_TOGGLE, 1, &evalframeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults,
                     &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &closeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &velscaleName, PRMoneDefaults, nullptr,
                     &velRange),
        PRM_Template()};
    return t;
}

SOP_Trail::SOP_Trail(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    myFlags.timeDependent = 1;
}

SOP_Trail::~SOP_Trail() = default;

int SOP_Trail::clearCallback(void *node, int, float)
{
    auto *self = dynamic_cast<SOP_Trail *>(static_cast<OP_Node *>(node));
    if (!self)
        return 1;
    self->clearCache(0);
    self->opChanged(OP_PARM_CHANGED, 0);
    return 1;
}

void SOP_Trail::clearCache(int)
{
    // The output may be one of the samples: it is let go of (and the
    // node's cache of it forgotten) before the samples are deleted.
    if (isBorrowed()) {
        getMainCache().clear();
        newOutputDetail();
    }
    myCache.clear();
}

void SOP_Trail::ownEmptyOutput()
{
    if (isBorrowed())
        newOutputDetail();
    gdp->clear();
}

void SOP_Trail::addSample(const GU_Detail *source, float time)
{
    while (!myCache.empty() && int(myCache.size()) >= myCacheLimit) {
        // The earliest sample before the new time (the first one when none
        // is earlier).
        size_t victim = 0;
        float bound = time;
        for (size_t i = myCache.size(); i-- > 0;)
            if (myCache[i]->time < bound) {
                bound = myCache[i]->time;
                victim = i;
            }
        if (myCache[victim]->detail.get() == gdp) {
            getMainCache().clear();
            newOutputDetail();
        }
        myCache.erase(myCache.begin() + long(victim));
    }
    auto sample = std::make_unique<SOP_TrailSample>();
    sample->time = time;
    if (source) {
        sample->detail = std::make_unique<GU_Detail>();
        if (myResult == SOP_TRAIL_PRESERVE)
            sample->detail->merge(*source);
        else
            sample->detail->mergePoints(*source, nullptr, 0);
    }
    myCache.push_back(std::move(sample));
}

GU_Detail *SOP_Trail::findSample(float t) const
{
    for (size_t i = myCache.size(); i-- > 0;) {
        const SOP_TrailSample &s = *myCache[i];
        if (s.detail && s.time >= t - 0.001f && s.time <= t + 0.001f)
            return s.detail.get();
    }
    return nullptr;
}

bool SOP_Trail::relockInput(float t)
{
    if (myInputLocked)
        unlockInput(0);
    // The input cooks for t even when this frame's cooks made it already
    // (at the cook time, before it was sampled at earlier times).
    if (OP_Node *in = getInput(0))
        in->flags().forceCook = 1;
    OP_Context at = cookRequestAt(t);
    myInputLocked = lockInput(0, at) != 0;
    myInputTime = t;
    return myInputLocked;
}

GU_Detail *SOP_Trail::sampleAt(float t, int clampToRange, UT_Interrupt *interrupt)
{
    if (clampToRange) {
        if (CH_Manager *ch = channelManager())
            t = std::min(std::max(t, ch->getGlobalStart()), ch->getGlobalEnd());
    }
    if (GU_Detail *d = findSample(t))
        return d;
    if (interrupt && interrupt->opInterrupt()) {
        myFailed = 1;
        return nullptr;
    }
    mySampleCooks++;
    if (!relockInput(t)) {
        myFailed = 1;
        return nullptr;
    }
    OP_Context at = cookRequestAt(t);
    const GU_Detail *geo = inputGeo(0, at);
    if (!geo) {
        myFailed = 1;
        return nullptr;
    }
    const double bytes =
        double(geo->numPoints()) * theTrailPointBytes * 2.0 +
        (myResult == SOP_TRAIL_PRESERVE ? double(geo->getMemoryUsage()) : 0.0);
    if (!UT_MemoryBudget::allows(bytes)) {
        UTaddError("SOP", SOP_ERR_TEXT,
                   ("The trail cannot keep a sample: " +
                    UT_MemoryBudget::refusal(bytes))
                       .c_str());
        myFailed = 1;
        return nullptr;
    }
    addSample(geo, t);
    return findSample(t);
}

int SOP_Trail::cookGeometry(OP_Context &ctx)
{
    const float t0 = ctx.time;
    // On failure the inputs are left unlocked.
    myInputLocked =
        lockInputs(ctx) < UT_SEVERITY_ERROR && getInput(0) != nullptr;
    myInputTime = t0;
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
        if (myInputLocked)
            unlockInputs();
        return getErrorManager().getSeverity();
    }

    const int length = evalInt("length", 0, t0);
    const float inc = evalFloat("inc", 0, t0);
    const int cache = evalInt("cache", 0, t0);
    const int evalframe = evalInt("evalframe", 0, 0.0f);
    const int result = evalInt("result", 0, 0.0f);
    CH_Manager *ch = channelManager();
    const float fps =
        ch && ch->getSamplesPerSec() > 0 ? ch->getSamplesPerSec() : 30.0f;
    const float step = inc / fps;
    // The cache holds 1 to 20 samples, whatever a synth asks for: it only
    // spares recooking the input (an evicted sample is cooked again when
    // asked for), and each sample holds a detail of its own.
    myCacheLimit = std::min(std::max(cache, 1), theMaxCache);
    if (result != myResult) {
        myResult = result;
        clearCache(0);
    }
    myFailed = 0;
    stealGlobalErrors();
    myFlags.timeDependent = 1;

    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // A long trail over samples that all come from the cache (an
        // increment of 0, or times clamped into the playback range) cooks
        // nothing: each step polls the cook's interrupt so that the frame's
        // budget ends it.
        bool stopped = false;
        auto sample = [&](int k) -> GU_Detail * {
            if (ctx.interrupt && ctx.interrupt->opInterrupt()) {
                stopped = true;
                myFailed = 1;
                return nullptr;
            }
            return sampleAt(t0 - float(k) * step, evalframe, ctx.interrupt);
        };
        // Joining the samples costs about length copies of the input's
        // points: refused before anything is built when that would pass
        // the budget.
        const GU_Detail *now = inputGeo(0, ctx);
        const double joined = double(std::max(length, 0)) *
                              double(now ? now->numPoints() : 0) *
                              theTrailPointBytes;
        if (result != SOP_TRAIL_VELOCITY && !UT_MemoryBudget::allows(joined)) {
            ownEmptyOutput();
            UTaddError("SOP", SOP_ERR_TEXT,
                       ("The trail is too long: " +
                        UT_MemoryBudget::refusal(joined))
                           .c_str());
        } else if (result == SOP_TRAIL_PRESERVE && length == 1) {
            // The sample at the cook time (clamped into the playback range
            // like every other sample) is shown as it is, without a copy;
            // the node lets go of it before the sample is deleted.
            if (GU_Detail *shown = sample(0))
                borrowDetailFrom(nullptr, shown);
            else
                ownEmptyOutput();
        } else if (result == SOP_TRAIL_PRESERVE) {
            ownEmptyOutput();
            for (int k = 0; k < length; k++) {
                const GU_Detail *s = sample(k);
                if (!s)
                    break;
                gdp->merge(*s);
            }
        } else if (result == SOP_TRAIL_MESH) {
            ownEmptyOutput();
            const GU_Detail *s = sample(0);
            const int n = s ? int(s->numPoints()) : 0;
            if (s)
                gdp->merge(*s);
            // No sample at the cook time ends the trail. Without points at
            // the cook time the mesh would have no columns, so none is made,
            // but the earlier samples still bring their points.
            GU_PrimMesh *mesh =
                s && length >= 1 && n >= 1
                    ? GU_PrimMesh::build(gdp, length, n,
                                         evalInt("surftype", 0, 0.0f),
                                         evalInt("close", 0, 0.0f), 0, 0, ctx.interrupt)
                    : nullptr;
            if (mesh || (s && n == 0)) {
                bool failed = false;
                auto fillRow = [&](int row, int first, int count) {
                    for (int c = 0; mesh && c < n; c++)
                        mesh->getVertex(unsigned(row), unsigned(c))
                            .setPt(gdp->point(unsigned(first + c % count)));
                };
                fillRow(length - 1, 0, n);
                for (int row = length - 2, k = 1; row >= 0; row--, k++) {
                    const GU_Detail *e = sample(k);
                    if (stopped) {
                        // The rows not reached take the points from index 0,
                        // as for a missing sample: no vertex is left on no
                        // point.
                        for (; row >= 0; row--)
                            fillRow(row, 0, n);
                        break;
                    }
                    const int first = int(gdp->numPoints());
                    if (e)
                        gdp->mergePoints(*e, nullptr, 0);
                    const int added = int(gdp->numPoints()) - first;
                    if (e && (added > 0 || n == 0)) {
                        fillRow(row, first, added);
                    } else {
                        // Missing, or no points to wrap the row's vertices
                        // over.
                        failed = true;
                        fillRow(row, 0, n);
                    }
                }
                if (failed)
                    UTaddWarning("SOP", SOP_ERR_TEXT, theTrailWarning);
            }
        } else if (result == SOP_TRAIL_POLY) {
            ownEmptyOutput();
            const int open = evalInt("close", 0, 0.0f) ? 0 : 1;
            bool failed = false;
            for (int k = 0; k < length; k++) {
                const GU_Detail *e = sample(k);
                if (stopped)
                    break;
                if (!e) {
                    failed = true;
                    continue;
                }
                const unsigned first = gdp->numPoints();
                gdp->mergePoints(*e, nullptr, 0);
                const unsigned added = gdp->numPoints() - first;
                while (gdp->numPrimitives() < added)
                    GU_PrimPoly::build(gdp, 0, open, 0);
                for (unsigned j = 0; j < added; j++)
                    static_cast<GEO_Face *>(gdp->primitive(j))
                        ->insertVertex(gdp->point(first + j), 0);
            }
            if (failed)
                UTaddWarning("SOP", SOP_ERR_TEXT, theTrailWarning);
        } else if (result == SOP_TRAIL_VELOCITY) {
            if (isBorrowed())
                newOutputDetail();
            duplicateInput(0, ctx);
            const GU_Detail *earlier = sample(1);
            if (earlier) {
                // Coinciding samples (an increment of 0) move nothing.
                const float k =
                    step > 0.0f ? evalFloat("velscale", 0, t0) / step : 0.0f;
                const int v = gdp->addVelocityAttribute(GEO_POINT_DICT);
                const unsigned m = earlier->numPoints();
                for (unsigned i = 0; v >= 0 && i < gdp->numPoints(); i++) {
                    GB_AttributeData &data = gdp->point(i)->getData();
                    float *f = data.data() ? data.floatAt(v) : nullptr;
                    if (!f)
                        continue;
                    if (m == 0) {
                        f[0] = f[1] = f[2] = 0.0f;
                        continue;
                    }
                    const UT_Vector4 &p = gdp->point(i)->getPos();
                    const UT_Vector4 &q = earlier->point(i % m)->getPos();
                    f[0] = (p.x() - q.x()) * k;
                    f[1] = (p.y() - q.y()) * k;
                    f[2] = (p.z() - q.z()) * k;
                }
            }
        }
    }

    // The input's geometry belongs to the cook time again, for every other
    // reader of the input.
    if (myInputLocked && myInputTime != t0)
        relockInput(t0);
    if (myInputLocked)
        unlockInput(0);
    myInputLocked = false;
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
