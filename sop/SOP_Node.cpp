/*
 * Runs the cook of a geometry operator around its output detail gdp, which the node either owns or
 * borrows from another node. getCookedGeo answers from the cache or asks for a cook; cookMe runs
 * the operator's cookGeometry between memory budget checks, replays a soft lock and caches the
 * result. Input copies, group patterns, menus and the viewers' selection work on that same detail
 * by default. Errors are first added to a global manager and reach the node's own through
 * stealGlobalErrors, which is why the cooks call it before they test the severity.
 */
#include "sop/SOP_Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <iostream>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_KeptCopy.h"
#include "geo/GB_Primitive.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_ValueCopy.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/select/GU_Selection.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "sop/SOP_SoftLock.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"

const char *SOP_Node::theFamilyName = "SOP";

SOP_Node::SOP_Node(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : OP_Network(parent, name, type), gdp(new GU_Detail)
{
}

SOP_Node::~SOP_Node()
{
    // The cache holds gdp (or a borrowed detail): forget it before the
    // detail goes.
    getMainCache().clear();
    // A borrowed detail belongs to its lender and must not be deleted here.
    if (!isBorrowed())
        delete gdp;
    gdp = nullptr;
    // The parser forgets its records without touching them: groups made
    // outside a cook belong to details that may be gone by now.
}

// Returns the text's index in the attribute, or -1. A null text gives -1 without an error; a text
// the attribute refuses also adds an error, worded from the bytes the index would take with it.
int SOP_Node::addIndexString(GB_Attribute &a, const char *text)
{
    if (!text)
        return -1;
    const int at = a.addIndexString(text);
    if (at < 0) {
        const double bytes = a.indexBytesWith(text);
        UTaddError("SOP", SOP_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
    }
    return at;
}

GU_Detail *SOP_Node::cachedDetail(OP_Node *node, const OP_Context &ctx)
{
    // What a SOP caches is its own output detail, put there as a
    // GEO_Detail by cacheOutput.
    return node ? static_cast<GU_Detail *>(static_cast<GEO_Detail *>(
                      node->findCachedDataOfKind(ctx, OP_DATA_GEOMETRY)))
                : nullptr;
}

void SOP_Node::cacheOutput(OP_Context &ctx)
{
    // A cook rebuilt the output: the kept selection goes on it anew.
    if (gdp && mySelectionKind >= 0)
        gdp->setSelection(nullptr);
    // Does nothing while the detail still has a selection, hence the reset above.
    applyKeptSelection();
    if (gdp)
        cacheData(static_cast<GEO_Detail *>(gdp), ctx);
}

// The caller gets an untyped pointer, so it has to be the address of the GEO_Detail part, the same
// one that cacheOutput stores. Handing out the GU_Detail pointer unconverted could give readers a
// wrong address.
void *SOP_Node::getCookedData(OP_Context &ctx)
{
    GU_Detail *d = getCookedGeo(ctx);
    return d ? static_cast<GEO_Detail *>(d) : nullptr;
}

// Gives the node an empty detail of its own and ends a borrow. The old gdp is overwritten without
// being deleted, so call it when gdp is borrowed or null. The spare left by borrowDetailFrom is
// taken back if there is one; the flag has to be cleared after that test, which still needs it.
void SOP_Node::newOutputDetail()
{
    if (isBorrowed() && mySpareDetail) {
        gdp = mySpareDetail.release();
        gdp->clear();
    } else {
        gdp = new GU_Detail;
    }
    mySopFlags &= ~SOP_FLAG_BORROWED;
    myLenderId = -1;
}

void SOP_Node::borrowDetailFrom(SOP_Node *lender, GU_Detail *other)
{
    // A detail that is already the output (a cycle of borrowers handing
    // this node's own detail back) stays as it is.
    if (other != gdp) {
        // On the first borrow the node's own detail is emptied and kept as the spare that
        // newOutputDetail takes back later, which saves an allocation each time. The cache is
        // cleared first because it may still point to that detail. A node that is already
        // borrowing just changes its pointer.
        if (!isBorrowed()) {
            getMainCache().clear();
            if (gdp)
                gdp->clear();
            mySpareDetail.reset(gdp);
            mySopFlags |= SOP_FLAG_BORROWED;
        }
        gdp = other;
    }
    // The id and cook count let releaseStaleBorrow notice that the lender has gone or has cooked
    // again. With no lender the id is -1, which turns that check off.
    if (isBorrowed() && lender) {
        myLenderId = lender->getUniqueId();
        myLenderCookCount = lender->getCookCount();
    } else {
        myLenderId = -1;
    }
}

// Looks the lender up by id each time, since a kept node pointer could outlive the node. An id
// that finds nothing, or finds a node of another data kind, gives null.
SOP_Node *SOP_Node::getLender() const
{
    if (!isBorrowed() || myLenderId < 0)
        return nullptr;
    OP_Node *n = lookupNode(myLenderId);
    return n && n->getDataKind() == OP_DATA_GEOMETRY
               ? static_cast<SOP_Node *>(n)
               : nullptr;
}

// Returns 1 when the borrowed detail was dropped. A borrow stays good while the lender exists,
// still has the same detail as its gdp and has not cooked since: borrowed at cook count 7, it is
// stale once the count is 8. Dropping it also forces a cook, because the node is left with an
// empty detail.
int SOP_Node::releaseStaleBorrow()
{
    if (!isBorrowed() || myLenderId < 0)
        return 0;
    SOP_Node *lender = getLender();
    if (lender && lender->gdp == gdp &&
        lender->getCookCount() == myLenderCookCount)
        return 0;
    // The borrowed pointer may no longer be a detail: it is only dropped.
    getMainCache().clear();
    newOutputDetail();
    myFlags.forceCook = 1;
    return 1;
}

// Checks the borrow before the cache, because the cached pointer would be the lender's old detail.
// After a release the caller hears that nothing is cached and so has a reason to cook.
void *SOP_Node::findCachedData(const OP_Context &ctx)
{
    if (releaseStaleBorrow())
        return nullptr;
    return OP_Node::findCachedData(ctx);
}

// Borrows without noting a lender or keeping a spare: the node's own detail is deleted, and
// newOutputDetail has to allocate another later. With no lender noted, releaseStaleBorrow leaves
// the borrow alone, so the borrower has to end it itself, as SOP_Null does in inputChanged.
void SOP_Node::borrowDetail(GU_Detail *other)
{
    if (!isBorrowed()) {
        getMainCache().clear();
        delete gdp;
        mySopFlags |= SOP_FLAG_BORROWED;
    }
    gdp = other;
}

void SOP_Node::destroyCookedData()
{
    // The cache may hold a detail the node is about to let go.
    getMainCache().clear();
    if (isBorrowed())
        newOutputDetail();
    else if (gdp)
        gdp->clear();
    else
        newOutputDetail();
    // Makes the next copySource copy its input even if the input has not cooked since, as the copy
    // made earlier has just been cleared.
    mySopFlags |= SOP_FLAG_REDUPLICATE;
}

void SOP_Node::clearAll()
{
    getMainCache().clear();
    if (isBorrowed())
        newOutputDetail();
    else if (gdp)
        gdp->clear();
    OP_Network::clearAll();
}

void SOP_Node::inputChanged(int index)
{
    // A count of -1 stands for no copy at all, so the next copySource finds a difference and
    // copies the input again.
    if (index == myDuplicateInput)
        myDuplicateCookCount = -1;
    OP_Network::inputChanged(index);
}

// Unlike destroyCookedData it does not clear the cache; cookMe, which calls it, caches the output
// again on each path that follows.
void SOP_Node::dropOutputGeometry()
{
    if (isBorrowed())
        newOutputDetail();
    else if (gdp)
        gdp->clear();
    // The output no longer holds a copy of the input.
    myDuplicateCookCount = -1;
}

int SOP_Node::cookMe(OP_Context &ctx)
{
    // Must come first: a stale borrowed pointer may no longer be a detail, and the next step
    // writes through gdp.
    releaseStaleBorrow();
    // Readers that keep state on this detail see that it was cooked again.
    if (gdp)
        gdp->bumpCookCount();
    // With the held data past the memory budget, the node's own geometry
    // (which the cook replaces) is given back first; a node that still
    // finds no room is refused before it builds anything.
    if (UT_MemoryBudget::getHeld() > UT_MemoryBudget::getLimit()) {
        dropOutputGeometry();
        if (UT_MemoryBudget::getHeld() > UT_MemoryBudget::getLimit())
            return refuseOverBudget(ctx, UT_MemoryBudget::refusal(0.0));
    }
    // The patterns parsed in the cook poll the cook's own interrupt.
    myParser.setInterrupt(ctx.interrupt);
    int result = cookGeometry(ctx);
    myParser.setInterrupt(nullptr);
    // Whatever the cook built, a node that leaves the held data past the
    // budget keeps none of it.
    if (UT_MemoryBudget::getHeld() > UT_MemoryBudget::getLimit()) {
        const std::string text = UT_MemoryBudget::refusal(0.0);
        // The groups go before the geometry, since they may belong to the detail that is about to
        // be cleared.
        myParser.destroyAllTempGroups();
        dropOutputGeometry();
        return refuseOverBudget(ctx, text);
    }
    // Groups made by patterns live only for the operator's own cook.
    myParser.destroyAllTempGroups();
    // A soft-locked node replays its modelling changes on the fresh result.
    if (result < UT_SEVERITY_ERROR && getLock() == OP_SOFT_LOCK && mySoftLock &&
        gdp) {
        // The changes go on a copy of its own, never on a borrowed detail.
        if (isBorrowed()) {
            // Remembered because newOutputDetail reassigns gdp, and the lender's geometry is still
            // needed as the source of the copy.
            GU_Detail *shown = gdp;
            newOutputDetail();
            gdp->copy(*shown, 0);
        }
        // A replay that does not succeed turns the result into a warning, and the detail is cached
        // all the same.
        if (!mySoftLock->apply(*gdp)) {
            UTaddWarning("SOP", SOP_WARN_SOFTLOCK_COUNTS);
            stealGlobalErrors();
            result = UT_SEVERITY_WARNING;
        }
    }
    cacheOutput(ctx);
    return result;
}

// Caches the output, which cookMe has emptied by now, before it adds the error, so readers find an
// empty detail instead of an old one. The returned severity includes the refusal, since the node
// has taken the message over by then.
int SOP_Node::refuseOverBudget(OP_Context &ctx, const std::string &text)
{
    cacheOutput(ctx);
    UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Stands in for the operator's cook: input 0 is passed on as a plain copy, and without an input
// the output is empty. The copy is made under the input's lock, with copy set to 1 so that it
// replaces the old geometry and does not add to it.
int SOP_Node::cookBypassed(OP_Context &ctx)
{
    if (nInputs() == 0 || !getInput(0)) {
        if (isBorrowed())
            newOutputDetail();
        else
            gdp->clear();
    } else if (lockInput(0, ctx)) {
        duplicateInput(0, ctx, nullptr, 1);
        unlockInput(0);
    }
    cacheOutput(ctx);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Tries the cache, then a cook, then the cache again, since the cook reports its geometry through
// the cache and not through a return value. If there is still nothing, the caller gets null, or
// with forceValid an empty detail that is cached like a cooked one.
GU_Detail *SOP_Node::getCookedGeo(OP_Context &ctx, int forceValid)
{
    if (GU_Detail *d = cachedDetail(this, ctx))
        return d;
    cook(ctx);
    if (GU_Detail *d = cachedDetail(this, ctx))
        return d;
    if (!forceValid)
        return nullptr;
    if (!gdp)
        gdp = new GU_Detail;
    else if (isBorrowed())
        newOutputDetail();
    else
        gdp->clear();
    cacheOutput(ctx);
    // Both managers are cleared, so a caller who insisted on a detail is not stopped by the failed
    // cook's errors.
    UTgetErrorManager()->clearErrors();
    getErrorManager().clearErrors();
    return gdp;
}

// Reads what the input has cached for this context and cooks nothing, so the input has to be
// locked or cooked first. An empty slot, another data kind or an empty cache gives null.
GU_Detail *SOP_Node::inputGeo(int input, OP_Context &ctx)
{
    OP_Node *in = getInput(input);
    if (!in || in->getDataKind() != OP_DATA_GEOMETRY)
        return nullptr;
    return cachedDetail(in, ctx);
}

int SOP_Node::duplicateInput(int input, OP_Context &ctx, GU_Detail *dest,
                             int copy)
{
    UT_Interrupt *interrupt = ctx.interrupt;
    const UT_StopTracker stops(interrupt);
    bool started = !interrupt || interrupt->opStart("Duplicating input");
    if (started) {
        // Done before dest falls back to gdp, because newOutputDetail changes that pointer and the
        // copy must not land in the lender's geometry.
        if (isBorrowed())
            newOutputDetail();
        if (!dest)
            dest = gdp;
        bool done = false;
        OP_Node *in = getInput(input);
        SOP_Node *src = in && in->getDataKind() == OP_DATA_GEOMETRY
                            ? static_cast<SOP_Node *>(in)
                            : nullptr;
        if (src) {
            src->stealGlobalErrors();
            // The tests run in this order so that an input with errors, or a raised interrupt,
            // keeps the input from being cooked at all.
            if (src->getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
                !(interrupt && interrupt->opInterrupt()) && src->cook(ctx)) {
                GU_Detail *from = src->getCookedGeo(ctx, 0);
                if (from && from != dest) {
                    if (copy)
                        dest->copy(*from, 0);
                    else
                        dest->merge(*from);
                    done = true;
                } else if (from) {
                    done = true;
                } else if (copy) {
                    dest->clear();
                }
            }
        }
        if (!done) {
            dest->clear();
            // A copy the cook's budget stopped (or the input's cook it
            // stopped) is no fault of the source: the budget's message
            // says why.
            if (stops.cause() == UT_STOP_BUDGET)
                UTaddError("Common", UT_ERR_TEXT, stops.refusal().c_str());
            else
                UTaddError("OP", OP_ERR_INVALID_SOURCE);
        }
    }
    // An operation refused because the interrupt is raised was still
    // opened: it is closed either way.
    if (interrupt)
        interrupt->opEnd();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int SOP_Node::duplicateSource(int input, OP_Context &ctx, int *changed)
{
    return copySource(input, ctx, changed, nullptr, nullptr);
}

int SOP_Node::duplicateKeptSource(int input, OP_Context &ctx, GEO_KeptCopy &kept,
                                  SourceCopy &how)
{
    return copySource(input, ctx, nullptr, &kept, &how);
}

int SOP_Node::copySource(int input, OP_Context &ctx, int *changed, GEO_KeptCopy *kept,
                         SourceCopy *how)
{
    // Both results start out as "nothing copied" and stay so when the output still holds an
    // up-to-date copy of the input.
    if (changed)
        *changed = 0;
    if (how)
        *how = SOURCE_KEPT;
    // One cook count is kept for the duplicated input, so a node can follow a single one; the
    // first call settles which.
    if (myDuplicateInput < 0)
        myDuplicateInput = input;
    else if (myDuplicateInput != input)
        UTerrorStream() << "PROGRAMMING ERROR:  Each SOP may only have"
                  << " one duplicate source" << std::endl;

    OP_Node *in = getInput(input);
    SOP_Node *src = in && in->getDataKind() == OP_DATA_GEOMETRY
                        ? static_cast<SOP_Node *>(in)
                        : nullptr;
    if (src)
        src->stealGlobalErrors();
    // A source that is missing or has errors counts as changed, and the kept copy is dropped so
    // that a later cook does not build on it.
    if (!src || src->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
        UTaddError("SOP", SOP_ERR_INVALID_SOURCE);
        if (changed)
            *changed = 1;
        if (how)
            *how = SOURCE_WHOLE;
        if (kept)
            kept->drop();
    } else if ((mySopFlags & SOP_FLAG_REDUPLICATE) ||
               src->getCookCount() != myDuplicateCookCount ||
               !src->findCachedData(ctx)) {
        if (!src->cook(ctx)) {
            if (changed)
                *changed = 1;
            if (how)
                *how = SOURCE_WHOLE;
            if (kept)
                kept->drop();
        } else {
            GU_Detail *from = src->getCookedGeo(ctx, 0);
            SourceCopy done = SOURCE_WHOLE;
            if (isBorrowed()) {
                newOutputDetail();
                if (from)
                    gdp->merge(*from);
            } else if (from && from != gdp) {
                // With a kept copy, moving just the values into the structure gdp already has is
                // tried first. SOURCE_WHOLE means that this was not possible; then the input is
                // copied in full and kept notes what gdp now holds.
                done = kept ? copyKeptValues(*from, *kept) : SOURCE_WHOLE;
                if (done == SOURCE_WHOLE) {
                    gdp->copy(*from, 0);
                    if (kept)
                        kept->noteCopied(*from);
                }
            }
            if (done == SOURCE_WHOLE && kept && (!from || from == gdp || isBorrowed()))
                kept->drop();
            // Read after the cook above, which may have raised the count. The detail's own cook
            // count is noted as well, so that copyKeptValues can ask what the input has written
            // since this copy.
            myDuplicateCookCount = src->getCookCount();
            myDuplicateDetailCook = from ? from->cookCount() : -1;
            mySopFlags &= ~SOP_FLAG_REDUPLICATE;
            if (changed)
                *changed = 1;
            if (how)
                *how = done;
        }
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Closes a cook begun with duplicateKeptSource, whose result is passed in as how. A good cook is
// noted in kept and the detail records what was written, which lets a reader's copyKeptValues take
// the points alone. After an error kept is dropped and everything counts as written.
void SOP_Node::endKeptCook(OP_Context &ctx, GEO_KeptCopy &kept, SourceCopy how)
{
    const bool good = getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
    // Normals are recomputed just when the detail already has them. After an error, or when the
    // computation fails, the attribute is removed so that no outdated normals stay behind.
    if (gdp->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) >= 0 &&
        (!good || gdp->computeNormals(1, nullptr, ctx.interrupt) < 0))
        gdp->destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    if (!good) {
        kept.drop();
        gdp->noteWritten(GU_Detail::GU_WROTE_ALL);
        return;
    }
    kept.noteCooked(*gdp);
    // Only point values moved into the structure the last cook left (a
    // soft lock writes into the detail after the cook).
    const bool pointsOnly =
        (how == SOURCE_KEPT || how == SOURCE_POINTS) && getLock() != OP_SOFT_LOCK;
    gdp->noteWritten(pointsOnly ? GU_Detail::GU_WROTE_POINTS : GU_Detail::GU_WROTE_ALL);
}

namespace {

// The detail's points in order, read through the constant list: asking
// for the writable array would count as a change of the structure.
void *const *ownPointArray(const GU_Detail &d)
{
    return d.pointList().array().data();
}

} // namespace

SOP_Node::SourceCopy SOP_Node::copyKeptValues(const GU_Detail &from, const GEO_KeptCopy &kept)
{
    // Primitives that hold a transform of their own (spheres, tubes,
    // metaballs) keep it outside the values: only a whole copy puts it
    // back.
    if (from.transformCount() != 0 || from.metaCount() != 0 || gdp->transformCount() != 0 ||
        gdp->metaCount() != 0)
        return SOURCE_WHOLE;
    const int normals =
        gdp->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) >= 0 ? 12 : 0;
    // kept has to confirm that input and output still have the structure of the last copy;
    // otherwise values would be moved between elements that do not match.
    if (!kept.holds(from, *gdp, normals))
        return SOURCE_WHOLE;
    // The input's last cook may say that it wrote only its points: then
    // the vertex, primitive and detail values gdp holds are still its own.
    if (from.keptSince(myDuplicateDetailCook,
                       GU_Detail::GU_WROTE_ALL & ~GU_Detail::GU_WROTE_POINTS) &&
        GUcopyValuesInto(*gdp, from, ownPointArray(*gdp), nullptr, true))
        return SOURCE_POINTS;
    // The middle way: the structure stays and all values are copied again. If that fails too, the
    // caller has to make a whole copy.
    return gdp->copyValues(from) ? SOURCE_VALUES : SOURCE_WHOLE;
}

// --- Group patterns ---------------------------------------------------------

GB_Group *SOP_Node::parseKind(const char *pattern, GU_Detail *detail,
                              int primitive, int numeric, int elementTest,
                              int useExisting)
{
    // Pattern parsing for both element kinds comes through here, and a missing detail means the
    // node's own output. With useExisting 1 the parser may return a group the detail already has;
    // the Copy variants pass 0 to get a group that the caller may change.
    if (!detail)
        detail = gdp;
    if (!detail)
        return nullptr;
    return myParser.parseGroup(pattern, primitive, detail, numeric,
                               useExisting, elementTest);
}

GB_PrimitiveGroup *SOP_Node::parsePrimitiveGroups(const char *pattern,
                                                  GU_Detail *detail,
                                                  int numeric, int elementTest)
{
    return static_cast<GB_PrimitiveGroup *>(
        parseKind(pattern, detail, 1, numeric, elementTest, 1));
}

GB_PrimitiveGroup *SOP_Node::parsePrimitiveGroupsCopy(const char *pattern,
                                                      GU_Detail *detail,
                                                      int numeric,
                                                      int elementTest)
{
    return static_cast<GB_PrimitiveGroup *>(
        parseKind(pattern, detail, 1, numeric, elementTest, 0));
}

GB_PointGroup *SOP_Node::parsePointGroups(const char *pattern,
                                          GU_Detail *detail, int numeric,
                                          int elementTest)
{
    return static_cast<GB_PointGroup *>(
        parseKind(pattern, detail, 0, numeric, elementTest, 1));
}

GB_PointGroup *SOP_Node::parsePointGroupsCopy(const char *pattern,
                                              GU_Detail *detail, int numeric,
                                              int elementTest)
{
    return static_cast<GB_PointGroup *>(
        parseKind(pattern, detail, 0, numeric, elementTest, 0));
}

// Null has two meanings: a blank pattern gives it without an error, a pattern that cannot be
// parsed gives it with one. Callers tell them apart by the severity, as cookInputCopy does.
GB_PrimitiveGroup *SOP_Node::cookPrimitiveGroup(const char *parm, float t,
                                                bool copy, GU_Detail *detail)
{
    UT_String pattern;
    evalString(pattern, parm, 0, t);
    if (!pattern.buffer() || !*pattern.buffer())
        return nullptr;
    GB_PrimitiveGroup *group =
        copy ? parsePrimitiveGroupsCopy(pattern.buffer(), detail)
             : parsePrimitiveGroups(pattern.buffer(), detail);
    if (!group)
        UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
    return group;
}

// Follows cookPrimitiveGroup: a blank pattern gives null quietly, a bad one gives null and an
// error.
GB_PointGroup *SOP_Node::cookPointGroup(const char *parm, float t, bool copy,
                                        GU_Detail *detail)
{
    UT_String pattern;
    evalString(pattern, parm, 0, t);
    if (!pattern.buffer() || !*pattern.buffer())
        return nullptr;
    GB_PointGroup *group = copy ? parsePointGroupsCopy(pattern.buffer(), detail)
                                : parsePointGroups(pattern.buffer(), detail);
    if (!group)
        UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
    return group;
}

namespace {

// Adds the points of every primitive of prims to points.
void addPrimitivePoints(GU_Detail &detail, const GB_PrimitiveGroup &prims,
                        GB_PointGroup &points)
{
    const GB_ElementList &list = detail.primitiveList();
    for (unsigned i = 0; i < list.entries(); i++) {
        const GB_Primitive *p = static_cast<const GB_Primitive *>(list(i));
        if (prims.contains(p))
            p->addPointRefToGroup(points);
    }
}

} // namespace

// Reads the pattern as primitives first. If that works, the points get a group of their own,
// because the primitives' points are added to it and a group of the detail must not change;
// otherwise the pattern is read as points and an existing group will do. The result is 1 when both
// groups were made, so a pattern of points alone returns 0 with points set and no error.
int SOP_Node::parseGroups(const char *pattern, GU_Detail *detail,
                          GB_PrimitiveGroup **prims, GB_PointGroup **points)
{
    if (!detail)
        detail = gdp;
    *prims = parsePrimitiveGroups(pattern, detail, 1, 1);
    *points = nullptr;
    if (*prims) {
        GB_PointGroup *pts = static_cast<GB_PointGroup *>(
            myParser.parseGroup(pattern, 0, detail, 0, 0, 1));
        if (!pts)
            pts = static_cast<GB_PointGroup *>(
                myParser.createTempPointGroup(detail, "__SOP_PARSE_GPS__"));
        if (pts)
            addPrimitivePoints(*detail, **prims, *pts);
        *points = pts;
    } else {
        *points = static_cast<GB_PointGroup *>(
            myParser.parseGroup(pattern, 0, detail, 0, 1, 1));
    }
    if (!*prims && !*points)
        UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern);
    return *prims && *points;
}

// Reads the pattern as both kinds independently and takes copies each time, so the caller may
// change either group. With addPrimPoints the primitives' points join the point group, which
// starts as an empty temporary one if the pattern gave none. An error is added when neither kind
// was found, and that is decided before the empty group is made.
int SOP_Node::parseGroupsCopy(const char *pattern, GU_Detail *detail,
                              GB_PrimitiveGroup **prims,
                              GB_PointGroup **points, int addPrimPoints)
{
    if (!detail)
        detail = gdp;
    *prims = parsePrimitiveGroupsCopy(pattern, detail, 1, 1);
    *points = static_cast<GB_PointGroup *>(
        myParser.parseGroup(pattern, 0, detail, 0, 0, 1));
    if (!*prims && !*points)
        UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern);
    if (addPrimPoints) {
        if (!*points)
            *points = static_cast<GB_PointGroup *>(
                myParser.createTempPointGroup(detail, "__SOP_PARSE_GPS__"));
        if (*prims && *points)
            addPrimitivePoints(*detail, **prims, **points);
    }
    return *prims && *points;
}

// --- Visiting groups --------------------------------------------------------

namespace {

// Packs a member callback with its node and argument, so that it fits the plain function pointer
// that the parser and the splitters call. The callers keep it on their stack, so it is valid for
// the length of the call.
struct Visit {
    SOP_Node *node;
    SOP_Node::GroupCallback callback;
    void *data;
};

void visitGroup(void *owner, GB_Group *group, void *argument)
{
    Visit *v = static_cast<Visit *>(argument);
    (void)owner;
    (v->node->*(v->callback))(group, v->data);
}

} // namespace

int SOP_Node::forEachGroup(const char *pattern, GroupCallback callback,
                           void *data, int kind, GU_Detail *detail)
{
    if (!detail)
        detail = gdp;
    if (!detail || !callback)
        return 0;
    Visit v{this, callback, data};
    return myParser.forEachGroup(pattern, visitGroup, &v, kind ? 1 : 0, this,
                                 detail, 0);
}

namespace {

// An operator's split modes are whole (0), runs (1) and round robin (2);
// a value outside its menu splits round robin, with the round robin's
// test of at least two members a part.
int subgroupMode(int mode)
{
    return mode == 0 || mode == 1 ? mode : 2;
}

} // namespace

void SOP_Node::forEachPrimitiveSubgroup(GroupCallback callback,
                                        GB_PrimitiveGroup *group, void *data,
                                        int mode, int count,
                                        const char *prefix, GU_Detail *detail)
{
    if (!detail)
        detail = gdp;
    if (!detail || !callback)
        return;
    Visit v{this, callback, data};
    OPsplitPrimGroup(visitGroup, group, &v, subgroupMode(mode), count, prefix, this,
                     detail);
}

void SOP_Node::forEachOrderedSubgroup(GroupCallback callback,
                                      GB_PrimitiveGroup *group, void *data,
                                      int mode, int count, const char *prefix,
                                      GU_Detail *detail)
{
    if (!detail)
        detail = gdp;
    if (!detail || !callback)
        return;
    Visit v{this, callback, data};
    OPsplitPrimGroupEntries(visitGroup, group, &v, subgroupMode(mode), count, prefix,
                            this, detail);
}

void SOP_Node::forEachPointSubgroup(GroupCallback callback,
                                    GB_PointGroup *group, void *data, int mode,
                                    int count, const char *prefix,
                                    GU_Detail *detail)
{
    if (!detail)
        detail = gdp;
    if (!detail || !callback)
        return;
    Visit v{this, callback, data};
    OPsplitPointGroup(visitGroup, group, &v, subgroupMode(mode), count, prefix, this,
                      detail);
}

// --- Group menus ------------------------------------------------------------

namespace {

// Appends an owned entry at n while there is room before limit (the slot
// after the last entry is kept for the menu's end).
void addMenuEntry(PRM_Name *items, int &n, int limit, const char *token,
                  const char *label)
{
    if (n >= limit)
        return;
    items[n].setToken(token);
    items[n].setLabel(label);
    // Called after both texts are set. Some callers pass the text of local strings that end before
    // the menu is read, so the entry needs text of its own.
    items[n].makeOwned();
    n++;
}

// The numbers of the group's elements in group order as runs: "a-b " for
// consecutive numbers, "a " for a single one.
std::string numberRuns(const GB_ElementList &list, const GB_Group &group)
{
    std::string text;
    char buf[64];
    // A negative start means that no run is open yet. Members 3, 4, 5 and 9 give "3-5 9 ".
    long long runStart = -2, runEnd = -2;
    auto flush = [&]() {
        if (runStart < 0)
            return;
        if (runEnd > runStart)
            snprintf(buf, sizeof buf, "%lld-%lld ", runStart, runEnd);
        else
            snprintf(buf, sizeof buf, "%lld ", runStart);
        text += buf;
    };
    auto take = [&](const GB_Element *e) {
        long long n = e->getNum();
        // Just a number one above the last extends a run, so an ordered group holding 5, 4, 3 is
        // written "5 4 3 " and keeps its order.
        if (runStart >= 0 && n == runEnd + 1) {
            runEnd = n;
            return;
        }
        flush();
        runStart = runEnd = n;
    };
    if (group.isOrdered()) {
        for (GB_GroupEntry *e = group.entryList()->first(); e;
             e = GB_GroupEntryList::following(e))
            if (e->element())
                take(e->element());
    } else {
        for (unsigned i = 0; i < list.entries(); i++)
            if (group.contains(list(i)))
                take(list(i));
    }
    // The last run is still open when the loop ends. An empty group has none and gives an empty
    // text, which keeps the selection out of the menu.
    flush();
    return text;
}

} // namespace

void SOP_Node::buildGroupMenu(int input, PRM_Name *items, int max,
                              unsigned kinds, int first)
{
    if (!items || max <= 0)
        return;
    if (first < 0)
        first = 0;
    // Entries go in from slot first on. With max 10 the limit is 9, so slots up to 8 can be filled
    // and slot 9 remains for the end of the menu.
    int n = first;
    const int limit = max - 1;
    GU_Detail *detail = nullptr;
    OP_Node *in = nullptr;
    // A negative input lists the node's own output. For a real input the detail cached at the
    // current time is used, so building a menu does not cook the input; with nothing cached no
    // groups are listed.
    if (input < 0) {
        detail = gdp;
    } else if ((in = getInput(input)) != nullptr) {
        if (in->getDataKind() == OP_DATA_GEOMETRY) {
            OP_Context ctx(evalTimeNow());
            detail = cachedDetail(in, ctx);
        }
    }
    auto add = [&](const char *token, const char *label) {
        addMenuEntry(items, n, limit, token, label);
    };
    // The detail's selection of one kind as a leading entry.
    auto addSelection = [&](int kind, const GB_ElementList &list,
                            const GB_GroupList &groups, const char *what) {
        // The detail has one selection, which may be of either kind. It is listed if its group is
        // of the wanted kind and belongs to the group list being shown.
        GB_Group *sel = detail->selection() ? detail->selectionGroup()
                                            : nullptr;
        if (!sel || sel->kind() != kind || sel->getOwner() != &groups)
            return;
        std::string text = numberRuns(list, *sel);
        if (text.empty())
            return;
        std::string label;
        if (input < 0 || !in)
            label = what;
        else
            label = std::string(in->getName().buffer() ? in->getName().buffer()
                                                       : "") +
                    "'s " + what;
        add(text.c_str(), label.c_str());
    };
    if (detail) {
        if (kinds & SOP_GROUP_MENU_PRIMITIVES) {
            addSelection(GB_Group::KIND_PRIMITIVE, detail->primitiveList(),
                         detail->primitiveGroups(), "Primitive Selection");
            for (GB_PrimitiveGroup *g = detail->primitiveGroups().head(); g;
                 g = static_cast<GB_PrimitiveGroup *>(
                     GB_GroupList::following(g)))
                if (!g->isInternal())
                    add(g->getName(), g->getName());
            if (kinds & SOP_GROUP_MENU_POINTS)
                add("_separator_", "_separator_");
        }
        if (kinds & SOP_GROUP_MENU_POINTS) {
            addSelection(GB_Group::KIND_POINT, detail->pointList(),
                         detail->pointGroups(), "Point Selection");
            for (GB_PointGroup *g = detail->pointGroups().head(); g;
                 g = static_cast<GB_PointGroup *>(GB_GroupList::following(g)))
                if (!g->isInternal())
                    add(g->getName(), g->getName());
        }
    }
    // Slots before first belong to the caller and keep their place. Entries whose labels compare
    // equal stay in the order in which they were added.
    std::stable_sort(items + first, items + n,
                     [](const PRM_Name &a, const PRM_Name &b) {
                         const char *la = a.getLabel() ? a.getLabel() : "";
                         const char *lb = b.getLabel() ? b.getLabel() : "";
                         return UTnumericCompare(la, lb) < 0;
                     });
    if (n < max)
        items[n] = PRM_Name();
}

namespace {

// The menus list the groups of the input the extra argument names.
void groupMenu(void *owner, PRM_Name *items, int max, int input,
               unsigned kinds)
{
    if (max <= 0 || !items)
        return;
    // The owner arrives untyped, so its data kind is tested before it is cast to SOP_Node. An
    // owner of another kind, or an input number the node does not have, gives an empty menu.
    OP_Node *node = static_cast<OP_Node *>(owner);
    if (node && node->getDataKind() == OP_DATA_GEOMETRY && input >= 0 &&
        input < node->nInputs()) {
        static_cast<SOP_Node *>(node)->buildGroupMenu(input, items, max,
                                                      kinds, 0);
        return;
    }
    items[0] = PRM_Name();
}

} // namespace

// Made on the first call and shared afterwards. The lambda captures nothing: owner and input come
// in as arguments, so a single menu object can serve any number of nodes.
PRM_ChoiceList &SOPallGroupMenu()
{
    static PRM_ChoiceList menu(
        PRM_CHOICELIST_TOGGLE,
        [](void *owner, PRM_Name *items, int max, int input, int) {
            groupMenu(owner, items, max, input, SOP_GROUP_MENU_ALL);
        });
    return menu;
}

PRM_ChoiceList &SOPprimGroupMenu()
{
    static PRM_ChoiceList menu(
        PRM_CHOICELIST_TOGGLE,
        [](void *owner, PRM_Name *items, int max, int input, int) {
            groupMenu(owner, items, max, input,
                      SOP_GROUP_MENU_PRIMITIVES);
        });
    return menu;
}

PRM_ChoiceList &SOPpointGroupMenu()
{
    static PRM_ChoiceList menu(
        PRM_CHOICELIST_TOGGLE,
        [](void *owner, PRM_Name *items, int max, int input, int) {
            groupMenu(owner, items, max, input, SOP_GROUP_MENU_POINTS);
        });
    return menu;
}

// --- Objects ----------------------------------------------------------------

SOP_Node *SOP_Node::getObjectSop(const char *objectName, OP_Context &ctx,
                                 UT_Matrix4 *xform, float *rx, float *ry,
                                 float *rz)
{
    // Goes from the root through "obj" and the named object to the object's display child. A step
    // that finds nothing, or a display child that is not geometry, returns null before any
    // dependency is added.
    OP_Node *root = getTreeRoot();
    OP_Node *objects = root ? root->findChild("obj") : nullptr;
    OP_Node *object = objects && objectName && *objectName
                          ? objects->findChild(objectName)
                          : nullptr;
    if (!object || !object->isNetwork())
        return nullptr;
    OP_Node *display = static_cast<OP_Network *>(object)->getDisplayChild();
    if (!display || display->getDataKind() != OP_DATA_GEOMETRY)
        return nullptr;
    // The object and its display child are both registered, so that a change to either, or to its
    // name, reaches this node. Neither is an ordinary input, hence the explicit cooks that follow.
    for (OP_Node *source : {object, display}) {
        addExtraInput(source, OP_DEP_DATA);
        addExtraInput(source, OP_DEP_NAME);
    }
    object->cook(ctx);
    display->cook(ctx);
    if (xform) {
        // The transform is taken relative to this node's own family root, so that node becomes a
        // dependency too, unless it is the object registered above. If no transform can be had,
        // the whole call returns null.
        OP_Node *own = getFamilyRoot();
        if (own && own != object)
            addExtraInput(own, OP_DEP_DATA);
        if (!own || !object->getRelativeTransform(own, *xform, ctx))
            return nullptr;
    }
    if (rx) {
        // These receive the angles a caller did not ask for, since the call fills three. Without
        // rx no angles are computed, even if ry or rz is given.
        float y = 0, z = 0;
        object->getRotationAngles(ctx.time, *rx, ry ? *ry : y, rz ? *rz : z);
    }
    return static_cast<SOP_Node *>(display);
}

// --- Material menu ----------------------------------------------------------

namespace {
// Null until SOPsetCopMaterialTest sets it; until then the material menu offers "None" alone.
SOP_CopMaterialTest theCopMaterialTest = nullptr;
} // namespace

// Infinite and NaN values are refused along with those beyond the limit. With most at 100, the
// value -100 passes while 100.5 returns false and adds an error naming the parameter.
bool SOPcheckMagnitude(const char *parm, double value, double most)
{
    if (std::isfinite(value) && std::fabs(value) <= most)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "%s %g is out of range: at most %g.", parm, value, most);
    UTaddError("SOP", SOP_ERR_TEXT, text);
    return false;
}

// Fills out with n evenly spaced values from lo to hi, both included; a count below 2 is raised to
// 2. From 0 to 1 with n = 5 the step is 0.25, giving 0, 0.25, 0.5, 0.75 and 1.
void SOPevenValues(float lo, float hi, int n, std::vector<float> &out)
{
    n = std::max(n, 2);
    out.resize(size_t(n));
    // The step is a float before it is multiplied.
    const float step = (hi - lo) / float(n - 1);
    for (int i = 0; i < n - 1; i++)
        out[size_t(i)] = lo + float(i) * step;
    // Set directly, because multiplying the rounded step could miss hi by a little.
    out[size_t(n - 1)] = hi;
}

// The common frame of operators that edit a copy of input 0: lock, copy, parse the "group"
// parameter, then run edit if no error came up. Set copyGroup when edit changes the group. For a
// blank pattern edit gets a null group. The inputs are unlocked whether or not edit ran.
int SOP_Node::cookInputCopy(OP_Context &ctx, bool copyGroup, InputCopyEdit edit)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);
    GB_PrimitiveGroup *group = cookPrimitiveGroup("group", ctx.time, copyGroup);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
        (this->*edit)(ctx, group);
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Stops at the first point with an infinite or NaN component, the fourth one included, and clears
// the whole detail so that no such point is passed on. The error names that point's number.
bool SOPcheckFinitePoints(GU_Detail &gdp)
{
    for (unsigned i = 0; i < gdp.numPoints(); i++) {
        const UT_Vector4 &p = gdp.point(i)->getPos();
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) &&
            std::isfinite(p[3]))
            continue;
        char text[160];
        std::snprintf(text, sizeof text,
                      "Point %u is out of range: the parameters carry it past the "
                      "largest number.",
                      i);
        UTaddError("SOP", SOP_ERR_TEXT, text);
        gdp.clear();
        return false;
    }
    return true;
}

