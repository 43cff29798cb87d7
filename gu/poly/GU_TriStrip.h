// Triangle strips: the closed polygons of a detail (or of a group) become
// triangle strip primitives grown greedily across shared edges whose
// orientation agrees; a polygon of m vertices adds m - 2 triangles and
// shares two vertices with its neighbour in the strip. Long strips can be
// cut into pieces of a bounded number of vertices. The polygons used are
// deleted (their points stay); the strips keep the primitive values and
// groups of the polygon each started from.
#pragma once

class GB_PrimitiveGroup;

struct GU_TriStripParms {
    int constrainLength = 0; // cut strips longer than maxLength
    int maxLength = 10;      // at least 3; raised to 3 and written back
    const GB_PrimitiveGroup *group = nullptr; // null: every polygon
    // Not read by the builder; callers leave them 0.
    int reserved[4] = {0, 0, 0, 0};
};
