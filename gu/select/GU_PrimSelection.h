// The selection of primitives: the members of one primitive group of the
// detail. Besides the closures it keeps the shared group: the unselected
// primitives that use a point of a selected one, which must hear of it
// when those points move.
#pragma once

#include "geo/GB_Group.h"
#include "gu/select/GU_ElementSelection.h"

class GU_PrimSelection : public GU_ElementSelection {
public:
    // Uses the primitive group named groupName (emptied with
    // clearExisting; not owned) or makes it (internal, owned).
    GU_PrimSelection(GU_Detail *detail, const char *groupName, int clearExisting,
                     const char *name);
    // Uses group, not owned.
    GU_PrimSelection(GU_Detail *detail, GB_PrimitiveGroup *group, const char *name);
    // The copy for clone: the groups of the same names in detail.
    GU_PrimSelection(GU_Detail *detail, const GU_PrimSelection &other);
    ~GU_PrimSelection() override;

    std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const override;
    GB_PrimitiveGroup *primGroup() const { return static_cast<GB_PrimitiveGroup *>(myGroup); }
    GB_PrimitiveGroup *sharedGroup() const { return myShared; }
    void setGroup(GB_PrimitiveGroup *group, int adopt) { replaceGroup(group, adopt); }
    // Deselects the selected primitives whose type shares no bit with
    // typeMask (keepMatching) or shares one (otherwise); 1 when any went.
    int deselectByType(unsigned typeMask, int keepMatching);

    using GU_Selection::assign;
    GU_Selection &assign(const GU_BreakpointSelection &other) override;
    GU_Selection &assign(const GU_EdgeSelection &other) override;
    GU_Selection &assign(const GU_PrimSelection &other) override;
    GU_Selection &assign(const GU_PointSelection &other) override;

    int getPickMask() const override { return GU_PICK_PRIMITIVE | GU_PICK_PRIM_NORMAL; }
    int getPrimTypeMask() const override { return 0xff; }
    int getFaceTypeMask() const override { return 0xf; }
    int getDecorationMask() const override { return GU_DECOR_PRIM_HIGHLIGHT; }
    int getType() const override { return GU_SELECT_PRIM; }
    const UT_Color *getColor() const override { return &highlightColor(); }

    int getPickPosition(const GU_PickElement &e, const int *typeBits, UT_Vector3 origin,
                        const UT_Vector3 &dir, UT_Vector3 &pos, int &onNormal,
                        UT_Vector3 &normal, int accurate, float *u, float *v) override;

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
    void savePositions() override;
    int restorePositions() override;

    int deleteSelected() override;
    int copySelected(int copies, const UT_Vector3 *offset, const char *groupName) override;
    void transform(const UT_Matrix4 &xform, int flag) override;
    void translate(const UT_Vector3 &delta) override;
    void moveAlongNormal(float distance) override;
    int projectOntoPlane(const UT_Plane &plane) override;
    void reverse() override;
    // A skin across the selected primitives, a network with the members
    // of second when that is a (plain) primitive selection: the request's
    // section groups become the selection groups, an empty one none (the
    // second alone moving to the first place). The new surface is capped
    // as caps asks. 0 with result set, or -1 when the skin fails.
    int buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &caps, GEO_Primitive *&result,
                     const GU_Selection *second) override;
    // Extrudes the selected faces along a path: the direction (or the
    // point normals), the distance, and an inset profile of divisions
    // rows; the new meshes become polygons on request. 0, or -1 for no
    // divisions or more than a mesh may have vertices.
    int extrude(const GU_SelectionExtrudeParms &p) override;
    int getBBox(UT_BoundingBox &box) const override;
    int load(std::istream &is, int binary) override;
    std::unique_ptr<GU_Detail> extractDetail() override;
    void appendSuffix(const char *suffix) override;
    void detachContents() override;
    void attachContents() override;

protected:
    int selectElement(GB_Element *e, int ordered) override;
    int deselectElement(GB_Element *e) override;
    int insideElement(GB_Element *e, const GU_SelectRegion *region,
                      std::unique_ptr<GU_EdgeTable2D> &cache) const override;
    int pickBits() const override { return getPickMask(); }
    // Empties the group and passes each member of other's primitive
    // closure to the primitive form of select.
    void selectPrimsOf(const GU_Selection &other, int useOrder);

private:
    void initClosures();
    // The shared group under the selection group's name (made when absent).
    void refreshSharedGroup();
    // Selects (mode 0), deselects (1) or toggles (2) every primitive that
    // uses a or b; 1 when any changed.
    int applyToUsers(const GEO_Point *a, const GEO_Point *b, int mode, int ordered);
    // Tells the shared group's primitives that the point closure moved.
    void notifyShared();

    GB_PrimitiveGroup *myShared;
};
