#include "sop/SOP_Node.h"

#include <iostream>

#include "geo/GB_Group.h"
#include "geo/GB_Primitive.h"
#include "gu/GU_Detail.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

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
    if (!isBorrowed())
        delete gdp;
    gdp = nullptr;
    myParser.destroyAllTempGroups();
}

GU_Detail *SOP_Node::detailFromCache(void *data)
{
    return data ? static_cast<GU_Detail *>(static_cast<GEO_Detail *>(data))
                : nullptr;
}

void SOP_Node::cacheOutput(OP_Context &ctx)
{
    if (gdp)
        cacheData(static_cast<GEO_Detail *>(gdp), ctx);
}

void *SOP_Node::getCookedData(OP_Context &ctx)
{
    GU_Detail *d = getCookedGeo(ctx);
    return d ? static_cast<GEO_Detail *>(d) : nullptr;
}

void SOP_Node::newOutputDetail()
{
    gdp = new GU_Detail;
    mySopFlags &= ~SOP_FLAG_BORROWED;
}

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
    if (index == myDuplicateInput)
        myDuplicateCookCount = -1;
    OP_Network::inputChanged(index);
}

int SOP_Node::cookMe(OP_Context &ctx)
{
    int result = cookGeometry(ctx);
    // Groups made by patterns live only for the operator's own cook.
    myParser.destroyAllTempGroups();
    cacheOutput(ctx);
    return result;
}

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

GU_Detail *SOP_Node::getCookedGeo(OP_Context &ctx, int forceValid)
{
    if (void *d = findCachedData(ctx))
        return detailFromCache(d);
    cook(ctx);
    if (void *d = findCachedData(ctx))
        return detailFromCache(d);
    if (!forceValid)
        return nullptr;
    if (!gdp)
        gdp = new GU_Detail;
    else if (isBorrowed())
        newOutputDetail();
    else
        gdp->clear();
    cacheOutput(ctx);
    UTgetErrorManager()->clearErrors();
    getErrorManager().clearErrors();
    return gdp;
}

GU_Detail *SOP_Node::inputGeo(int input, OP_Context &ctx)
{
    OP_Node *in = getInput(input);
    if (!in || in->getDataKind() != 1)
        return nullptr;
    return detailFromCache(in->findCachedData(ctx));
}

int SOP_Node::duplicateInput(int input, OP_Context &ctx, GU_Detail *dest,
                             int copy)
{
    UT_Interrupt *interrupt = UTgetInterrupt();
    bool started = !interrupt || interrupt->opStart("Duplicating input");
    if (started) {
        if (isBorrowed())
            newOutputDetail();
        if (!dest)
            dest = gdp;
        bool done = false;
        OP_Node *in = getInput(input);
        SOP_Node *src = in && in->getDataKind() == 1
                            ? static_cast<SOP_Node *>(in)
                            : nullptr;
        if (src) {
            src->stealGlobalErrors();
            if (src->getErrorManager().getSeverity() < 3 &&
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
            UTaddError("OP", 1);
        }
        if (interrupt)
            interrupt->opEnd();
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int SOP_Node::duplicateSource(int input, OP_Context &ctx, int *changed)
{
    if (changed)
        *changed = 0;
    if (myDuplicateInput < 0)
        myDuplicateInput = input;
    else if (myDuplicateInput != input)
        std::cerr << "PROGRAMMING ERROR:  Each SOP may only have"
                  << " one duplicate source" << std::endl;

    OP_Node *in = getInput(input);
    SOP_Node *src = in && in->getDataKind() == 1 ? static_cast<SOP_Node *>(in)
                                                 : nullptr;
    if (src)
        src->stealGlobalErrors();
    if (!src || src->getErrorManager().getSeverity() >= 3) {
        UTaddError("SOP", 0);
        if (changed)
            *changed = 1;
    } else if ((mySopFlags & SOP_FLAG_REDUPLICATE) ||
               src->getCookCount() != myDuplicateCookCount ||
               !src->findCachedData(ctx)) {
        if (!src->cook(ctx)) {
            if (changed)
                *changed = 1;
        } else {
            GU_Detail *from = src->getCookedGeo(ctx, 0);
            if (isBorrowed()) {
                newOutputDetail();
                if (from)
                    gdp->merge(*from);
            } else if (from && from != gdp) {
                gdp->copy(*from, 0);
            }
            myDuplicateCookCount = src->getCookCount();
            mySopFlags &= ~SOP_FLAG_REDUPLICATE;
            if (changed)
                *changed = 1;
        }
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// --- Group patterns ---------------------------------------------------------

GB_Group *SOP_Node::parseKind(const char *pattern, GU_Detail *detail,
                              int primitive, int numeric, int elementTest,
                              int useExisting)
{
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
        UTaddError("SOP", 2, pattern);
    return *prims && *points;
}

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
        UTaddError("SOP", 2, pattern);
    if (addPrimPoints) {
        if (!*points)
            *points = static_cast<GB_PointGroup *>(
                myParser.createTempPointGroup(detail, "__SOP_PARSE_GPS__"));
        if (*prims && *points)
            addPrimitivePoints(*detail, **prims, **points);
    }
    return *prims && *points;
}
