// Polygon extrusion: every selected face of a detail is swept along a
// profile read in 2D (x the thickness, an offset of the outline inside the
// face's plane along mitred edge normals; y the depth, an offset along the
// face or point normals) into a side mesh of one row per profile sample,
// with optional front and back caps. Faces inside coplanar faces are
// holes: they are extruded with the signs that keep them moving with their
// outline, and the caps are joined with their holes by bridges.
#pragma once

#include "math/UT_Vector3.h"

#include <memory>
#include <vector>

class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Point;
class GEO_Primitive;
class GEO_Face;
class GEO_Hull;
class GU_Detail;
class GU_PolyConvexer;
class UT_Interrupt;

// What one extrusion does; owned by the caller, which may read back the
// four transform fields after an initialising run.
struct GU_ExtrudeParms {
    const GB_PrimitiveGroup *sourceGroup = nullptr; // faces to extrude; null: all
    const GEO_Primitive *crossSection = nullptr;    // the only profile when set
    const GU_Detail *crossSectionDetail = nullptr;  // detail of profile curves
    const GB_PrimitiveGroup *crossSectionGroup = nullptr; // its profiles; null: all
    int initExtrusion = 0;  // set the four transforms from the geometry
    int fuseMode = 0;       // 0 none, 1 clamp all points, 2 minimal set, 3 each face
    int keepSource = 0;     // 0: extruded faces are deleted
    int shareFaces = 0;     // caps use the side mesh's first and last rows
    int frontType = 0;      // 0 no front cap, 1 a face, 2 convex pieces
    int backType = 0;       // the same for the back cap
    int sideType = 4;       // side mesh connectivity (rows ... alternating triangles)
    int makeSides = 0;      // build the side meshes
    int referenceVertex = 0; // profile vertex that sits on the face
    float thickTranslate = 0;
    float depthTranslate = 0;
    float thickScale = 1;
    float depthScale = 1;
    GB_PrimitiveGroup *frontGroup = nullptr; // receives the front caps
    GB_PrimitiveGroup *backGroup = nullptr;  // receives the back caps
    GB_PrimitiveGroup *sideGroup = nullptr;  // receives the side meshes
    int pathMode = 0;                        // 0 offsets; 1 fixed direction; 2 normals
    UT_Vector3 pathDirection{0, 0, 0};       // direction of path mode 1
    float pathScale0 = 0; // path length along the direction or the normals
    float pathScale1 = 1; // scale of the last row along the face's first edge
    float pathScale2 = 1; // scale of the last row across it
    UT_Interrupt *interrupt = nullptr; // polled by the hole search and the caps (null: not)
    // The working arrays of the caps' convex splits, kept by the caller
    // (null: the call's own).
    GU_PolyConvexer *splitter = nullptr;
    int removeSharedSides = 0; // no side strips along edges two faces share
};

enum GU_ExtrudeFuse {
    GU_EXTRUDE_FUSE_NONE = 0,
    GU_EXTRUDE_CLAMP_ALL = 1,
    GU_EXTRUDE_CLAMP_MINIMAL = 2,
    GU_EXTRUDE_CLAMP_FACE = 3
};

// One extrusion call's engine.
class GU_Extrude {
public:
    // Fuse modes 1 to 3 give the clamping engine (clamp modes 0 to 2),
    // anything else the plain one.
    static std::unique_ptr<GU_Extrude> create(int fuseMode);
    virtual ~GU_Extrude();

    void extrude(GU_Detail &gdp, GU_ExtrudeParms &parms);

protected:
    GU_Extrude() = default;

    // Called once a face is set; 0 skips it.
    virtual int beginFace() { return 1; }
    // Moves the row points by thickness along the thickness directions and
    // depth along the depth directions.
    virtual void offsetRow(float thickness, float depth);
    // The row at fraction s of a path.
    virtual void transformRow(const GU_ExtrudeParms &parms, float s, float thickness,
                              float depth);
    virtual void endRow() {}
    // The thickness vertex i moves by for a row of thickness t.
    virtual float rowThickness(int i, float t) { return (void)i, t; }

