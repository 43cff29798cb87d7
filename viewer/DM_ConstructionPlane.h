// The working plane of the 3D viewers: a gridded reference plane that is
// drawn in the viewports, whose grid lines and points are snap targets,
// and which turns a pointer ray into a 3D position. It can be raised
// (a parallel working plane through an elevation point), move along its
// height direction (raised mode) or keep motion on the plane to eight
// directions (constrained mode).
#pragma once

#include "math/UT_Matrix4.h"
#include "viewer/DM_RefPlane.h"

class RE_OGLRender;

// Pick names of grid lines and points.
enum DM_GridPick : unsigned {
    DM_GRID_PICK_POINT = 0x4000,
    DM_GRID_PICK_LINE = 0x8000
};

class DM_ConstructionPlane : public DM_RefPlane {
public:
    DM_ConstructionPlane(int axisCode, float spacingX, float spacingY,
                         unsigned divisionsX, unsigned divisionsY, int centre);
    DM_ConstructionPlane(const UT_Vector3 &origin, const UT_Vector3 &normal,
                         const UT_Vector3 *xDirection, int normalise,
                         float spacingX, float spacingY, unsigned divisionsX,
                         unsigned divisionsY);
    DM_ConstructionPlane(const UT_Vector3 &p0, const UT_Vector3 &p1,
                         const UT_Vector3 &p2, const UT_Vector3 *xDirection,
                         int normalise, float spacingX, float spacingY,
                         unsigned divisionsX, unsigned divisionsY);
    DM_ConstructionPlane(const UT_Vector3 &origin, const UT_Vector3 &xAxis,
                         const UT_Vector3 &yAxis, const UT_Vector3 &normal,
                         int flag, float spacingX, float spacingY,
                         unsigned divisionsX, unsigned divisionsY);

    // Takes the plane (origin, axes, spacing, divisions) of a reference
    // plane; the anchor goes to its origin and elevation and raised mode
    // end.
    void copyPlaneFrom(const DM_RefPlane &plane);

    // Faces the view whose camera-to-world transform is given: the axes
    // are the view's, the grid keeps its spans and is centred on the view
    // axis at the distance of the world origin; elevation ends and the
    // anchor goes to the new origin.
    void alignToView(const UT_Matrix4 &cameraToWorld);

    void setElevation(const UT_Vector3 &point, int on);
    void resetElevation();
    void mirrorElevation();
    int isElevated() const { return myElevated; }
    const UT_Vector3 &getElevation() const { return myElevation; }
    const UT_Vector3 &getAnchor() const { return myAnchor; }
    void setAnchor(const UT_Vector3 &p) { myAnchor = p; }
    // The height direction: the normal, or the saved normal when in use.
    UT_Vector3 heightDirection() const;

    // The ray's point on the working plane: 0, or -1 when it misses both
    // ways. A ray parallel to the plane gives its origin's foot.
    int intersectRay(const UT_Vector3 &o, const UT_Vector3 &d,
                     UT_Vector3 &result, int storeAnchor);
    // The ray's point kept to the eight directions from the anchor; -1
    // when the ray misses.
    int constrainedPoint(const UT_Vector3 &o, const UT_Vector3 &d,
                         UT_Vector3 &result);
    // The point of the height line through the anchor nearest the ray.
    int raisedPoint(const UT_Vector3 &o, const UT_Vector3 &d,
                    UT_Vector3 &result);
    void projectPoint(UT_Vector3 &p) const;
    int onWorkingPlane(const UT_Vector3 &p) const;

    // Grid point (i, j): 1 and the point, or 0 outside the grid.
    virtual int pickedPoint(int i, int j, UT_Vector3 &point) const;
    // The ends of the grid line of pick names (mask, i, j) with i or j
    // ~0u: 2, or 0 when the names are no grid line.
    virtual int pickedLine(const unsigned *names, UT_Vector3 &a,
                           UT_Vector3 &b) const;

    virtual void draw(RE_OGLRender &r, const UT_Vector3 &current);
    virtual void drawForPick(RE_OGLRender &r, unsigned mask);
    // The dotted guide between the feet of the anchor and of the current
    // point (constrained mode).
    void drawConstraintGuide(RE_OGLRender &r, const UT_Vector3 &current);
    // Stretches the outline's corners along both axes so that they
    // enclose p.
    void encloseInOutline(UT_Vector3 corners[4], const UT_Vector3 &p) const;
    // Major lines: every nth line (0 none) is drawn 2 pixels wide.
    int isMajorLine(unsigned index, unsigned count, unsigned ruler) const;

    // Flags.
    int active = 1;
    int selected = 0;
    int raisedMode = 0;
    int constrainedMode = 0;
    int outlineFollows = 0;
    int gridVisible = 1;
    unsigned rulerX = 0, rulerY = 0;
    // Two settings that travel with the plane when it is copied (1 when it
    // is made); no operation of the viewer reads them.
    int settings[2] = {1, 1};

private:
    void init();

    int myElevated = 0;
    UT_Vector3 myElevation;
    UT_Vector3 myAnchor;
};

// Reads the construction plane colours from the scene colour table once;
// tests reset it.
void DMresetPlaneColors();
