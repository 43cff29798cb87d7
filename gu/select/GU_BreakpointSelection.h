// The selection of spline breakpoints: the parameter positions where the
// spans of a NURB or Bezier curve or surface meet. The selection keeps a
// list of breakpoint records (a primitive, a u index and a v index, -1 for
// curves), never two equal ones. Its point closure holds the control
// points that define the selected breakpoints; its primitive closure every
// primitive that shares a point with a primitive carrying one.
#pragma once

#include "geo/GEO_SplineSurface.h"
#include "gu/select/GU_Selection.h"
#include "util/UT_LinkList.h"

#include <functional>

// A breakpoint as a plain value (the list records cannot be copied).
struct GU_BreakpointRef {
    GEO_Primitive *prim = nullptr;
    int u = -1;
    int v = -1;
    operator GEO_Breakpoint() const { return GEO_Breakpoint(prim, u, v); }
};

class GEO_PrimBezierCurve;
class GEO_PrimBezierMesh;
class GEO_PrimNURBMesh;
class GU_PrimNURBCurve;
class UT_IntArray;

class GU_BreakpointSelection : public GU_Selection {
public:
    GU_BreakpointSelection(GU_Detail *detail, const char *name);
    // The copy onto another detail: the primitives of the same numbers.
    GU_BreakpointSelection(GU_Detail *detail, const GU_BreakpointSelection &src);
    ~GU_BreakpointSelection() override;

    std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const override;

    GEO_Breakpoint *head() const { return static_cast<GEO_Breakpoint *>(myList.head()); }
    static GEO_Breakpoint *following(const GEO_Breakpoint *b)
    {
        return static_cast<GEO_Breakpoint *>(b->next());
    }
    // The record equal to b (same primitive, u and v), or null.
    GEO_Breakpoint *find(const GEO_Breakpoint &b) const;
    // 1 for the NURB and Bezier curves and surfaces.
    static int isSplinePrimitive(const GEO_Primitive *prim);

    using GU_Selection::assign;
    GU_Selection &assign(const GU_BreakpointSelection &other) override;
    GU_Selection &assign(const GU_EdgeSelection &other) override;
    GU_Selection &assign(const GU_PrimSelection &other) override;
    GU_Selection &assign(const GU_PointSelection &other) override;

    int getPickMask() const override { return GU_PICK_BREAKPOINT; }
    int getDecorationMask() const override { return GU_DECOR_BASE | GU_DECOR_BREAKPOINT; }
    int getType() const override { return GU_SELECT_BREAKPOINT; }
    int entries() const override { return myList.entries(); }

    int selectPicked(const GU_PickBuffer &buf, GU_PickElement &first, int mode,
                     int *firstTypeBits, const GU_SelectRegion *region) override;
    GU_PickElement findPicked(const GU_PickBuffer &buf, int selectedOnly, int *typeBits,
                              const GU_SelectRegion *region) override;
    int selectNext(GU_PickElement &first, int mode, int keep, int) override;
    int selectPrevious(GU_PickElement &first, int mode, int keep, int) override;
    int getPickPosition(const GU_PickElement &e, const int *typeBits, UT_Vector3 origin,
                        const UT_Vector3 &dir, UT_Vector3 &pos, int &onNormal,
                        UT_Vector3 &normal, int accurate, float *u, float *v) override;
    int getElementPosition(const GU_PickElement &e, const int *typeBits,
                           UT_Vector3 &pos) override;

    int selectAll() override;
    using GU_Selection::deselect;
    using GU_Selection::select;
    using GU_Selection::toggle;
    // A copy of b joins the list unless an equal record is there.
    int select(const GEO_Breakpoint &b, int ordered) override;
    int select(const GEO_Edge &, int) override { return 0; }
    int select(GEO_Primitive *prim, int ordered) override;
    int select(GEO_Point *pt, int ordered) override;
    int deselect(const GEO_Breakpoint &b, int) override;
    int deselect(const GEO_Edge &, int) override { return 0; }
    int deselect(GEO_Primitive *prim, int) override;
    int deselect(GEO_Point *pt, int) override;
    int toggle(const GEO_Breakpoint &b, int) override;
    int toggle(const GEO_Edge &, int) override { return 0; }
    int toggle(GEO_Primitive *prim, int) override;
    int toggle(GEO_Point *pt, int) override;
    int deselectLast() override;
    int toggleAll() override;

    GB_Group *updatePointClosure() override;
    GB_Group *updatePrimClosure() override;
    void savePositions() override;
    void clear() override;
    // The records held primitives of the old contents: they are dropped.
    void detachContents() override
    {
        GU_Selection::detachContents();
        destroyAll();
    }
    void destroyGroups() override;
    int getBBox(UT_BoundingBox &box) const override;
    // The record count, then each record (primitive number, u, v); the
    // reader's answer (-1 on a bad stream or a missing primitive; the
    // records read before it stay selected).
    int load(std::istream &is, int binary) override;
    std::unique_ptr<GU_Detail> extractDetail() override;

    int deleteSelected() override;
    int copySelected(int copies, const UT_Vector3 *offset, const char *groupName) override;
    void transform(const UT_Matrix4 &xform, int flag) override;
    void translate(const UT_Vector3 &delta) override;
    int buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &caps, GEO_Primitive *&result,
                     const GU_Selection *second) override;
    int extrude(const GU_SelectionExtrudeParms &parms) override;

private:
    void destroyAll();
    // Appends a copy of b (the caller knows it is not selected) and answers it.
    GEO_Breakpoint *append(const GEO_Breakpoint &b);
    int step(GU_PickElement &first, int mode, int keep, int forward);
    // Every breakpoint of the spline primitives, in stepping order.
    void allBreakpoints(std::vector<GU_BreakpointRef> &out) const;
    // The breakpoints of the primitive for the spline moves: u indices
    // and v indices of the selected records on it.
    void indicesOn(const GEO_Primitive *prim, std::vector<int> &u, std::vector<int> &v) const;
    // Calls the move of its kind on every NURB or Bezier curve and surface
    // carrying selected breakpoints, with their u (and v) indices.
    void moveBreakpoints(
        const std::function<void(GU_PrimNURBCurve &, const UT_IntArray &)> &moveCurve,
        const std::function<void(GEO_PrimNURBMesh &, const std::vector<int> &,
                                 const std::vector<int> &)> &moveSurface,
        const std::function<void(GEO_PrimBezierCurve &, const UT_IntArray &)> &moveBezierCurve,
        const std::function<void(GEO_PrimBezierMesh &, const std::vector<int> &,
                                 const std::vector<int> &)> &moveBezierSurface);

    UT_LinkList myList;
    // The answer record of findPicked for an unselected breakpoint.
    GEO_Breakpoint myAnswer;
};

// The selectable breakpoints of a spline primitive, surfaces by v index
// first and u index second (v -1 for curves).
void GUbreakpointsOf(GEO_Primitive *prim, std::vector<GU_BreakpointRef> &out);
