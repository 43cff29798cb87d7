// The viewer's current selection on a detail: the points, edges, spline
// breakpoints, primitives or whole groups the user has picked. The
// elements live in the detail as groups so that drawing and operators can
// use them like any other group: every selection keeps a point closure
// (the points its elements use) and a primitive closure (the primitives
// that use those points), found by name each time. The kinds derive from
// this class; callers work through the virtual interface without knowing
// the kind.
#pragma once

#include "math/UT_MatrixFwd.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "util/UT_Color.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class GB_Element;
class GB_Group;
class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Breakpoint;
class GEO_Edge;
class GEO_Point;
class GEO_Primitive;
class GU_BreakpointSelection;
class GU_Detail;
class GU_EdgeSelection;
class GU_EdgeTable2D;
class GU_PointGroupSelection;
class GU_PointSelection;
class GU_PrimGroupSelection;
class GU_PrimSelection;
class GU_SkinNetworkParms;
class UT_BoundingBox;
struct GU_CapParms;
class UT_Plane;

// The kinds, as answered by getType.
enum GU_SelectionType {
    GU_SELECT_POINT = 0,
    GU_SELECT_EDGE = 1,
    GU_SELECT_BREAKPOINT = 2,
    GU_SELECT_PRIM = 3,
    GU_SELECT_POINT_GROUP = 4,
    GU_SELECT_PRIM_GROUP = 5
};

// How a pick or a step changes the selection.
enum GU_SelectionMode {
    GU_MODE_ADD = 0,
    GU_MODE_TOGGLE = 1,
    GU_MODE_REMOVE = 2,
    GU_MODE_REPLACE = 3
};

// Type bits of a pick record's first name.
enum GU_PickBits : int {
    GU_PICK_POINT = 0x1,
    GU_PICK_EDGE = 0x4,
    GU_PICK_PRIMITIVE = 0x20,
    GU_PICK_POINT_NORMAL = 0x40,
    GU_PICK_PRIM_NORMAL = 0x100,
    GU_PICK_BREAKPOINT = 0x200
};

// Bits of the viewport decoration mask switched off while a selection is
// drawn; GU_DECOR_PRIM_HIGHLIGHT asks for the primitive highlight instead.
enum : int {
    GU_DECOR_BASE = 0x16b,
    GU_DECOR_POINT = 0x90,
    GU_DECOR_BREAKPOINT = 0x290,
    GU_DECOR_PRIM_HIGHLIGHT = 0xfff
};

// The hit records of one pick pass. Record i starts with n, the number of
// names that follow it; name 1 holds the type bits, name 2 the element
// number, further names are kind-specific. A record that runs past length
// ints ends the walk.
struct GU_PickBuffer {
    const int *data = nullptr;
    int length = 0; // ints in data
    int count = 0;  // records

    // Calls fn (names, n) for each whole record; fn returns 0 to stop.
    template <typename F> void forEach(F fn) const
    {
        long pos = 0;
        for (int i = 0; i < count && data; i++) {
            if (pos >= length)
                return;
            int n = data[pos];
            if (n < 0 || pos + 1 + long(n) > long(length))
                return;
            if (!fn(data + pos + 1, n))
                return;
            pos += long(n) + 1;
        }
    }
};

// A lasso: its outline in window pixels (x and y alternating) and the
// projection of a 3D position into window coordinates.
struct GU_SelectRegion {
    const int *xy = nullptr;
    int count = 0;
    void *context = nullptr;
    void (*project)(const UT_Vector3 &pos, float *x, float *y, void *context) = nullptr;
};

// One picked element: a point or a primitive, an edge or a breakpoint.
struct GU_PickElement {
    GB_Element *element = nullptr;
    GEO_Edge *edge = nullptr;
    GEO_Breakpoint *breakpoint = nullptr;
    bool isNull() const { return !element && !edge && !breakpoint; }
};

