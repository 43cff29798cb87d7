// A finite, gridded plane in world space: a coordinate space (origin, x
// and y axes, normal) with a grid spacing and a number of divisions along
// each axis. It covers the rectangle from the origin to origin +
// divisionsX·spacingX·xAxis + divisionsY·spacingY·yAxis.
#pragma once

#include "math/UT_CoordSpace.h"
#include "math/UT_Vector3.h"

#include <iosfwd>

class UT_Args;
class UT_BoundingBox;

// The most divisions a stored plane may have along one axis: the grid is
// drawn and picked line by line and point by point, so a stored count of
// four billion would stall every redraw of the view that shows it.
const unsigned DM_REFPLANE_MAX_DIVISIONS = 10000;

// Plane codes of the axis-aligned constructor and of planeCode.
enum DM_PlaneCode {
    DM_PLANE_XY = 0,
    DM_PLANE_YZ = 1,
    DM_PLANE_ZX = 2,
    DM_PLANE_ABSENT = 3,
    DM_PLANE_CONSTRUCTION = 4,
    DM_PLANE_UNKNOWN = 5
};

class DM_RefPlane : public UT_CoordSpace {
public:
    // Through the world origin; with centre the grid is centred on it.
    DM_RefPlane(int axisCode, float spacingX, float spacingY,
                unsigned divisionsX, unsigned divisionsY, int centre);
    // At origin with the orientation of setOrientation.
    DM_RefPlane(const UT_Vector3 &origin, const UT_Vector3 &normal,
                const UT_Vector3 *xDirection, int normalise, float spacingX,
                float spacingY, unsigned divisionsX, unsigned divisionsY);
    // Through three points (the coordinate space they give); with an x
    // direction the orientation is then set from the plane's normal and it.
    DM_RefPlane(const UT_Vector3 &p0, const UT_Vector3 &p1,
                const UT_Vector3 &p2, const UT_Vector3 *xDirection,
                int normalise, float spacingX, float spacingY,
                unsigned divisionsX, unsigned divisionsY);
    // From an origin, x and y axes, a normal and the coordinate space's
    // normalise flag.
    DM_RefPlane(const UT_Vector3 &origin, const UT_Vector3 &xAxis,
                const UT_Vector3 &yAxis, const UT_Vector3 &normal, int flag,
                float spacingX, float spacingY, unsigned divisionsX,
                unsigned divisionsY);
    ~DM_RefPlane() override;
    DM_RefPlane(const DM_RefPlane &) = default;
    DM_RefPlane &operator=(const DM_RefPlane &) = default;

    const char *className() const override { return "DM_RefPlane"; }
    // Binary or text; 0, or -1 on any failure (fields read so far stay).
    int load(std::istream &is, int binary) override;

    // The axes from a normal and an optional x direction (ignored unless
    // perpendicular to the normal within 1e-5).
    void setOrientation(const UT_Vector3 &normal, const UT_Vector3 *xDirection,
                        int normalise);
    void setSpacing(float x, float y)
    {
        spacingX = x;
        spacingY = y;
    }
    void setDivisions(unsigned x, unsigned y)
    {
        divisionsX = x;
        divisionsY = y;
    }
    // The origin (plus offset) and the corners along x, far and along y.
    void getCorners(UT_Vector3 corners[4],
                    const UT_Vector3 *offset = nullptr) const;
    // 0 for a plane of no extent.
    virtual int getBounds(UT_BoundingBox &box) const;
    int fitToBox(const UT_BoundingBox &box, int square, int move);

    // The plane code of a command's plane word: null (option absent) 3;
    // "xy"/"yx" 0, "yz"/"zy" 1, "zx"/"xz" 2 in any case; other words 4
    // when they start with 'c', else 5.
    static int planeCode(const char *word);
    // The plane code of a command option that takes a plane word: value
    // (0 to 3) of option letter, 3 when the option is absent.
    static int planeCode(const UT_Args &args, int letter, int value = 0);

    UT_Vector3 savedNormal;
    int useSavedNormal = 0;
    float spacingX;
    float spacingY;
    unsigned divisionsX;
    unsigned divisionsY;
};
