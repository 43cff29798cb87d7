// The selection of points: the members of one point group of the detail.
// Its point closure equals the group; its primitive closure holds every
// primitive that uses a selected point.
#pragma once

#include "geo/GB_Group.h"
#include "gu/select/GU_ElementSelection.h"

class GU_PointSelection : public GU_ElementSelection {
public:
    // Uses the point group named groupName (emptied with clearExisting;
    // not owned) or makes it (internal, owned).
    GU_PointSelection(GU_Detail *detail, const char *groupName, int clearExisting,
                      const char *name);
    // Uses group, not owned.
    GU_PointSelection(GU_Detail *detail, GB_PointGroup *group, const char *name);
    // The copy for clone: the group of the same name in detail.
    GU_PointSelection(GU_Detail *detail, const GU_PointSelection &other);

    std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const override;
    GB_PointGroup *pointGroup() const { return static_cast<GB_PointGroup *>(myGroup); }
    // Shows group as the selection: adopted (not owned) or copied.
    void setGroup(GB_PointGroup *group, int adopt) { replaceGroup(group, adopt); }

    using GU_Selection::assign;
    GU_Selection &assign(const GU_BreakpointSelection &other) override;
    GU_Selection &assign(const GU_EdgeSelection &other) override;
    GU_Selection &assign(const GU_PrimSelection &other) override;
    GU_Selection &assign(const GU_PointSelection &other) override;

    int getPickMask() const override { return GU_PICK_POINT | GU_PICK_POINT_NORMAL; }
    int getDecorationMask() const override { return GU_DECOR_BASE | GU_DECOR_POINT; }
    int getType() const override { return GU_SELECT_POINT; }
    const UT_Color *getMarkerStyle(const char *&font, float &size) const override;

    int getPickPosition(const GU_PickElement &e, const int *typeBits, UT_Vector3 origin,
                        const UT_Vector3 &dir, UT_Vector3 &pos, int &onNormal,
                        UT_Vector3 &normal, int accurate, float *u, float *v) override;
    int getElementPosition(const GU_PickElement &e, const int *typeBits,
                           UT_Vector3 &pos) override;

    using GU_Selection::deselect;
    using GU_Selection::select;
    using GU_Selection::toggle;
    int select(const GEO_Breakpoint &b, int ordered) override;
    int select(const GEO_Edge &e, int ordered) override;
    int select(GEO_Primitive *prim, int ordered) override;
    int select(GEO_Point *pt, int ordered) override;
    int deselect(const GEO_Breakpoint &b, int) override;
    int deselect(const GEO_Edge &e, int) override;
    int deselect(GEO_Primitive *prim, int) override;
    int deselect(GEO_Point *pt, int) override;
    int toggle(const GEO_Breakpoint &b, int ordered) override;
    int toggle(const GEO_Edge &e, int ordered) override;
    int toggle(GEO_Primitive *prim, int ordered) override;
    int toggle(GEO_Point *pt, int ordered) override;

    GB_Group *updatePointClosure() override;
    GB_Group *updatePrimClosure() override;

    int deleteSelected() override;
    int copySelected(int copies, const UT_Vector3 *offset, const char *groupName) override;
    void transform(const UT_Matrix4 &xform, int flag) override;
    void translate(const UT_Vector3 &delta) override;
    void moveAlongNormal(float distance) override;
    int buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &caps, GEO_Primitive *&result,
                     const GU_Selection *second) override;
    int extrude(const GU_SelectionExtrudeParms &parms) override;
    int getBBox(UT_BoundingBox &box) const override;
    int load(std::istream &is, int binary) override;
    std::unique_ptr<GU_Detail> extractDetail() override;

protected:
    int selectElement(GB_Element *e, int ordered) override;
    int deselectElement(GB_Element *e) override;
    int insideElement(GB_Element *e, const GU_SelectRegion *region,
                      std::unique_ptr<GU_EdgeTable2D> &cache) const override;
    int pickBits() const override { return getPickMask(); }
    // Fills the closures from the current group after construction.
    void initClosures();
    // Empties the group and passes each member of other's point closure
    // to the point form of select.
    void selectPointsOf(const GU_Selection &other, int useOrder);
};
