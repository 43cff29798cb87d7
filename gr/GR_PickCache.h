// What the pick drawing culls with. A selection pass only records hits of
// what reaches the view volume, and a pick narrows that volume to a few
// pixels: whatever lies wholly outside one of its six planes cannot hit,
// so the pick drawing leaves it out before it reaches GL. Leaving out an
// item that cannot hit changes no hit record (names pushed around an item
// without a hit write nothing).
//
// GR_PickVolume holds the planes of the render's current view volume in
// the space of the vertices being sent (projection times modelview read
// back from GL). GR_PickCache is a bounding-volume tree over the
// primitives of one detail, kept by whoever draws that detail for picking
// (a detail look) so that a pick visits only the primitives near the pick
// box; it holds the positions of its build and is rebuilt when the detail
// changes shape (another detail, other counts, a new cache serial) or when
// its owner invalidates it after moving points.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class GEO_Hull;
class GEO_Primitive;
class GR_Render;
class GU_Detail;
class RE_OGLRender;

class GR_PickVolume {
public:
    // The volume of the render's current projection and modelview.
    explicit GR_PickVolume(RE_OGLRender *r);
    // The volume of a clip matrix (column-major, as GL keeps it; tests).
    explicit GR_PickVolume(const float clip[16]);

    // The planes (bit i for plane i) that the point lies outside of, with
    // a margin that keeps the test on the safe side of rounding.
    unsigned outcode(float x, float y, float z) const;
    // 1 when the box lies wholly outside one plane.
    int boxOutside(const float lo[3], const float hi[3]) const;
    // The planes (bit i for plane i) that the whole box lies outside of.
    unsigned boxOutcode(const float lo[3], const float hi[3]) const;
    // 1 when the box lies wholly inside every plane.
    int boxInside(const float lo[3], const float hi[3]) const;
    // 1 when every vertex of the primitive lies outside one same plane.
    int primitiveOutside(const GEO_Primitive *prim) const;

private:
    void setFrom(const float clip[16]);
    double myPlane[6][4];
};

// 1 when the pick drawing may leave out what lies outside the volume: the
// render is picking and not compiling a display list.
int GRpickCulls(const RE_OGLRender *r);

// The pick volume's outcode of every point of a hull's grid (row by row),
// for a pick that leaves out the cells and edges wholly outside one plane
// of the volume: a large mesh is one primitive, so the primitive tree
// cannot narrow it. Empty (nothing may be left out) unless the render
// culls picks and the grid is large enough to be worth the test.
std::vector<unsigned char> GRhullPickOutcodes(const GEO_Hull *hull, GR_Render *r);
// The grid of a hull in blocks of GR_HULL_PICK_BLOCK x GR_HULL_PICK_BLOCK
// points, row by row of blocks: six floats (low x, y, z, high x, y, z) a
// block, all six not numbers when a point of the block is not a number.
const unsigned GR_HULL_PICK_BLOCK = 16;
void GRhullBlockBounds(const GEO_Hull *hull, std::vector<float> &out);

class GR_PickCache {
public:
    GR_PickCache() = default;
    // The next use rebuilds the tree.
    void invalidate() { myValid = false; }
    // The indices of the primitives whose bounds meet the volume, in
    // ascending order, rebuilding the tree first when it is stale.
    // Primitives whose shape is not bounded by their vertices (spheres,
    // tubes, metaballs and the like) are always candidates.
    void candidates(const GU_Detail *gdp, const GR_PickVolume &volume,
                    std::vector<unsigned> &out);
    // How many times the tree was built (tests).
    int buildCount() const { return myBuilds; }
    // Rebuilds the tree when it is stale for the detail.
    void update(const GU_Detail *gdp);
    // The bounds of the hull's grid in blocks (GRhullBlockBounds), kept
    // with the tree: made at the first pick after each rebuild.
    const std::vector<float> &hullBlocks(const GEO_Hull *hull);
    // How many times block bounds were made (tests).
    int hullBlockBuilds() const { return myHullBlockBuilds; }

private:
    // A bounded primitive and its centre (doubled), in tree order.
    struct Item {
        float centre[3];
        unsigned prim;
    };
    struct Node {
        float lo[3], hi[3];
        unsigned first, count; // range of myItems
        int left = -1, right = -1;
    };
    int stale(const GU_Detail *gdp) const;
    void build(const GU_Detail *gdp);
    int buildNode(unsigned first, unsigned count, int depth);
    void visit(int node, const GR_PickVolume &volume, std::vector<unsigned> &out) const;

    const GU_Detail *myDetail = nullptr;
    unsigned myPoints = 0, myPrims = 0;
    int mySerial = 0;
    bool myValid = false;
    int myBuilds = 0;
    std::vector<float> myBounds;    // six floats a bounded primitive
    std::vector<Item> myItems;
    std::vector<unsigned> myAlways; // unbounded primitives
    std::vector<Node> myNodes;
    // Block bounds of the large hulls picked, by primitive number, with
    // the hull they were made for.
    struct HullBlocks {
        const GEO_Hull *hull = nullptr;
        std::vector<float> bounds;
    };
    std::map<unsigned, HullBlocks> myHullBlocks;
    int myHullBlockBuilds = 0;
};
