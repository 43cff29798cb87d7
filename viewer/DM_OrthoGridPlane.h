// The construction plane of an orthographic viewport: its grid covers
// whatever part of the plane the viewport shows. From the viewport's
// camera and pane size it works out the visible rectangle and draws,
// picks and answers picks only for the grid lines and points inside it;
// no grid lines at all when they would be less than 2 pixels apart.
//
// Plane coordinates (u, v) are origin + u·xAxis + v·yAxis; column line i
// is u = i·spacingX, row line j is v = j·spacingY, without bounds.
#pragma once

#include "viewer/DM_ConstructionPlane.h"

class DM_Viewport;

class DM_OrthoGridPlane : public DM_ConstructionPlane {
public:
    DM_OrthoGridPlane(DM_Viewport *viewport, const UT_Vector3 &origin,
                      const UT_Vector3 &xAxis, const UT_Vector3 &yAxis,
                      const UT_Vector3 &normal, float spacingX,
                      float spacingY, unsigned divisionsX,
                      unsigned divisionsY);
    // The plane a floor viewport makes for a view type (top, right, front
    // and any other orthographic type).
    static DM_OrthoGridPlane *forViewType(DM_Viewport *viewport, int type);

    // Always the single point (0, 0, 0).
    int getBounds(UT_BoundingBox &box) const override;
    void draw(RE_OGLRender &r, const UT_Vector3 &current) override;
    void drawForPick(RE_OGLRender &r, unsigned mask) override;
    // Names (0x8000, k, ~0u): the k-th visible column line; (0x8000, ~0u,
    // k): the k-th visible row line.
    int pickedLine(const unsigned *names, UT_Vector3 &a,
                   UT_Vector3 &b) const override;
    int pickedLine(int i, int j, UT_Vector3 &a, UT_Vector3 &b) const;
    int pickedPoint(int i, int j, UT_Vector3 &p) const override;

    // What the viewport shows of the plane: centre, size and the visible
    // lines of each family (first > last: none).
    struct Visible {
        float cu = 0, cv = 0, w = 0, h = 0;
        int colFirst = 1, colLast = 0;
        int rowFirst = 1, rowLast = 0;
        bool hasColumns() const { return colFirst <= colLast; }
        bool hasRows() const { return rowFirst <= rowLast; }
    };
    Visible visible() const;

    DM_Viewport *getViewport() const { return myViewport; }

private:
    UT_Vector3 toWorld(float u, float v) const;

    DM_Viewport *myViewport;
};
