/*
 * Keeps, for each point number, a doubly linked list of records that pair a vertex with its
 * primitive, so the users of a point are found without walking the detail. Construction fills the
 * lists through registerPrimitive, which pushes each record at the front with linkFirst. movePoint
 * and moveVertex unlink a record, give its vertex the new point and push the record on that
 * point's list. Linked records belong to the table, and its destructor deletes them.
 */
#include "geo/GEO_PointRef.h"
#include "geo/GEO_Detail.h"

GB_PointRefArray::GB_PointRefArray(int count) : myCount(count > 0 ? count : 0)
{
    if (myCount)
        myHeads.assign(size_t(myCount) + 1, nullptr);
}

GB_PointRefArray::GB_PointRefArray(const GB_Detail &gdp, const GB_Group *group)
    : GB_PointRefArray(int(gdp.numPoints()))
{
    if (!myCount)
        return;
    const GB_ElementList &prims = gdp.primitiveList();
    // A primitive group limits which primitives are registered, a point group which points get
    // records; a group of another kind counts as none.
    if (group && group->kind() == GB_Group::KIND_PRIMITIVE) {
        for (GB_Element *e = prims.head(group); e; e = prims.next(e, group))
            registerPrimitive(static_cast<GB_Primitive *>(e), nullptr);
        return;
    }
    const GB_Group *pg = group && group->kind() == GB_Group::KIND_POINT ? group : nullptr;
    // Records go in at the front, so walking the primitives backwards leaves the lists in
    // ascending primitive order. The forward walks, over a primitive group or a type mask, give
    // the reverse.
    for (unsigned i = prims.entries(); i-- > 0;)
        registerPrimitive(static_cast<GB_Primitive *>(prims.entry(i)), pg);
}

GB_PointRefArray::~GB_PointRefArray()
{
    for (GB_PointRef *h : myHeads)
        while (h) {
            GB_PointRef *n = h->next;
            delete h;
            h = n;
        }
}

void
GB_PointRefArray::linkFirst(GB_PointRef *r, int n)
{
    r->prev = nullptr;
    r->next = myHeads[size_t(n)];
    if (r->next)
        r->next->prev = r;
    myHeads[size_t(n)] = r;
}

void
GB_PointRefArray::registerPrimitive(GB_Primitive *prim, const GB_Group *pointGroup)
{
    struct Ctx {
        GB_PointRefArray *table;
        GB_Primitive *prim;
        const GB_Group *group;
    } ctx{this, prim, pointGroup};
    prim->forEachVertex(
        [](GB_Vertex &v, void *data) -> int {
            auto *c = static_cast<Ctx *>(data);
            GB_Element *pt = v.getBasePt();
            if (!pt || (c->group && !c->group->contains(pt)))
                return 0;
            int n = pt->getNum();
            if (n < 0 || n >= c->table->myCount)
                return 0;
            c->table->linkFirst(new GB_PointRef{c->prim, &v, nullptr, nullptr}, n);
            return 0;
        },
        &ctx);
}

void
GB_PointRefArray::unlink(GB_PointRef *r)
{
    if (r->prev) {
        r->prev->next = r->next;
    } else {
        // The first record of its list: find the list by its point.
        GB_Element *pt = r->vtx->getBasePt();
        int n = pt ? pt->getNum() : -1;
        // If the vertex has been given another point since, its number no longer leads to this
        // list, and the heads are compared one by one instead.
        if (n >= 0 && n < myCount && myHeads[size_t(n)] == r)
            myHeads[size_t(n)] = r->next;
        else
            for (GB_PointRef *&h : myHeads)
                if (h == r)
                    h = r->next;
    }
    if (r->next)
        r->next->prev = r->prev;
    r->next = r->prev = nullptr;
}

void
GB_PointRefArray::remove(GB_PointRef *r)
{
    if (!r)
        return;
    unlink(r);
    delete r;
}

GB_PointRef *
GB_PointRefArray::moveTo(GB_PointRef *r, GB_PointRefArray &other)
{
    unlink(r);
    // A record whose point has no list in the other table is deleted and null is returned, so the
    // caller may go on only with the returned pointer.
    GB_Element *pt = r->vtx->getBasePt();
    int n = pt ? pt->getNum() : -1;
    if (n >= 0 && n < other.myCount)
        other.linkFirst(r, n);
    else
        delete r, r = nullptr;
    return r;
}

int
GB_PointRefArray::movePoint(const GEO_Point *from, GEO_Point *to, const GB_Primitive *prim)
{
    if (!from || !to || from->getNum() < 0 || from->getNum() >= myCount || to->getNum() < 0 ||
        to->getNum() >= myCount)
        return -1;
    if (from == to)
        return 0;
    GB_PointRef *r = myHeads[size_t(from->getNum())];
    while (r) {
        // The successor is read first, since unlink clears r's links and linkFirst then points
        // them into the other list.
        GB_PointRef *n = r->next;
        if (!prim || r->prim == prim) {
            // Unlinking comes before setBasePt because unlink finds the head of a list through the
            // vertex's current point.
            unlink(r);
            r->vtx->setBasePt(to);
            // A vertex given another point changes the detail's topology.
            if (r->prim && r->prim->getParent())
                r->prim->getParent()->noteVertexChange();
            linkFirst(r, to->getNum());
        }
        r = n;
    }
    return 0;
}

int
GB_PointRefArray::moveVertex(GEO_Vertex *vertex, GEO_Point *to)
{
    GB_Element *from = vertex ? vertex->getBasePt() : nullptr;
    if (!from || !to || from->getNum() < 0 || from->getNum() >= myCount || to->getNum() < 0 ||
        to->getNum() >= myCount)
        return -1;
    GB_PointRef *r = myHeads[size_t(from->getNum())];
    while (r && r->vtx != vertex)
        r = r->next;
    if (!r)
        return -1;
    // Tested after the search, so a vertex with no record answers -1 even when it is already on
    // the target point.
    if (from == to)
        return 0;
    unlink(r);
    vertex->setPt(to);
    if (r->prim && r->prim->getParent())
        r->prim->getParent()->noteVertexChange();
    linkFirst(r, to->getNum());
    return 0;
}

GEO_PointRefTable::GEO_PointRefTable(const GEO_Detail &gdp, const GB_Group *group)
    : GB_PointRefArray(gdp, group)
{
}

GEO_PointRefTable::GEO_PointRefTable(const GEO_Detail &gdp, unsigned typeMask)
    : GB_PointRefArray(int(gdp.numPoints()))
{
    if (!myCount)
        return;
    for (GEO_Primitive *p = gdp.primitives().head(typeMask); p;
         p = gdp.primitives().next(p, typeMask))
        registerPrimitive(p, nullptr);
}
