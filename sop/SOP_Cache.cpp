/*
 * Keeps one copy of the input's geometry per index value and outputs either an entry itself or a
 * detail built from entries. cookGeometry empties the cache when the range changes, turns the
 * index into a position, and calls showEntry or blendEntries, which both have loadPass cook the
 * entries they lack through cookWithStamp. The output may be borrowed, that is, gdp may point
 * straight at an entry. Code that frees entries or writes to gdp must therefore first clear the
 * main cache and take a new output detail.
 */
#include "sop/SOP_Cache.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ch/CH_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// Each value is the parameter's position in the template list and is what evalInt and evalFloat
// are called with, so the order here, in names and in the templates must stay the same.
enum {
    CACHE_RANGE = 0,
    CACHE_INDEX = 1,
    CACHE_PARAM = 2,
    CACHE_INDEXTIME = 3,
    CACHE_LOADMETHOD = 4,
    CACHE_RELOAD = 5,
    CACHE_CLEAR = 6,
    CACHE_POINTSONLY = 7,
    CACHE_BLENDPOS = 8
};

// The Load menu.
enum { CACHE_LOAD_NEEDED = 0, CACHE_LOAD_NEXTCOOK = 1 };

// Number of the "SOP" message for a stamp variable held by another node; its argument is that
// node's path, a space and the variable's name.
const int theCacheStampConflict = 59;

} // namespace

PRM_Template *SOPgetCacheTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("range", "Start/End/Inc"),
        PRM_Name("index", "Index", 1),
        PRM_Name("param", "Index Param Name"),
        PRM_Name("indextime", "Set Frame to Index When Caching"),
        PRM_Name("loadmethod", "Load"),
        PRM_Name("reload", "Reload All Cache"),
        PRM_Name("clear", "Clear Cache"),
        PRM_Name("cachepoints", "Cache Points Only"),
        PRM_Name("blendpos", "Blend Position"),
    };
    static PRM_Name loadItems[] = {PRM_Name("needed", "As Needed"),
                                   PRM_Name("nextcook", "All on Next Cook"),
                                   PRM_Name()};
    static PRM_ChoiceList loadMenu(PRM_CHOICELIST_SINGLE, loadItems);
    static PRM_Default range[] = {PRM_Default(1), PRM_Default(300),
                                  PRM_Default(10)};
    // The index defaults to the expression $F, so the output follows the current frame unless it
    // is changed.
    static PRM_Default frame(0, "$F"), stamp(0, "i");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_INT, 3, &names[0], range, nullptr,
                     &PRMrange13),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[1], &frame, nullptr,
                     &PRMrange13),
        PRM_Template(PRM_WORD_STRING, 1, &names[2], &stamp),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[3], PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[4], PRMzeroDefaults, &loadMenu),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[5], PRMzeroDefaults, nullptr, nullptr,
                     &SOP_Cache::reloadCallback),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[6], PRMzeroDefaults, nullptr, nullptr,
                     &SOP_Cache::clearCallback),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Cache::~SOP_Cache()
{
    // The output may be one of the entries: it is given up first.
    getMainCache().clear();
    if (isBorrowed())
        newOutputDetail();
    myEntries.clear();
}

// Gives null for an index below zero or past the slots as well as for an empty slot, so callers
// may ask for a neighbour without checking it first.
const GU_Detail *SOP_Cache::getEntry(int i) const
{
    return i >= 0 && size_t(i) < myEntries.size() ? myEntries[size_t(i)].get()
                                                  : nullptr;
}

long long SOP_Cache::getEntryBytes() const
{
    long long bytes = 0;
    for (const auto &e : myEntries)
        if (e)
            bytes += e->getMemoryUsage();
    return bytes;
}

// Forces the step to at least 1 and then gives it the direction of the range. Start 10, end 1,
// step 3 becomes -3 and stands for the values 10, 7, 4, 1. The step is never zero, which
// entryCount relies on when it divides.
SOP_Cache::Range SOP_Cache::evalRange(float t)
{
    Range r;
    r.start = evalInt(CACHE_RANGE, 0, t);
    r.end = evalInt(CACHE_RANGE, 1, t);
    r.step = evalInt(CACHE_RANGE, 2, t);
    if (r.step < 1)
        r.step = 1;
    if (r.end < r.start)
        r.step = -r.step;
    return r;
}

int SOP_Cache::entryCount(const Range &r, int report)
{
    // Both ends count when the step lands on them: 1 to 300 by 10 gives 299 / 10 + 1 = 30 entries,
    // the last for 291. The subtraction is done in long long since two int ends can lie further
    // apart than an int holds.
    const long long n = ((long long)r.end - r.start) / r.step + 1;
    if (n > SOP_CACHE_MAX_ENTRIES) {
        if (report) {
            const std::string text =
                "The cache range asks for " + std::to_string(n) +
                " entries; at most " +
                std::to_string(int(SOP_CACHE_MAX_ENTRIES)) + " are kept.";
            UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
        }
        return 0;
    }
    return int(n);
}