// The extrusion record of the selections.
struct GU_SelectionExtrudeParms {
    int flagA = 0;
    int flagB = 0;
    float valueC = 0.0f;
    float valueD = 0.0f; // the edge kind's inset length
    float valueE = 0.0f;
    float valueF = 0.0f;
    UT_Vector3 direction = UT_Vector3(0.0f, 0.0f, 1.0f);
    float distance = 0.0f;
    int useNormals = 0;
    int flagG = 0; // the edge kind: limit the inset to half the edge
    int divisions = 2;
    float valueH = 0.0f;
    float valueI = 0.0f;
    int convertToPolygons = 0;
};

class GU_Selection {
public:
    GU_Selection(GU_Detail *detail, const char *name);
    // The copy for clone: the names, colour and saved positions of other,
    // bound to detail.
    GU_Selection(GU_Detail *detail, const GU_Selection &other);
    virtual ~GU_Selection();

    GU_Selection(const GU_Selection &) = delete;
    GU_Selection &operator=(const GU_Selection &) = delete;

    // The same selection for another detail of the same shape, with
    // groups of the same names.
    virtual std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const = 0;

    // -- Conversions between kinds ------------------------------------------
    // Group kinds count as their plain kind.
    virtual GU_Selection &assign(const GU_PrimGroupSelection &other);
    virtual GU_Selection &assign(const GU_PointGroupSelection &other);
    virtual GU_Selection &assign(const GU_BreakpointSelection &) { return *this; }
    virtual GU_Selection &assign(const GU_EdgeSelection &) { return *this; }
    virtual GU_Selection &assign(const GU_PrimSelection &) { return *this; }
    virtual GU_Selection &assign(const GU_PointSelection &) { return *this; }
    // The form for other's kind.
    GU_Selection &assignFrom(const GU_Selection &other);

    // -- Fixed answers ---------------------------------------------------
    virtual int getPickMask() const { return 0; }
    virtual int getPrimTypeMask() const { return -1; }
    virtual int getFaceTypeMask() const { return -1; }
    virtual int getDecorationMask() const { return GU_DECOR_BASE; }
    virtual int getType() const { return -1; }

    // -- Picking and stepping ------------------------------------------------
    // Applies a pick buffer in a mode; nonzero when the membership changed.
    virtual int selectPicked(const GU_PickBuffer &, GU_PickElement &first, int, int *,
                             const GU_SelectRegion *)
    {
        first = GU_PickElement();
        return 0;
    }
    virtual int selectNext(GU_PickElement &, int, int, int) { return 0; }
    virtual int selectPrevious(GU_PickElement &, int, int, int) { return 0; }
    // The picked element under the cursor; the selection does not change.
    virtual GU_PickElement findPicked(const GU_PickBuffer &, int, int *,
                                      const GU_SelectRegion *)
    {
        return GU_PickElement();
    }
    virtual int getPickPosition(const GU_PickElement &, const int *, UT_Vector3,
                                const UT_Vector3 &, UT_Vector3 &, int &onNormal, UT_Vector3 &,
                                int, float *, float *)
    {
        onNormal = 0;
        return 0;
    }
    virtual int getElementPosition(const GU_PickElement &, const int *, UT_Vector3 &)
    {
        return 0;
    }

    // -- Membership ----------------------------------------------------------
    // The single-element forms change only the selection's own members;
    // their caller updates the closures after a series of them.
    virtual int selectAll() { return 0; }
    virtual int select(const GEO_Breakpoint &, int) { return 0; }
    virtual int select(const GEO_Edge &, int) { return 0; }
    virtual int select(GEO_Primitive *, int) { return 0; }
    virtual int select(GEO_Point *, int) { return 0; }
    virtual int deselect(const GEO_Breakpoint &, int) { return 0; }
    virtual int deselect(const GEO_Edge &, int) { return 0; }
    virtual int deselect(GEO_Primitive *, int) { return 0; }
    virtual int deselect(GEO_Point *, int) { return 0; }
    virtual int deselectLast() { return 0; }
    virtual int toggleAll() { return 0; }
    virtual int toggle(const GEO_Breakpoint &, int) { return 0; }
    virtual int toggle(const GEO_Edge &, int) { return 0; }
    virtual int toggle(GEO_Primitive *, int) { return 0; }
    virtual int toggle(GEO_Point *, int) { return 0; }
    virtual GB_Group *updatePointClosure();
    virtual GB_Group *updatePrimClosure();
    // Both updates, point closure first.
    void updateClosures();

