// A record of a detail's topology: its element counts, the vertex count of
// every primitive, its attribute dictionaries and its groups with their
// members. Caches derived from a detail compare it against the record to
// learn whether only positions or values changed (the cache still holds)
// or the structure changed (the cache must be rebuilt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GEO_Detail;
class GB_GroupList;
class GB_ElementList;

class GU_DetailSnapshot {
public:
    // Aspects recorded and compared.
    enum {
        PRIMITIVE_COUNT = 0x1,
        POINT_COUNT = 0x2,
        VERTEX_COUNTS = 0x4,
        GROUPS = 0x8,
        ATTRIBUTES = 0x10,
        ALL = 0x1f
    };

    GU_DetailSnapshot();
    ~GU_DetailSnapshot();

    unsigned getFlags() const { return myFlags; }
    // Vertex counts are compared per primitive index, which only makes
    // sense once the primitive counts agree: that aspect brings the
    // primitive count with it.
    void setFlags(const unsigned &flags);

    void record(const GEO_Detail &gdp);
    // 1 when an enabled aspect of gdp differs from the record, else 0.
    int hasChanged(const GEO_Detail &gdp) const;

    void clear();
    void clearGroups();

    int primitiveCount() const { return myPrimCount; }
    int pointCount() const { return myPointCount; }

    struct AttribRecord {
        std::string name;
        int size;
        int type;
    };
    struct GroupRecord {
        std::string name;
        int entries;
        uint64_t signature;
    };
    // Member count and signature of group over its element list. The
    // signature sums a mixed hash of every member's index, so it does not
    // depend on the order of the members and every element, index 0
    // included, changes it.
    static void groupSignature(const GB_GroupList &groups, const char *name, int &entries,
                               uint64_t &signature);

private:
    unsigned myFlags;
    int myPrimCount;
    int myPointCount;
    std::vector<int> myVertexCounts;
    std::vector<AttribRecord> myAttribs[4]; // point, primitive, vertex, detail
    std::vector<GroupRecord> myGroups[2];   // point groups, primitive groups
};
