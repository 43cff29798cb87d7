// Triangle strips: the closed polygons of a detail (or of a group) become
// triangle strip primitives grown greedily across shared edges whose
// orientation agrees; a polygon of m vertices adds m - 2 triangles and
// shares two vertices with its neighbour in the strip. Long strips can be
// cut into pieces of a bounded number of vertices. The polygons used are
// deleted (their points stay); the strips keep the primitive values and
// groups of the polygon each started from.
#pragma once

#include <memory>

class GB_PrimitiveGroup;
class GU_Detail;

// What the strip builder keeps from one build to the next: its tables run
// to tens of bytes a triangle, and a caller that builds again (an operator
// cooking anew) keeps them, so that a build reuses their memory instead of
// taking fresh pages. A scratch serves one build at a time.
class GU_TriStripScratch {
public:
    GU_TriStripScratch();
    ~GU_TriStripScratch();
    GU_TriStripScratch(const GU_TriStripScratch &) = delete;
    GU_TriStripScratch &operator=(const GU_TriStripScratch &) = delete;

private:
    friend class GU_Detail;
    struct Tables;
    std::unique_ptr<Tables> myTables;
};

struct GU_TriStripParms {
    int constrainLength = 0; // cut strips longer than maxLength
    int maxLength = 10;      // at least 3; raised to 3 and written back
    const GB_PrimitiveGroup *group = nullptr; // null: every polygon
    // The tables kept between builds; null: the build takes its own.
    GU_TriStripScratch *scratch = nullptr;
    // Not read by the builder; callers leave them 0.
    int reserved[4] = {0, 0, 0, 0};
};
