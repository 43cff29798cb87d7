// Polygon drawing in its four passes: outline, filled, pick outline and
// pick filled. Closed polygons of more than three vertices are filled
// through the polygon display cache (its split into convex pieces, made
// once per polygon); triangles and convex polygons go straight to GL, and
// polygons the split gives up on go to the render's concave tessellator.
// A split the synth's budget stopped fills the pieces it made.
// Vertices go through the current emitters (GR_VertexEmit).
#pragma once

#include "gr/GR_Render.h"
#include "gu/cache/GU_CurveCache.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GEO_PrimPoly;
class GR_DisplayOption;
class GR_Render;
class GU_DisplayAttribOffsets;
struct UT_PolygonScratch;

void GRdrawPolygonWire(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets);
void GRdrawPolygonShaded(GEO_PrimPoly *poly, GR_Render *r,
                         const GU_DisplayAttribOffsets *offsets);
void GRpickPolygonWire(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                       const GR_DisplayOption *dopt);
void GRpickPolygonShaded(GEO_PrimPoly *poly, GR_Render *r,
                         const GU_DisplayAttribOffsets *offsets, const GR_DisplayOption *dopt);

// The vertex limit of polygon splits and of the whole-polygon fills, which
// send longer outlines as several polygons that share the first vertex.
enum { GR_POLYGON_VERTEX_LIMIT = 65535 };

// Forgets the shared polygon cache and the refusals said (tests).
void GRresetPolygonCache();

// Says a refusal of a draw's work (samples, a split or a tessellation the
// synth's budget refused) of the detail owner (null: none known) on the
// thread's records, from which the view shows it on its status line. Every
// draw of the same refused shape refuses alike, so a refusal is said once
// while it is met round after round of the same drawer (GR_DrawRefusalRound):
// it is said again in the first round that meets it after a round of that
// drawer that did not, for another detail, or after GRforgetDrawRefusals.
// Outside any round, each refusal of a detail is said once.
void GRsayDrawRefusal(const std::string &refusal, const void *owner = nullptr);

// Forgets every refusal said (a new synth was loaded): the next draw that
// meets one says it.
void GRforgetDrawRefusals();

// One round of drawing by drawer (a viewport's draw of its scene) while it
// is open: the refusals it meets are those GRsayDrawRefusal compares with
// the drawer's last round. Rounds nest; the innermost one is met.
class GR_DrawRefusalRound {
public:
    explicit GR_DrawRefusalRound(const void *drawer);
    ~GR_DrawRefusalRound();
    GR_DrawRefusalRound(const GR_DrawRefusalRound &) = delete;
    GR_DrawRefusalRound &operator=(const GR_DrawRefusalRound &) = delete;

private:
    const void *myDrawer;
};

// The convex splitter's arrays that the fills of polygons and curves share
// from one draw to the next, so that shapes split again after they moved
// allocate nothing (main thread only).
UT_PolygonScratch &GRconvexScratch();

// Sends vertices count - 1 down to 0 (emit(i) sends vertex i) as one
// polygon, split into polygons that share vertex count - 1 when longer than
// the limit; concave polygons go to the render's tessellator. The counter
// is tested after a vertex is sent and before it counts that vertex: when
// it stands at the limit (and vertices 1 and 0 are still to come), a new
// polygon begins with vertex count - 1 and the vertex just sent, and the
// counter restarts at 1 before counting it. A polygon so holds at most
// limit + 1 vertices.
template <typename Emit>
void
GRfillWhole(GR_Render *r, int count, int concave, Emit emit)
{
    r->beginPolygon(concave);
    int sent = 0;
    for (int i = count - 1; i >= 0; i--) {
        emit(i);
        if (sent == GR_POLYGON_VERTEX_LIMIT && i > 1) {
            r->endPolygon();
            r->beginPolygon(concave);
            emit(count - 1);
            emit(i);
            sent = 1;
        }
        sent++;
    }
    r->endPolygon();
}

// Draws the words of a piece list over vertices 0 .. count - 1: runs of
// triangles, quadrilaterals and fans; indices past count are skipped.
template <typename Word, typename Emit>
void
GRfillPieceWords(GR_Render *r, const std::vector<Word> &words, int count, Emit emit)
{
    enum Open { NONE, TRIS, QUADS, FAN } open = NONE;
    auto end = [&]() {
        if (open == TRIS)
            r->endTriangles();
        else if (open == QUADS)
            r->endQuads();
        else if (open == FAN)
            r->endTriangleFan();
        open = NONE;
    };
    for (Word word : words) {
        const unsigned code = GUpieceMarker(word);
        if (code == GU_PIECE_LAST)
            break;
        switch (code) {
        case GU_PIECE_QUAD:
            if (open != QUADS) {
                end();
                r->beginQuads();
                open = QUADS;
            }
            break;
        case GU_PIECE_TRI:
            if (open != TRIS) {
                end();
                r->beginTriangles();
                open = TRIS;
            }
            break;
        case GU_PIECE_POLY:
            end();
            r->beginTriangleFan();
            open = FAN;
            break;
        case 0:
            if (size_t(word) < size_t(count))
                emit(int(word));
            break;
        default:
            break;
        }
    }
    end();
}

// Draws a piece list, its wide words when it has them.
template <typename Emit>
void
GRfillPieces(GR_Render *r, const GU_PieceList &pieces, int count, Emit emit)
{
    if (pieces.wide())
        GRfillPieceWords(r, pieces.wideWords(), count, emit);
    else
        GRfillPieceWords(r, pieces.words(), count, emit);
}

// Whether the words of a piece list hold at least one piece to draw.
template <typename Word>
bool
GRhasPieceWords(const std::vector<Word> &words)
{
    for (Word word : words) {
        const unsigned code = GUpieceMarker(word);
        if (code == GU_PIECE_TRI || code == GU_PIECE_QUAD || code == GU_PIECE_POLY)
            return true;
    }
    return false;
}

// Whether a piece list holds at least one piece to draw, in its wide words
// when it has them.
inline bool
GRhasPieces(const GU_PieceList &pieces)
{
    return pieces.wide() ? GRhasPieceWords(pieces.wideWords())
                         : GRhasPieceWords(pieces.words());
}
