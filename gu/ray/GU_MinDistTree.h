// Closest points on the polygons and meshes of a detail: a bounding-volume
// hierarchy over their pieces (a mesh cell as two triangles, a closed
// polygon as its plane region, an open polygon as its segments), answering
// for a point the nearest location with its distance, its piece's normal
// and its primitive. Among pieces of different primitives at the same
// distance the higher-numbered primitive wins, as a walk over the
// primitives from the last to the first that keeps only strictly smaller
// distances would decide.
//
// Other primitive types are not held; their numbers are listed for the
// caller, who asks those primitives directly.
#pragma once

#include "math/UT_Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GEO_Detail;
class GEO_Primitive;
class UT_Interrupt;

class GU_MinDistTree {
public:
    struct Hit {
        double dist2 = 0;            // squared distance
        UT_Vector3 pos;              // the closest location
        UT_Vector3 nml;              // the piece's unit normal (zero for a segment)
        int prim = -1;               // number of the primitive
    };

    // Replaces the tree by one over the polygons and meshes of gdp. Builds
    // charge at most byteBudget bytes; false (with error set, the tree
    // empty) past it, on non-finite positions, or when interrupt (null:
    // not polled) stops it.
    bool build(const GEO_Detail &gdp, size_t byteBudget, std::string *error = nullptr,
               UT_Interrupt *interrupt = nullptr);

    // The nearest location of the held pieces to p; false when the tree
    // holds nothing or p is not finite.
    bool closest(const UT_Vector3 &p, Hit &hit) const;

    // Numbers of the primitives the tree does not hold, in order.
    const std::vector<int> &otherPrimitives() const { return myOthers; }
    int pieceCount() const { return int(myPieces.size()); }

    // The tie rule: a candidate at squared distance d2 of primitive prim
    // replaces the kept one (kd2, kprim).
    static bool better(double d2, int prim, double kd2, int kprim)
    {
        return d2 < kd2 || (d2 == kd2 && prim > kprim);
    }

private:
    enum class Kind : uint8_t { Triangle, Polygon, Segment, Point };
    struct Piece {
        float lo[3], hi[3];
        int32_t first;  // first corner in myCorners
        int32_t count;  // corners (Polygon), else 3, 2 or 1
        int32_t prim;
        Kind kind;
        float nml[3];
    };
    struct Node {
        float lo[3], hi[3];
        int32_t first;  // leaf: first piece; interior: left child (right is first + 1)
        int32_t count;  // pieces of a leaf; 0 for an interior node
    };
    struct V3 {
        double x, y, z;
    };

    void clear();
    bool addPiece(Kind kind, const std::vector<V3> &corners, int prim, const V3 &nml);
    void buildNodes();
    double pieceDistance(const Piece &pc, const V3 &p, V3 &c) const;

    std::vector<V3> myCorners;
    std::vector<Piece> myPieces;
    std::vector<Node> myNodes;
    std::vector<int> myOthers;
    size_t myBudget = 0, mySpent = 0;
};