void SOPsetCopMaterialTest(SOP_CopMaterialTest test)
{
    theCopMaterialTest = test;
}

SOP_CopMaterialTest SOPgetCopMaterialTest() { return theCopMaterialTest; }

void SOPbuildCopMaterialMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max <= 0)
        return;
    const int limit = max - 1;
    int n = 0;
    auto add = [&](const char *token, const char *label) {
        addMenuEntry(items, n, limit, token, label);
    };
    add("", "None");
    OP_Node *root = OPgetRootNode();
    OP_Node *comp = root ? root->findChild("comp") : nullptr;
    if (comp && theCopMaterialTest) {
        // Depth first, each node before its children, without recursion:
        // networks from a synth may nest deeply.
        std::vector<OP_Node *> stack;
        // Pushed last to first, so that the first child comes off the stack first and the menu is
        // collected in network order.
        for (int i = comp->nChildren() - 1; i >= 0; i--)
            stack.push_back(comp->getChild(i));
        UT_String path;
        while (!stack.empty() && n < limit) {
            OP_Node *node = stack.back();
            stack.pop_back();
            if (!node)
                continue;
            if (node->getDataKind() == OP_DATA_IMAGE &&
                theCopMaterialTest(node)) {
                node->getFullPath(path);
                const char *p = path.buffer() ? path.buffer() : "";
                // Cuts off the six characters of "/comp/": "/comp/mat/wood" becomes "mat/wood",
                // the form in which SOP_Material looks a node up under comp.
                p = strlen(p) > 6 ? p + 6 : "";
                add(p, p);
            }
            // Done whether or not the node itself was listed, so materials inside other networks
            // are found too.
            for (int i = node->nChildren() - 1; i >= 0; i--)
                stack.push_back(node->getChild(i));
        }
    }
    items[n] = PRM_Name();
}

