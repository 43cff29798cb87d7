// The hole tree of a detail's closed faces (polygons, NURB and Bezier
// curves): faces that lie flat inside
// other coplanar faces are their children. Depths alternate between
// outlines and holes; a face whose normal points the same way as its
// parent's (the parent's counted reversed when it is flipped itself) is
// flipped. Bridging joins outlines with their holes; extrusion gives holes
// their thickness and depth signs from the tree.
#pragma once

#include "math/UT_BoundingBox.h"
#include "math/UT_Vector3.h"

#include <vector>

class GB_PrimitiveGroup;
class GEO_Face;
class GU_Detail;
class GU_Poll;
class UT_Interrupt;

// One face of the tree.
struct GU_HoleFace {
    GEO_Face *poly = nullptr;
    UT_Vector3 normal{0, 0, 0};
    UT_BoundingBox box;
    std::vector<int> children; // indices of the faces directly inside
    bool hole = false;         // at an odd depth
    bool flipped = false;      // winds the same way as its parent
    bool spliced = false;      // taken into its outline by a bridge
    int order = 0;             // the primitive's place in the detail's list
};

class GU_HoleInfo {
public:
    // Finds the nesting of the closed faces of grp (all when null) that
    // lie within distance of each other's plane and within angle degrees
    // of each other's normal. Repeated vertices are removed and degenerate
    // faces deleted from the detail. 0 with a tree, -1 when there is no
    // face or the build was interrupted (the tree is then empty). Polls
    // interrupt (null: does not poll).
    int build(GU_Detail &gdp, float distance, float angle, const GB_PrimitiveGroup *grp,
              UT_Interrupt *interrupt);
    // Sets the flipped flags from the outlines down.
    void markHoleOrientation();
    // Brings every face and its children to one curve type: a NURB face,
    // a set mixing types or Bezier curves of different orders become
    // Bezier curves of the set's highest order (polygons count as order
    // 2). The converted copies take the sources' places in the tree and
    // the sources are deleted. 0, or -1 when a conversion failed (the
    // tree is then left as it was for the faces not yet converted).
    int unifyHoleTypes(GU_Detail &gdp);

    std::vector<GU_HoleFace> &faces() { return myFaces; }
    const std::vector<GU_HoleFace> &faces() const { return myFaces; }
    bool interrupted() const { return myInterrupted; }

private:
    int buildTree(GU_Detail &gdp, float distance, float angle, const GB_PrimitiveGroup *grp,
                  const GU_Poll &intr);

    std::vector<GU_HoleFace> myFaces;
    bool myInterrupted = false;
};