    // The current face and its directions.
    GEO_Face *myFace = nullptr;
    int myAxis0 = 0, myAxis1 = 1; // projection axes of the face's plane
    UT_Vector3 myNormal{0, 0, 1};
    std::vector<UT_Vector3> myThickDir; // per face vertex
    std::vector<UT_Vector3> myDepthDir;
    std::vector<GEO_Point *> myRow; // the points of the row being placed
    std::vector<UT_Vector3> myFacePos; // the face's own positions
    // The call's interrupt (null: not polled), and whether a poll of it
    // stopped the call: the faces after the one in hand are not extruded.
    UT_Interrupt *myInterrupt = nullptr;
    bool myStopped = false;

private:
    int setFace(GU_Detail &gdp, GEO_Face *face, int normalOffset);
    void extrudeFace(GU_Detail &gdp, GU_ExtrudeParms &parms, GEO_Face *face, float ts,
                     float ds, int normalOffset);
    void sampleProfile(const GEO_Primitive *profile, const GU_ExtrudeParms &parms, float ts,
                       float ds);
    void build(GU_Detail &gdp, GU_ExtrudeParms &parms, int normalOffset);
    GEO_Hull *makeSideSurface(GU_Detail &gdp, const GU_ExtrudeParms &parms);
    void copyFaceToRow(GU_Detail &gdp, GEO_Hull *mesh, int row);
    GEO_Face *makeCap(GU_Detail &gdp, GEO_Hull *side, int row,
                          const GU_ExtrudeParms &parms);
    void initExtrusion(const GU_Detail &gdp, GU_ExtrudeParms &parms,
                       const std::vector<GEO_Face *> &faces);
    void findSharedSides(const GU_ExtrudeParms &parms, int normalOffset);
    bool isSharedSide(const GEO_Primitive &other, GEO_Point *a, GEO_Point *b,
                      const GU_ExtrudeParms &parms, int normalOffset) const;
    void splitSideMesh(GU_Detail &gdp, GEO_Hull *side, const GU_ExtrudeParms &parms);
    void pathFrame();

    // The profile of the face in hand, per call.
    std::vector<float> mySampleX, mySampleY;
    const GEO_Primitive *myProfile = nullptr; // the profile sampled last
    // Primitives of the start that use each point, made on first need.
    std::vector<std::vector<GEO_Primitive *>> myPointPrims;
    bool myPointPrimsMade = false;
    std::vector<int> mySharedSides;
    GB_PrimitiveGroup *myDeletions = nullptr;
    GB_PointGroup *myPointDeletions = nullptr;
    GB_PrimitiveGroup *myFronts = nullptr;
    GB_PrimitiveGroup *myBacks = nullptr;
    // Path frame of the face: its centre, first edge and the direction
    // across it in the face's plane.
    UT_Vector3 myCentre{0, 0, 0}, myFrameU{1, 0, 0}, myFrameV{0, 1, 0};
};

// The clamping engine: an inset stops short of the thickness at which a
// vertex would cross an edge of its face that it does not touch.
class GU_ExtrudeClamp : public GU_Extrude {
public:
    explicit GU_ExtrudeClamp(int clampMode) : myClampMode(clampMode) {}

protected:
    int beginFace() override;
    void offsetRow(float thickness, float depth) override;
    void transformRow(const GU_ExtrudeParms &parms, float s, float thickness,
                      float depth) override;
    float rowThickness(int i, float t) override;

private:
    void computeLimits();
    // Thickness values at which vertex i, moving along its thickness
    // direction, lies on the moving edge (j, k).
    void limitByEdge(int i, int j, int k);
    bool onMovingSegment(float s, int i, int j, int k) const;
    void lowerOrRaise(int v, float s);

    int myClampMode; // 0 all points, 1 minimal set, 2 individual face
    std::vector<float> myLower, myUpper;
    bool myLimitsMade = false;
    float myTolerance = 0; // 0.001 of the face's extent, per face
};
