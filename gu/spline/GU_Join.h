// Join: faces chained end to end into one face, or hulls side by side into
// one hull, in group order.
#pragma once

class GB_PrimitiveGroup;
class GEO_Hull;
class UT_Interrupt;

struct GU_JoinParms {
    int blend = 1;          // blend the meeting ends
    float bias = 0;         // handed to the attaches; the closing one gets 1 - bias
    float tolerance = 1.0f; // handed to the attaches
    int knotFlag = 1;       // handed to the attaches
    int uDirection = 1;     // hulls: 1 joins columns (U), 0 rows (V)
    int loop = 0;           // close the result on itself
    int keepPrims = 0;      // keep the inputs (set when nothing was joined)
    int proximity = 0;      // flip primitives so that the closest ends meet
    GB_PrimitiveGroup *prims = nullptr; // null: every face and hull
    // Set by the join: every member was attached (no interrupt, no failed
    // attach). Only then are the inputs deleted.
    int completed = 0;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// Flips next (and joined when needed) so that joined's last row meets
// next's first row with the columns in matching order.
void GUjoinOrientV(GEO_Hull *joined, GEO_Hull *next);
// The same across columns: joined's last column meets next's first.
void GUjoinOrientU(GEO_Hull *joined, GEO_Hull *next);