    // -- Positions -----------------------------------------------------------
    virtual void savePositions();
    // 0, or -1 when nothing was saved or the point closure changed size.
    virtual int restorePositions();

    virtual void clear();
    virtual void destroyGroups();
    // The detail's contents are about to be replaced under the selection
    // (a copy into it): detach drops every pointer into the old contents,
    // keeping the names of the groups the selection uses; attach finds
    // groups of those names among the new contents.
    virtual void detachContents() { mySaved.reset(); }
    virtual void attachContents() {}

    // -- Editing ---------------------------------------------------------------
    // 0 done, -1 nothing selected or not possible.
    virtual int deleteSelected() { return -1; }
    virtual int copySelected(int, const UT_Vector3 *, const char *) { return -1; }
    virtual void transform(const UT_Matrix4 &, int) {}
    virtual void translate(const UT_Vector3 &) {}
    virtual void moveAlongNormal(float) {}
    virtual void reverse() {}
    // New geometry across the selected elements, as the skin request
    // asks (the point-like kinds read its connectivity and its wrap, 1
    // closing what they build; the primitive kind skins its primitives),
    // capped as caps asks where the kind caps. 0 with result set, or -1.
    virtual int buildSurface(GU_SkinNetworkParms &, const GU_CapParms &, GEO_Primitive *&,
                             const GU_Selection *)
    {
        return -1;
    }
    virtual int extrude(const GU_SelectionExtrudeParms &) { return -1; }
    virtual int projectOntoPlane(const UT_Plane &plane);

    virtual int entries() const { return 0; }
    virtual const UT_Color *getMarkerStyle(const char *&font, float &size) const;
    virtual const UT_Color *getColor() const { return nullptr; }
    virtual int getBBox(UT_BoundingBox &) const { return 0; }

    // The stream form: the two closure names, then the kind's members.
    // 0, or -1.
    virtual int load(std::istream &is, int binary);
    // A new detail holding a copy of the selected elements (the caller
    // owns it).
    virtual std::unique_ptr<GU_Detail> extractDetail();
    // Appends suffix to the names of the selection's groups, renaming the
    // groups in the detail with them.
    virtual void appendSuffix(const char *suffix);

    // Point and primitive kinds only.
    virtual GU_Selection &unionGroup(const GB_Group &) { return *this; }
    virtual GU_Selection &subtractGroup(const GB_Group &) { return *this; }
    virtual GU_Selection &intersectGroup(const GB_Group &) { return *this; }
    virtual GU_Selection &xorGroup(const GB_Group &) { return *this; }

    // -- The closures ------------------------------------------------------
    GU_Detail *getDetail() const { return myDetail; }
    const char *pointClosureName() const { return myPointClosureName.c_str(); }
    const char *primClosureName() const { return myPrimClosureName.c_str(); }
    GB_PointGroup *findPointGroup() const;
    GB_PrimitiveGroup *findPrimGroup() const;
    // The closure groups as they stand, made (internal, empty) when absent.
    // Callers that write every member's bit themselves use these: emptying
    // first would be a second pass over a detail of millions.
    GB_PointGroup *getPointClosure();
    GB_PrimitiveGroup *getPrimClosure();
    // The same, emptied: what a kind's update refills.
    GB_PointGroup *emptiedPointClosure();
    GB_PrimitiveGroup *emptiedPrimClosure();
    size_t savedCount() const { return mySaved ? mySaved->size() : 0; }
    size_t savedCapacity() const { return mySaved ? mySaved->capacity() : 0; }
    // Makes the saved positions with room for n when there are none;
    // otherwise gives them room for exactly n, cutting the count to it (0
    // frees the storage).
    void resizeSavedPositions(unsigned n);

