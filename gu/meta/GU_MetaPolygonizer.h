// Metaball surfaces: the metaballs of a detail are sorted into clusters
// that cannot meet (their boxes are parted by an empty slab along some
// axis), and each cluster is polygonised on a grid of its own where the
// summed densities reach 1. Point float attributes of the metaballs are
// carried to the new points weighted by density, and the new points get
// normals from the density gradients.
#pragma once

#include "gu/meta/GU_Polygonizer.h"
#include "math/UT_BoundingBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GB_PrimitiveGroup;
class GEO_MetaBallDensity;
class GEO_MetaLeaf;
class GEO_Primitive;

class GU_MetaClusterList {
public:
    // A null prefix means "mcluster"; internal is passed when the cluster
    // groups are made.
    explicit GU_MetaClusterList(const char *prefix = nullptr, int internal = 1);
    ~GU_MetaClusterList();

    // Replaces the clusters with those of detail's metaballs (those in
    // filter when given); each cluster becomes a primitive group of detail
    // named prefix and the first free number from 1. The groups stay in the
    // detail: the caller owns them.
    void build(GU_Detail *detail, const GB_PrimitiveGroup *filter);
    int entries() const { return int(myClusters.size()); }
    // Null / a zero box when index is out of range.
    GB_PrimitiveGroup *getGroup(int index) const;
    const UT_BoundingBox &getBounds(int index) const;
    void clear();

private:
    struct Leaf {
        GEO_Primitive *prim;
        UT_BoundingBox box;
    };
    struct Node {
        GB_PrimitiveGroup *group = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        std::vector<Leaf> leaves;
        UT_BoundingBox bounds;
    };
    static void split(Node &node);

    std::unique_ptr<Node> myRoot;
    std::string myPrefix;
    int myInternal;
    std::vector<Node *> myClusters;
};

class GU_MetaPolygonizer : public GU_Polygonizer {
public:
    class Kept;
    GU_MetaPolygonizer(GU_Detail *output, const GU_Detail *source, const GB_PrimitiveGroup *group,
                       Kept *kept = nullptr);
    ~GU_MetaPolygonizer() override;

    // The box of all gathered metaballs, grown a little; empty (minimum
    // above maximum) when there were none.
    const UT_BoundingBox &bounds() const { return myBounds; }
    int recordCount() const { return myRecordCount; }

    // The field of all metaballs at p, by brute force (for checks).
    float totalDensity(const UT_Vector3 &p) const;

protected:
    void beginEdge(GU_PolygonizerSample *s0, GU_PolygonizerSample *s1, int axis) override;
    void beginCell(GU_PolygonizerSample **corners) override;
    void pointCreated(GEO_Point *point) override;
    void setPointData(GEO_Point *point, unsigned char *data) override;
    int getDataSize() override { return myVertexFloats.empty() ? 0 : myVertexDataSize; }
    void polygonDone(GEO_PrimPoly *poly) override;
    void layerStart(int nx, int ny, float z, GU_PolygonizerSample *layer) override;
    void layerDone(int nx, int ny, GU_PolygonizerSample *layer) override;

private:
    struct Record {
        const GEO_Primitive *prim;
        const GEO_MetaLeaf *density;
        // The density when it is a plain metaball, whose quadric the layers
        // evaluate row by row; else null.
        const GEO_MetaBallDensity *ball;
        UT_BoundingBox box;
        int stamp;
    };
    // The records reaching a sample are a chain of nodes in one pool
    // (indices from 1; 0 ends a chain), the head kept in the sample; the
    // chains of a retired layer go back to the pool's free chain, so that
    // a sweep allocates only while its busiest layers grow the pool.
    struct ListNode {
        Record *record;
        uint32_t next;
    };

public:
    // The layers and the record chains' pool that outlive a polygonizer,
    // owned by a caller that polygonises again and again (a viewer's build
    // across its clusters): the next polygonizer given them reuses their
    // memory.
    class Kept : public GU_Polygonizer::Kept {
        friend class GU_MetaPolygonizer;
        std::vector<ListNode> myNodes;
    };

private:

    float field(const UT_Vector3 &p, int corners);
    static uint32_t head(const GU_PolygonizerSample *s)
    {
        return uint32_t(reinterpret_cast<uintptr_t>(s->user));
    }
    // Calls f for each record of the sample, the latest added first.
    template <typename F> void forEachRecord(const GU_PolygonizerSample *s, F f) const
    {
        if (!s)
            return;
        for (uint32_t i = head(s); i; i = myNodes[i - 1].next)
            f(myNodes[i - 1].record);
    }
    // Adds r to the sample's chain; false when the pool may not grow (the
    // memory budget, or past the indices a chain can hold), which refuses
    // the sweep.
    bool pushRecord(GU_PolygonizerSample &s, Record *r);

    std::vector<std::unique_ptr<Record>> myRecords; // sorted by zmin
    std::vector<ListNode> myNodes;
    Kept *myKeptPool = nullptr;
    uint32_t myFreeNode;
    size_t myNextPending;
    std::vector<Record *> myActive;
    int myRecordCount;
    UT_BoundingBox myBounds;
    int myStamp;
    GU_PolygonizerSample *myCorners[8];
    int myNormalOffset;
    // (source, output) offsets of the carried floats of each class.
    std::vector<std::pair<int, int>> myPointFloats;
    std::vector<std::pair<int, int>> myVertexFloats;
    std::vector<std::pair<int, int>> myPrimFloats;
    int myVertexDataSize;
    float myOriginX, myOriginY;
    int myNx, myNy;
};

// Polygonises the metaballs of source's group into into at the level of
// detail lod, as GU_Detail::polygonizeMetaballs does, reusing the layers of
// kept (none: fresh ones). False when a budget or the interrupt stopped it.
bool GUpolygonizeMetaballs(GU_Detail &into, const GU_Detail *source, float lod,
                           const GB_PrimitiveGroup *group, GU_MetaPolygonizer::Kept *kept,
                           UT_Interrupt *interrupt);

// The cell counts a sweep over bounds takes at the level of detail lod:
// size / m * lod * 10 on each axis, truncated and at most 256, where m is
// the box's smallest size (at least 0.001). Counts below 3 are left to the
// sweep, which raises them to 3. False when the box's x size is not
// positive (no metaball), and nothing is to be swept.
bool GUmetaDivisions(const UT_BoundingBox &bounds, float lod, int divisions[3]);