// Frees every entry after giving up a borrowed output, and resets the last position so that an
// entry position shown before is loaded again rather than taken as unchanged.
void SOP_Cache::emptyCache()
{
    getMainCache().clear();
    if (isBorrowed())
        newOutputDetail();
    myEntries.clear();
    myLastPos = -1.0f;
}

// Takes ownership of entry, which may be null to mark a failed cook. The index must not be
// negative. Slots skipped on the way to i are created empty.
void SOP_Cache::storeEntry(int i, std::unique_ptr<GU_Detail> entry)
{
    if (size_t(i) >= myEntries.size()) {
        // The slots grow 64 at a time.
        const size_t want = size_t(i) + 1;
        // Rounds the capacity up to a multiple of 64: index 70 needs 71 slots and reserves 128.
        if (myEntries.capacity() < want)
            myEntries.reserve((want + 63) / 64 * 64);
        myEntries.resize(want);
    }
    // The output never points at an entry that goes.
    if (isBorrowed() && gdp == myEntries[size_t(i)].get() && gdp) {
        getMainCache().clear();
        newOutputDetail();
    }
    myEntries[size_t(i)] = std::move(entry);
}

// Overwrites the first n points of dest with positions and attribute bytes from src; n must not
// exceed the point count of either. Attributes are copied as one block of the smaller size, not
// matched by name, so the values only make sense when both details lay out their point attributes
// alike.
void SOP_Cache::copyPointValues(GU_Detail &dest, const GU_Detail &src,
                                unsigned n)
{
    const int bytes = std::min(dest.pointAttribs().getDataSize(),
                               src.pointAttribs().getDataSize());
    for (unsigned i = 0; i < n; i++) {
        GEO_Point *to = dest.point(i);
        const GEO_Point *from = src.point(i);
        to->setPos(from->getPos());
        if (bytes > 0 && to->getData().data() && from->getData().data())
            std::memcpy(to->getData().data(), from->getData().data(),
                        size_t(bytes));
    }
}