    // -- The lasso -----------------------------------------------------------
    // The scan table of an outline (an odd count drops its last int); a
    // closed outline is smoothed by a curve fit first. Null when nothing is
    // left.
    static std::unique_ptr<GU_EdgeTable2D> buildLassoPolygon(const int *xy, int count,
                                                             int closed);
    // 1 when the position lies inside the region (always for a null
    // region); builds the table into cache on first use. An outline that
    // yields no table holds nothing.
    static int insideRegion(const UT_Vector3 &pos, const GU_SelectRegion *region,
                            std::unique_ptr<GU_EdgeTable2D> &cache);

protected:
    // For selections that stand alone (tests of the detail's bookkeeping).
    GU_Selection();

    // Every primitive of the primitive closure is told that the points of
    // group moved, when the detail keeps caches.
    void notifyPointsMoved(const GB_Group *group, const GB_Group *prims);
    // n made unit length (when its length is above the smallest normal
    // float and not 1) times distance.
    static UT_Vector3 scaledNormal(UT_Vector3 n, float distance);
    // Passes each member of other's freshly updated point (primitive)
    // closure to the point (primitive) form of select, unordered, then
    // updates this selection's closures.
    void selectClosurePoints(const GU_Selection &other);
    void selectClosurePrims(const GU_Selection &other);
    // The member count of a kind's stream: binary one big-endian 32-bit
    // integer, text one number. 0, or -1 on a bad stream.
    static int readCount(std::istream &is, int binary, int &count);
    // Removes prim's vertices on the points of group; a primitive left
    // without vertices is deleted (freeMeta set when it was a meta
    // primitive), one that lost some has its caches invalidated. 1 when
    // the primitive changed.
    int removePointsFrom(GEO_Primitive *prim, const GB_PointGroup &group, int &freeMeta);
    // Adds to closure every primitive of the detail with a vertex on a
    // point of pts.
    void addPrimsUsingPoints(GB_PrimitiveGroup &closure, const GB_PointGroup &pts) const;
    // One picked element applied by pick mode to a selection kept as a list
    // of nodes: toggle removes a selected element or adds it, remove
    // removes it, replace empties the list at the first pick and then adds
    // what is missing, and adding (every other mode) adds what is missing.
    // find() answers the element's node or null, add() appends a node for
    // it and answers it, remove(node) drops a node, empty() drops them all.
    // first becomes the first node added (when adding, also the first one
    // found). 1 when the pick counts as a change.
    template <typename Node, typename Find, typename Add, typename Remove, typename Empty>
    static int applyPickMode(int mode, Node *&first, Find find, Add add, Remove remove,
                             Empty empty)
    {
        switch (mode) {
        case GU_MODE_TOGGLE:
            if (Node *have = find()) {
                remove(have);
            } else {
                Node *added = add();
                if (!first)
                    first = added;
            }
            return 1;
        case GU_MODE_REMOVE:
            if (Node *have = find()) {
                remove(have);
                return 1;
            }
            return 0;
        case GU_MODE_REPLACE:
            if (!first) {
                empty();
                first = add();
            } else if (!find()) {
                add();
            }
            return 1;
        default:
            if (Node *have = find()) {
                if (!first)
                    first = have;
                return 0;
            }
            Node *added = add();
            if (!first)
                first = added;
            return 1;
        }
    }
    // The highlight colour: magenta.
    const UT_Color &highlightColor() const { return myColor; }

private:
    GU_Detail *myDetail;
    std::string myPointClosureName;
    std::string myPrimClosureName;
    std::unique_ptr<std::vector<UT_Vector4>> mySaved;
    UT_Color myColor;
};
