// Stitching of neighbouring faces and hulls: seams found or put in, seam
// points moved to a common place, tangents across seams aligned, partial
// seams matched line for line, and primitives attached to a target hull.
#pragma once

#include "math/UT_Vector4.h"

#include <vector>

class GB_Group;
class GB_NURBBasis;
class GEO_Face;
class GEO_Hull;
class GEO_Primitive;
class UT_Interrupt;

// The options of GU_Detail::stitch.
class GU_StitchParms {
public:
    GU_StitchParms() {}
    ~GU_StitchParms() {}

    int isU = 1;               // seams are columns (1) or rows (0)
    float tolerance = 1.0f;    // unit distance of the breakpoints beside a seam
    float bias = 0.0f;         // common seam between left (0) and right (1)
    float leftU = 1.0f;        // seam on the left primitive (unit)
    float rightU = 0.0f;       // seam on the right primitive (unit)
    float leftStart = 0.0f;    // extent of the left seam, other direction
    float leftEnd = 1.0f;
    float rightStart = 0.0f;   // extent of the right seam
    float rightEnd = 1.0f;
    int doTangent = 0;         // align tangents across every seam
    int fixedIntersection = 1; // keep seam points, move their neighbours
    float leftScale = 1.0f;    // tangent length factors
    float rightScale = 1.0f;
    int doStitch = 0;          // move the seam points to a common place
    int sharp = 1;             // full-multiplicity breakpoints at seams
    int loop = 0;              // also stitch the first primitive to the last
    GEO_Primitive *target = nullptr;  // hull every primitive is stitched to
    GB_Group *group = nullptr;        // primitives in order; null: all
    // When given, receives each call's output group (its owner destroys
    // the groups).
    std::vector<GB_Group *> *groupNames = nullptr;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// Message codes of the "GU" family used by the stitch.
enum GU_StitchError {
    GU_STITCH_ERR_KIND = 53,   // not all faces or all hulls
    GU_STITCH_ERR_TARGET = 54, // the target is no hull
};

// The seam range of a hull pair, shared by its point and tangent passes:
// first line of each side, line count of each side, matched lines (-1:
// not computed yet).
struct GU_SeamRange {
    int firstA = 0, firstB = 0, sizeA = 0, sizeB = 0, count = -1;
};

// Faces: the seam at unit u (with breakpoints tol either side) and its
// neighbouring vertices. -1 when the face has no vertices.
int GUfindFaceSeam(GEO_Face *face, float u, float tol, int &mid, int &prev, int &next);
// Hulls: the same on columns (isU) or rows. -1 for a hull without rows
// or columns.
int GUfindHullSeam(GEO_Hull *hull, float u, float tol, int &mid, int &prev, int &next,
                   int isU);
// A breakpoint at the real (At: unit) parameter; the index of the vertex
// (column, row) on it, or -1.
int GUinsertFaceBreakpoint(GEO_Face *face, float u, int sharp);
int GUinsertFaceBreakpointAt(GEO_Face *face, float u);
int GUinsertHullBreakpoint(GEO_Hull *hull, int isU, float u, int sharp);
int GUinsertHullBreakpointAt(GEO_Hull *hull, int isU, float u);
// Both seam points to (1 - bias) * left + bias * right.
void GUstitchFacePoints(GEO_Face *left, GEO_Face *right, float bias, int leftIndex,
                        int rightIndex);
// The seam columns of two hulls (a seam of constant u) over their matched
// range: sharp is the multiplicity flag (truncated), the four extents are
// left start, left end, right start and right end, and the five integers
// (first line of the left and of the right range, line counts of the left
// and right hull, number of lines, -1 while unset) are shared with the
// other hull operations of the pair and filled on first use.
void GUstitchHullPointsU(GEO_Hull *left, GEO_Hull *right, float bias, float sharp,
                         float leftStart, float leftEnd, float rightStart, float rightEnd,
                         int &firstLeft, int &firstRight, int &leftCount, int &rightCount,
                         int &count, int leftSeam, int rightSeam, int blendFirst, int blendLast);
// The same along a row (a seam of constant v).
void GUstitchHullPointsV(GEO_Hull *left, GEO_Hull *right, float bias, float sharp,
                         float leftStart, float leftEnd, float rightStart, float rightEnd,
                         int &firstLeft, int &firstRight, int &leftCount, int &rightCount,
                         int &count, int leftSeam, int rightSeam, int blendFirst, int blendLast);
// One common tangent direction across a seam from the two triples.
void GUalignSeamTangents(UT_Vector4 &p, UT_Vector4 &n, UT_Vector4 &m, UT_Vector4 &P,
                         UT_Vector4 &N, UT_Vector4 &M, int ip, int in, int im, int jp, int jn,
                         int jm, float bias, float leftScale, float rightScale, int fixed,
                         int blend);
void GUstitchFaceTangents(GEO_Face *left, GEO_Face *right, float bias, float leftScale,
                          float rightScale, int fixed, int lp, int ln, int lm, int rp, int rn,
                          int rm);
// The tangents of every line of a pair's seam range along columns (a seam of
// constant u): when count is negative the range is matched first and the
// five shared integers filled; blendFirst holds for the first line, the
// later lines blend.
void GUstitchHullTangentsU(GEO_Hull *left, GEO_Hull *right, float bias, int sharp,
                           float leftScale, float rightScale, float leftStart, float leftEnd,
                           float rightStart, float rightEnd, int &firstLeft, int &firstRight,
                           int &leftCount, int &rightCount, int &count, int fixed, int lp,
                           int ln, int lm, int rp, int rn, int rm, int blendFirst);
// The same along rows (a seam of constant v).
void GUstitchHullTangentsV(GEO_Hull *left, GEO_Hull *right, float bias, int sharp,
                           float leftScale, float rightScale, float leftStart, float leftEnd,
                           float rightStart, float rightEnd, int &firstLeft, int &firstRight,
                           int &leftCount, int &rightCount, int &count, int fixed, int lp,
                           int ln, int lm, int rp, int rn, int rm, int blendFirst);
// A face (the left side) against one row of a hull, blended; hp, hn and hm
// are columns of that row.
void GUstitchFaceHullTangentsU(GEO_Face *face, GEO_Hull *hull, float bias, float leftScale,
                               float rightScale, int row, int fixed, int fp, int fn, int fm,
                               int hp, int hn, int hm);
// The same against one column; hp, hn and hm are rows of that column.
void GUstitchFaceHullTangentsV(GEO_Face *face, GEO_Hull *hull, float bias, float leftScale,
                               float rightScale, int column, int fixed, int fp, int fn, int fm,
                               int hp, int hn, int hm);
// Lines put into both hulls so that the two unit intervals hold the same
// number of lines; that number, 0 when nothing can be paired.
int GUmatchHullSeams(GEO_Hull *a, GEO_Hull *b, float a0, float a1, float b0, float b1, int sharp,
                     int &firstA, int &firstB, int &sizeA, int &sizeB, int isU,
                     GB_NURBBasis *basis);
int GUhullSeamRange(GEO_Hull *hull, int columns, int sharpStart, int sharpEnd, float start,
                    float end, int &first, int &startIndex, int &endIndex);
