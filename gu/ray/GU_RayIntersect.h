// Ray trees over primitives and the per-primitive ray cache that holds one.
// The trees themselves (building, ray and distance queries) belong to the
// ray-casting library; this layer only creates, validates and frees them.
#pragma once

class GEO_Primitive;

class GU_RayIntersect {
public:
    virtual ~GU_RayIntersect() {}
};

// A cached ray tree. Bit 0 of the flags word marks it dirty; a new cache
// starts dirty until it is built.
class GU_RayCache {
public:
    GU_RayCache() : myFlags(1), myTree(nullptr) {}
    ~GU_RayCache() { delete myTree; }
    GU_RayCache(const GU_RayCache &) = delete;
    GU_RayCache &operator=(const GU_RayCache &) = delete;

    unsigned flags() const { return myFlags; }
    int isValid() const { return (myFlags & 1u) == 0; }
    void markDirty() { myFlags |= 1u; }
    // Rebuilds the tree over prim (mode 0 for ray queries, 1 for
    // primitive against primitive intersection) and marks the cache clean.
    void build(GEO_Primitive *prim, int mode);
    GU_RayIntersect *tree() const { return myTree; }

private:
    unsigned myFlags;
    GU_RayIntersect *myTree;
};