// Sets the stamp variable to value and returns the input's geometry for it, or null when
// evaluation or the input's cook fails. The caller must already hold the input lock; locked is
// updated because the lock may be dropped and taken again here, and the caller unlocks by it at
// the end.
GU_Detail *SOP_Cache::cookWithStamp(float te, float value,
                                    const std::string &name, bool &locked)
{
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return nullptr;
    CH_Manager *ch = channelManager();
    bool changed = false, conflict = false;
    if (!name.empty() && ch) {
        // owner goes in as this node and is read back as the holder when the variable belongs to
        // another one. A negative result is treated as that conflict: it only warns, and the cook
        // goes on.
        void *owner = this;
        const int r = ch->setVariable(name.c_str(), value, &owner);
        changed = r != 0;
        if (r < 0) {
            conflict = true;
            auto *other = static_cast<OP_Node *>(owner);
            UT_String path;
            if (other) {
                // Makes this node depend on the one holding the variable.
                addExtraInput(other, OP_DEP_DATA);
                other->getFullPath(path);
            }
            const std::string arg =
                std::string(path.buffer() ? path.buffer() : "") + " " + name;
            UTaddWarning("SOP", theCacheStampConflict, arg.c_str());
        }
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return nullptr;
    OP_Context ctx = cookRequestAt(te);
    // With an empty name nothing can signal a change, so the input is cooked for each entry. With
    // a name, it is cooked again when the value changed or could not be set.
    if (name.empty() || changed || conflict) {
        // The input cooks again for this value, even when this frame's
        // cooks already made it.
        if (OP_Node *in = getInput(0))
            in->flags().forceCook = 1;
        // The old lock is released before the new one is taken, so at most one is held.
        if (locked)
            unlockInput(0);
        locked = lockInput(0, ctx) != 0;
        myInputCooks++;
        if (!locked)
            return nullptr;
    }
    return inputGeo(0, ctx);
}

// Cooks and stores the missing entries of the range. With fill set, gdp is also given the full
// geometry of a cooked input, so that point values can later be copied onto its topology. Stamp
// variables are released before and after the pass, and the input is unlocked at the end if it is
// still locked.
void SOP_Cache::loadPass(int which, int all, int pointsOnly, int fill,
                         float t, UT_Interrupt *interrupt)
{
    CH_Manager *ch = channelManager();
    if (ch)
        ch->releaseVariables(this);
    const Range r = evalRange(t);
    // The reload button comes here without passing through cookGeometry. Recording the range keeps
    // the next cook from seeing a change and throwing the new entries away.
    if (all)
        myRange = r;
    const int indexTime = evalInt(CACHE_INDEXTIME, 0, 0.0f);
    UT_String paramValue;
    evalString(paramValue, CACHE_PARAM, 0, 0.0f, 1);
    const std::string param = paramValue.buffer() ? paramValue.buffer() : "";
    const int count = entryCount(r, 1);
    // A scope refused because the interrupt is raised was opened all the
    // same: it is closed before the pass ends.
    if (interrupt && !interrupt->opStart("Loading Cache")) {
        interrupt->opEnd();
        return;
    }
    // Filling writes to gdp, which would alter a cached entry if the output were still borrowed.
    if (fill && isBorrowed()) {
        getMainCache().clear();
        newOutputDetail();
        gdp->clear();
    }
    const float fps = ch && ch->getSamplesPerSec() > 0 ? ch->getSamplesPerSec()
                                                       : 24.0f;
    bool locked = false, lockTried = false;
    int i = 0;
    for (; i < count; i++) {
        if (!all && which != i)
            continue;
        const GU_Detail *have = getEntry(i);
        // A held entry is reused, unless gdp is to be filled and has fewer points than the entry;
        // then the input is cooked again to supply the full geometry.
        if (have && (!fill || gdp->numPoints() >= have->numPoints()))
            continue;
        if (interrupt && interrupt->opInterrupt())
            break;
        const float v = float((long long)r.start + (long long)i * r.step);
        // Frame 1 is time 0: at 24 frames per second the value 25 gives (25 - 1) / 24 = 1 second.
        // With the toggle off, each entry is cooked at the current time.
        const float te = indexTime ? (v - 1.0f) / fps : t;
        // The lock is taken only once an entry really has to be cooked, so a pass that finds
        // everything cached leaves the input alone.
        if (!lockTried) {
            lockTried = true;
            OP_Context ctx = cookRequestAt(te);
            locked = lockInput(0, ctx) != 0;
            if (!locked)
                break;
        }
        GU_Detail *geo = cookWithStamp(te, v, param, locked);
        if (!geo) {
            UT_String path;
            getFullPath(path);
            char line[512];
            snprintf(line, sizeof line, "SOP_Cache:%s  Unable to cook at %g..\n\r",
                     path.buffer() ? path.buffer() : "", double(te));
            UTerrorStream() << line;
            // The entry stays empty; the node says why.
            snprintf(line, sizeof line,
                     "The cache could not cook its input for index %g.",
                     double(v));
            UTaddWarning("SOP", SOP_ERR_TEXT, line);
            storeEntry(i, nullptr);
            continue;
        }
        // Each copy counts against the memory the synth may hold.
        const double bytes = double(geo->getMemoryUsage());
        // A refusal ends the pass; entries stored before it remain.
        if (!UT_MemoryBudget::allows(bytes)) {
            const std::string text = "The cache cannot keep entry " +
                                     std::to_string(i) + ": " +
                                     UT_MemoryBudget::refusal(bytes);
            UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
            break;
        }
        // Happens once per pass, as clearing fill stops later entries from replacing the output.
        // When the point counts already agree, gdp keeps its geometry.
        if (fill && gdp->numPoints() != geo->numPoints()) {
            gdp->clear();
            gdp->merge(*geo);
            fill = 0;
        }
        auto entry = std::make_unique<GU_Detail>();
        if (pointsOnly)
            entry->mergePoints(*geo, nullptr, 0);
        else
            entry->merge(*geo);
        storeEntry(i, std::move(entry));
    }
    myPassCount = i;
    if (interrupt)
        interrupt->opEnd();
    if (ch)
        ch->releaseVariables(this);
    if (locked)
        unlockInput(0);
}

// Whole entries are shown by borrowing, without a copy. Points-only entries have no primitives, so
// their values are copied onto gdp, which keeps the topology loadPass gave it.
void SOP_Cache::showEntry(int i, float t, int loadAll, int pointsOnly,
                          UT_Interrupt *interrupt)
{
    if (!pointsOnly) {
        loadPass(i, loadAll, 0, 0, t, interrupt);
        if (GU_Detail *e = const_cast<GU_Detail *>(getEntry(i))) {
            if (gdp != e)
                borrowDetail(e);
        } else if (isBorrowed()) {
            // Nothing was loaded for this index, so the output stops showing the entry borrowed
            // earlier.
            getMainCache().clear();
            newOutputDetail();
        }
        return;
    }
    if (isBorrowed()) {
        getMainCache().clear();
        newOutputDetail();
    }
    loadPass(i, loadAll, 1, 1, t, interrupt);
    if (const GU_Detail *e = getEntry(i))
        copyPointValues(*gdp, *e, std::min(gdp->numPoints(), e->numPoints()));
}

void SOP_Cache::blendEntries(float pos, float t, int loadAll, int pointsOnly,
                             UT_Interrupt *interrupt)
{
    // Position 2.25 blends entries 2 and 3 with a fraction of 0.25.
    const int i0 = int(std::floor(pos));
    const float f = pos - float(i0);
    if (isBorrowed()) {
        getMainCache().clear();
        newOutputDetail();
        gdp->clear();
    }
    // Only the first pass may fill gdp, so the topology comes from the lower entry's pass and the
    // second pass just stores the neighbour.
    loadPass(i0, loadAll, pointsOnly, 1, t, interrupt);
    loadPass(i0 + 1, loadAll, pointsOnly, 0, t, interrupt);
    const GU_Detail *a = getEntry(i0);
    const GU_Detail *b = getEntry(i0 + 1);
    if (!a || !b)
        return;
    const unsigned n =
        std::min(gdp->numPoints(), std::min(a->numPoints(), b->numPoints()));
    // The lower entry is written first, and blendWith then moves those values towards the upper
    // one. A fraction within 0.00001 of zero skips that step.
    copyPointValues(*gdp, *a, n);
    if (std::fabs(f) > 0.00001f)
        gdp->blendWith(b, f, 1, 0, 1, 0, interrupt);
    // The copied positions are new even when no blend follows.
    gdp->markCachesDirty(3);
}

int SOP_Cache::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    const Range r = evalRange(t);
    if (r != myRange) {
        myRange = r;
        emptyCache();
    }
    if (entryCount(r, 1) > 0) {
        const int blend = evalInt(CACHE_BLENDPOS, 0, 0.0f);
        const int pointsOnly = evalInt(CACHE_POINTSONLY, 0, 0.0f);
        const int loadAll =
            evalInt(CACHE_LOADMETHOD, 0, 0.0f) == CACHE_LOAD_NEXTCOOK;
        const float index = evalFloat(CACHE_INDEX, 0, t);
        // With range 1 to 300 by 10, index 36 gives 3.5: without blending that is entry 3, made
        // for value 31, and with blending it lies halfway between the entries for 31 and 41.
        float pos = (index - float(r.start)) / float(r.step);
        // Positions far outside any range (or not numbers) show nothing.
        if (!(pos > -1e9f && pos < 1e9f))
            pos = -1.0f;
        // The bound above also keeps the later conversions to int in range, since 1e9 is below
        // 2147483647.
        const float i0 = std::floor(pos);
        if (!blend)
            pos = i0;
        // The same position as last time leaves gdp as it stands and loads nothing.
        if (pos != myLastPos) {
            if (blend)
                blendEntries(pos, t, loadAll, pointsOnly, ctx.interrupt);
            else
                showEntry(int(i0), t, loadAll, pointsOnly, ctx.interrupt);
        }
        if (pointsOnly) {
            gdp->bumpCookCount();
            gdp->markCachesDirty(3);
        }
        myLastPos = pos;
        // Stored normals would not match the positions just copied or blended, so they are
        // computed again when the attribute, three floats or 12 bytes, is present.
        if (gdp->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL,
                               GEO_POINT_DICT) >= 0)
            gdp->computeNormals(1, nullptr, ctx.interrupt);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Runs from the button, outside a cook. The pointer must have been an OP_Node when it became void;
// a node of another class is ignored. Errors raised while loading are moved to the node before it
// is marked as changed.
int SOP_Cache::reloadCallback(void *node, int, float time)
{
    auto *self = dynamic_cast<SOP_Cache *>(static_cast<OP_Node *>(node));
    if (!self)
        return 1;
    const int pointsOnly = self->evalInt(CACHE_POINTSONLY, 0, 0.0f);
    self->emptyCache();
    self->gdp->clear();
    // A reload asked for from the panel: the process's interrupt stops it.
    self->loadPass(0, 1, pointsOnly, 0, time, UTgetInterrupt());
    self->stealGlobalErrors();
    self->opChanged(OP_PARM_CHANGED, 0);
    return 1;
}

// Empties the cache and the output, and marks the node changed. emptyCache comes first so that
// clear works on an output this node owns and not on a freed entry.
int SOP_Cache::clearCallback(void *node, int, float)
{
    auto *self = dynamic_cast<SOP_Cache *>(static_cast<OP_Node *>(node));
    if (!self)
        return 1;
    self->emptyCache();
    self->gdp->clear();
    self->opChanged(OP_PARM_CHANGED, 0);
    return 1;
}
