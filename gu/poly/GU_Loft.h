// Point lofting: skins triangles between ordered rows of points, taken from
// two point groups or from consecutive faces. Rows can be closed, their
// seams and directions matched, and close points fused first; the stitcher
// walks both rows at once and always takes the shorter next triangle.
#pragma once

#include <vector>

class GB_PrimitiveGroup;
class GEO_Point;
class GU_Detail;
class UT_Interrupt;

// The loft request; every field 0 on construction.
struct GU_LoftParms {
    GB_PrimitiveGroup *outputGroup = nullptr; // receives every primitive made
    int keep = 0;        // faces: keep the source faces
    int match = 0;       // align the rows' seams and directions first
    int consolidate = 0; // fuse close points of the rows first
    float distance = 0;  // fusing distance
    int mode = 0;        // 1: a triangle's cost includes its row edge
    int close = 0;       // 1 close every row; 2 (faces) rows of closed faces
    int wrap = 0;        // faces: 1 loft last to first; 2 when the first is closed
    UT_Interrupt *interrupt = nullptr; // polled by the fusing (null: not)
};

typedef std::vector<GEO_Point *> GU_LoftRow;

// Lofts two rows: a line for two single points, else the (matched) rows
// stitched. 0.
int GUloftRows(GU_LoftRow &a, GU_LoftRow &b, GU_Detail *gdp, int match, int mode,
               GB_PrimitiveGroup *out, UT_Interrupt *interrupt = nullptr);
// Aligns b's (or a's) seam and direction to the other row; the outputs are
// the rows as they are when nothing changes.
// The seam search of two closed rows weighs every point of one against
// every point of the other and polls interrupt (null: not polled); false
// when it stopped there, and the rows are then not lofted.
bool GUmatchRows(const GU_LoftRow &a, const GU_LoftRow &b, GU_LoftRow &aOut, GU_LoftRow &bOut,
                 UT_Interrupt *interrupt = nullptr);
// The unit area normal of the row taken as a loop, negated.
void GUrowNormal(float n[3], const GU_LoftRow &row);
void GUstitchRows(const GU_LoftRow &a, const GU_LoftRow &b, GU_Detail *gdp, int mode,
                  GB_PrimitiveGroup *out);
// A closed triangle on p2, p1, p0 (in that order); none when degenerate.
void GUaddLoftTriangle(GEO_Point *p0, GEO_Point *p1, GEO_Point *p2, GU_Detail *gdp,
                       GB_PrimitiveGroup *out);
