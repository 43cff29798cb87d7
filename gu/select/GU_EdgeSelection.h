// The selection of edges: pairs of points that are consecutive vertices of
// some primitive. The selection keeps its own list of edges (no two the
// same, in either direction) rather than a group; its point closure holds
// the edges' points and its primitive closure every primitive that uses
// one of them. Editing through the edges dissolves them (two polygons that
// share an edge become one), copies them as segments, moves their points,
// builds strips across them and extracts them into a detail of their own.
#pragma once

#include "geo/GEO_Point.h"
#include "gu/select/GU_Selection.h"
#include "util/UT_LinkList.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class GB_AttribOffsetList;
class GEO_Face;
class GEO_PrimPoly;
struct GU_SelectionKeep;

// The two points of an edge as a plain value (the list nodes cannot be
// copied).
struct GU_EdgeEnds {
    GEO_Point *a = nullptr;
    GEO_Point *b = nullptr;
    GEO_Point *p0() const { return a; }
    GEO_Point *p1() const { return b; }
    operator GEO_Edge() const { return GEO_Edge(a, b); }
};

class GU_EdgeSelection : public GU_Selection {
public:
    GU_EdgeSelection(GU_Detail *detail, const char *name);
    // The copy onto another detail: the points of the same numbers there.
    GU_EdgeSelection(GU_Detail *detail, const GU_EdgeSelection &src);
    ~GU_EdgeSelection() override;

    std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const override;

    // The selected edges in the order they were added.
    const UT_LinkList &edges() const { return myEdges; }
    GEO_Edge *head() const { return static_cast<GEO_Edge *>(myEdges.head()); }
    static GEO_Edge *following(const GEO_Edge *e) { return static_cast<GEO_Edge *>(e->next()); }
    // n nodes: empty ones appended or nodes deleted from the end; the old
    // count.
    int resize(int n);
    // The node that is e or holds the same edge, or null.
    GEO_Edge *findEdge(const GEO_Edge &e) const;

    using GU_Selection::assign;
    GU_Selection &assign(const GU_BreakpointSelection &other) override;
    GU_Selection &assign(const GU_EdgeSelection &other) override;
    GU_Selection &assign(const GU_PrimSelection &other) override;
    GU_Selection &assign(const GU_PointSelection &other) override;

    int getPickMask() const override { return GU_PICK_EDGE; }
    int getDecorationMask() const override { return GU_DECOR_BASE | GU_DECOR_POINT; }
    int getType() const override { return GU_SELECT_EDGE; }
    int entries() const override { return myEdges.entries(); }

    int selectPicked(const GU_PickBuffer &buf, GU_PickElement &first, int mode,
                     int *firstTypeBits, const GU_SelectRegion *region) override;
    GU_PickElement findPicked(const GU_PickBuffer &buf, int selectedOnly, int *typeBits,
                              const GU_SelectRegion *region) override;
    int selectNext(GU_PickElement &first, int mode, int keep, int) override;
    int selectPrevious(GU_PickElement &first, int mode, int keep, int) override;
    int getPickPosition(const GU_PickElement &e, const int *typeBits, UT_Vector3 origin,
                        const UT_Vector3 &dir, UT_Vector3 &pos, int &onNormal,
                        UT_Vector3 &normal, int accurate, float *u, float *v) override;

    int selectAll() override;
    using GU_Selection::deselect;
    using GU_Selection::select;
    using GU_Selection::toggle;
    int select(const GEO_Breakpoint &b, int ordered) override;
    // A copy of e joins the list unless the same edge is selected.
    int select(const GEO_Edge &e, int ordered) override;
    int select(GEO_Primitive *prim, int ordered) override;
    int select(GEO_Point *pt, int ordered) override;
    int deselect(const GEO_Breakpoint &b, int) override;
    int deselect(const GEO_Edge &e, int) override;
    int deselect(GEO_Primitive *prim, int) override;
    int deselect(GEO_Point *pt, int) override;
    int toggle(const GEO_Breakpoint &b, int) override;
    int toggle(const GEO_Edge &e, int) override;
    int toggle(GEO_Primitive *prim, int) override;
    int toggle(GEO_Point *pt, int) override;
    int deselectLast() override;
    int toggleAll() override;

