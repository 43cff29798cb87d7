// Polygon reduction: lowers the number of closed triangles of a detail by
// collapsing edges one at a time, cheapest first. The cost of a collapse is
// the quadric error of the merged point against the planes of the
// triangles that met there, plus optional penalties for border edges,
// feature edges and edge length. Every other primitive is left alone.
#pragma once

#include <vector>

class GB_PrimitiveGroup;
class GEO_Detail;
class UT_Interrupt;

// One collapse of a reduction, in the order they were made.
struct GU_PRCollapse {
    int idA = 0;        // id of the surviving point before the collapse
    int idB = 0;        // id of the removed point before the collapse
    int idNew = 0;      // fresh id of the merged point
    int removed = 0;    // triangles the collapse removed
    float pos[3] = {0, 0, 0}; // merged position
    int targetPoint = -1;     // input point number of the target
};

typedef std::vector<GU_PRCollapse> GU_PRHistory;

// The request of one reduction; the caller owns it.
struct GU_PolyReduceParms {
    int numPolys = 10;          // target count when usePercentage is 0
    float percentage = 100.0f;  // target as a percentage of the triangles found
    int usePercentage = 0;      // 1: percentage; 0: numPolys
    int preventInversion = 0;   // refuse collapses that turn triangles over
    float borderWeight = 0.0f;  // weight of the border constraint planes
    float lengthWeight = 0.0f;  // weight of the squared edge length
    int keepEdges = 0;          // lock every point on a border edge
    int useOriginalPoints = 0;  // merged points stay on an input position
    // Polygons of featureDetail (those of featureGroup) mark feature edges.
    // Their point numbers are taken as point numbers of the reduced detail,
    // and are checked against its point count.
    const GEO_Detail *featureDetail = nullptr;
    const GB_PrimitiveGroup *featureGroup = nullptr;
    float featureWeight = 0.0f;
    int modifyDetail = 1;           // 0: only compute (and record) collapses
    GU_PRHistory *history = nullptr; // receives one record per collapse
    int outNextId = 0;          // point count, plus one per collapse
    int outTriangleCount = 0;   // closed triangles found at the start
    UT_Interrupt *interrupt = nullptr; // polled between collapses (null: not)
};