// --- The viewers' selection ---------------------------------------------------

namespace {

// The group names of the selections put on the output: those of the
// viewers' own point and primitive selections, so that a viewer showing
// the output finds its kind there.
const char *const thePointGroupName = "_dm_spoint_";
const char *const thePointName = "selectedPoints";
const char *const thePrimGroupName = "_dm_sprim_";
const char *const thePrimName = "selectedPrims";

// A selection of point groups counts as points, just as one of primitive groups counts as
// primitives below.
int isPointKind(int kind)
{
    return kind == GU_SELECT_POINT || kind == GU_SELECT_POINT_GROUP;
}

int isPrimKind(int kind)
{
    return kind == GU_SELECT_PRIM || kind == GU_SELECT_PRIM_GROUP;
}

// The numbers of a group's members, ascending.
std::vector<int> memberNumbers(const GB_ElementList &list, const GB_Group *g)
{
    std::vector<int> out;
    if (!g)
        return out;
    // Walking the element list, not the group, yields the numbers in ascending order even for an
    // ordered group; std::set_union in selectPrimitives needs both its ranges sorted.
    for (unsigned i = 0; i < list.entries(); i++)
        if (g->contains(list(i)))
            out.push_back(int(i));
    return out;
}

} // namespace

// Keeps the selection as element numbers, not pointers, so that it can be put on the geometry
// again after a cook has replaced the elements. Returns 1 if the kept selection changed. A null
// sel, or one that is neither of points nor of primitives, leaves kind at -1 and so clears what
// was kept.
int SOP_Node::selectPrimitives(int mode, const void *, int, const GU_Selection *sel)
{
    int kind = -1;
    std::vector<int> numbers;
    if (sel) {
        const GU_Detail *d = sel->getDetail();
        const int k = sel->getType();
        if (d && isPointKind(k)) {
            kind = GU_SELECT_POINT;
            numbers = memberNumbers(d->points(), sel->findPointGroup());
        } else if (d && isPrimKind(k)) {
            kind = GU_SELECT_PRIM;
            numbers = memberNumbers(d->primitives(), sel->findPrimGroup());
        }
    }
    // Adding works within one kind: with 1 and 3 kept, adding 3 and 5 gives 1, 3 and 5. Primitives
    // added to kept points replace them.
    if (mode == SOP_SELECT_ADD && kind >= 0 && kind == mySelectionKind) {
        std::vector<int> both;
        std::set_union(mySelected.begin(), mySelected.end(), numbers.begin(),
                       numbers.end(), std::back_inserter(both));
        numbers.swap(both);
    }
    if (kind == mySelectionKind && numbers == mySelected)
        return 0;
    mySelectionKind = kind;
    mySelected.swap(numbers);
    // The output shows the new selection at once. The one it holds may be
    // the asking viewer's own, which sel then points to and which already
    // shows it: that one is left alone.
    if (gdp && gdp->selection() != sel)
        gdp->setSelection(nullptr);
    applyKeptSelection();
    return 1;
}

// Builds a selection on gdp from the kept numbers. A detail that already has one is left as it is,
// so callers remove the old one first when the new one has to show. Numbers for which the detail
// returns no element are passed over, as may happen after a cook that made fewer of them.
void SOP_Node::applyKeptSelection()
{
    if (!gdp || mySelectionKind < 0)
        return;
    if (gdp->selection())
        return;
    std::unique_ptr<GU_Selection> sel;
    if (isPointKind(mySelectionKind)) {
        auto s = std::make_unique<GU_PointSelection>(gdp, thePointGroupName, 1,
                                                     thePointName);
        for (int n : mySelected)
            if (GEO_Point *pt = gdp->point(unsigned(n)))
                s->select(pt, 0);
        sel = std::move(s);
    } else {
        auto s = std::make_unique<GU_PrimSelection>(gdp, thePrimGroupName, 1,
                                                    thePrimName);
        for (int n : mySelected)
            if (GEO_Primitive *prim = gdp->primitive(unsigned(n)))
                s->select(prim, 0);
        sel = std::move(s);
    }
    // Done once after the last element is added and before the detail takes the selection over;
    // sel is empty after the move.
    sel->updateClosures();
    gdp->setSelection(std::move(sel));
}
