// Fractal subdivision: midpoint displacement over polygons and hulls.
// Closed polygons are triangulated and every triangle split into four per
// pass, the new edge midpoints shared between neighbours and pushed along a
// direction (or the point normals) by seeded random amounts whose range
// shrinks from pass to pass; open polygons get a displaced midpoint on
// every segment; hulls are subdivided by their own refinement and their new
// points displaced.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class GEO_Point;
class GEO_Primitive;

// The most midpoint-table entries (and segment midpoints of open polygons,
// and points of a subdivided hull) one run may need; past it the run
// reports GU error 50 and leaves the geometry undisplaced.
enum : long long { GU_FRACTAL_MAX_ENTRIES = 5000000 };
// GU error 50: "Insufficient memory for the given parameters. Try
// reducing the divisions."
enum { GU_ERR_FRACTAL_MEMORY = 50 };

// The triangles of a run: records {a, b, c, owner} in pages of 512, so
// that the table grows without copying while it quadruples every pass.
class GU_FractalTriangles {
public:
    struct Record {
        GEO_Point *a, *b, *c;
        GEO_Primitive *owner;
    };
    enum { PAGE = 512 };

    // Appends a record, growing by one page when full; its index.
    std::size_t add(GEO_Primitive *owner, GEO_Point *a, GEO_Point *b, GEO_Point *c);
    // Adds the pages capacity needs; 0 frees every page.
    void resize(std::size_t capacity);
    Record &record(std::size_t i) { return myPages[i / PAGE]->records[i % PAGE]; }
    std::size_t count() const { return myCount; }
    std::size_t capacity() const { return myPages.size() * PAGE; }

private:
    struct Page {
        Record records[PAGE];
    };
    std::vector<std::unique_ptr<Page>> myPages;
    std::size_t myCount = 0;
};