    GB_Group *updatePointClosure() override;
    GB_Group *updatePrimClosure() override;
    void clear() override;
    void destroyGroups() override;
    void reverse() override;
    // The edges held points of the old contents: they are dropped, with
    // what the closures kept.
    void detachContents() override;
    int getBBox(UT_BoundingBox &box) const override;
    // The edge count, then each edge's two point numbers; -1 on a bad
    // stream or a point number at or past the detail's point count (the
    // edges read before it stay selected).
    int load(std::istream &is, int binary) override;

    // -- Editing through the edges ----------------------------------------
    int deleteSelected() override;
    int copySelected(int copies, const UT_Vector3 *offset, const char *groupName) override;
    void transform(const UT_Matrix4 &xform, int flag) override;
    void translate(const UT_Vector3 &delta) override;
    int buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &caps, GEO_Primitive *&result,
                     const GU_Selection *second) override;
    int extrude(const GU_SelectionExtrudeParms &parms) override;
    std::unique_ptr<GU_Detail> extractDetail() override;

private:
    // Appends node (taken over) and indexes it.
    void appendNode(GEO_Edge *node);
    // Unlinks and deletes node.
    void destroyNode(GEO_Edge *node);
    void destroyAll();
    // Selects (mode 0), deselects (1) or toggles (2) each edge; 1 when any
    // changed.
    int applyEdges(const std::vector<GU_EdgeEnds> &edges, int mode);
    // Edge form of toggle over a pair of points.
    int toggleEdge(GEO_Point *a, GEO_Point *b);
    int step(GU_PickElement &first, int mode, int keep, int forward);
    // Every edge of the detail in stepping order.
    void allEdges(std::vector<GU_EdgeEnds> &out) const;
    // 1 when every point of the selected edges is at its number in the
    // detail's point list, so that the closures can be kept by number.
    int endsNumbered() const;
    // What the closures keep (made on first use).
    GU_SelectionKeep &kept();

    // -- Deleting ----------------------------------------------------------
    // Which ends of two open faces meet: 0 none, 1 a's last at b's first,
    // 2 a's last at b's last, 3 a's first at b's last, 4 a's first at b's
    // first.
    static int matchEnds(const GEO_Face *a, const GEO_Face *b);
    // Appends b's vertices to a at the matching end (the shared one once),
    // copying vertex values.
    static void joinFaces(GU_Detail *d, GEO_PrimPoly *a, GEO_PrimPoly *b, int how);
    // Merges two polygons across a connected run of the edges they share;
    // repoint(from, to) hears of each polygon used up (to null when nothing
    // is left of either). The merged polygon, or null when both were
    // consumed whole and deleted.
    GEO_PrimPoly *dissolvePolygonPair(
        GEO_PrimPoly *a, GEO_PrimPoly *b, const std::vector<GU_EdgeEnds> &chain,
        const GB_AttribOffsetList &attrs,
        const std::function<void(GEO_Primitive *, GEO_PrimPoly *)> &repoint);
    // Removes each entry's edges from its primitive, the highest numbered
    // primitive first; sides a curve keeps go to staying. 0, or -1 when a
    // primitive could not remove its edges.
    int deletePrimitiveEdges(
        std::vector<std::pair<GEO_Primitive *, std::vector<GU_EdgeEnds>>> &entries,
        std::vector<GU_EdgeEnds> &staying);

    struct KeyHash {
        size_t operator()(const std::pair<const void *, const void *> &k) const
        {
            return std::hash<const void *>()(k.first) * 31u ^ std::hash<const void *>()(k.second);
        }
    };
    using Key = std::pair<const void *, const void *>;
    static Key keyOf(const GEO_Point *a, const GEO_Point *b)
    {
        return a < b ? Key(a, b) : Key(b, a);
    }

    UT_LinkList myEdges;
    // Selected edges by their two points (unordered); edges with a missing
    // point are not indexed.
    std::unordered_map<Key, GEO_Edge *, KeyHash> myIndex;
    // The answer of findPicked for an edge that is not selected: it only
    // says that such an edge lies under the pointer and holds no points.
    GEO_Edge myPlaceholder;
    // The closures' members and the map from points to primitives, kept
    // between updates so that an update writes only the elements that
    // join or leave a closure (made on first use).
    std::unique_ptr<GU_SelectionKeep> myKeep;
};
