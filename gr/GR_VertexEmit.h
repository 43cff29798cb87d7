// The per-vertex emitters through which the drawing layer sends every
// vertex of its polygons: the colour emitter sends a vertex's colour (when
// the detail has one) and its position; the shaded emitter also sends its
// texture coordinate and normal. Before a detail is drawn the driver picks
// the members that match the attributes the detail carries, so that the
// inner loops make one indirect call a vertex and no attribute tests.
// Main thread only.
#pragma once

class GEO_Vertex;
class GU_DisplayAttribOffsets;
class RE_OGLRender;

typedef void (*GR_VertexFunc)(RE_OGLRender *r, const GEO_Vertex *v,
                              const GU_DisplayAttribOffsets *offsets);

// The current emitters (position only at start).
GR_VertexFunc GRgetColorVertexFunc();
GR_VertexFunc GRgetShadedVertexFunc();

// Chooses the colour emitter; skipRepeats drops a colour equal to the last
// one sent (while display lists are compiled).
void GRsetColorVertexFunc(int skipRepeats,
                          const GU_DisplayAttribOffsets &offsets);
// Chooses both emitters.
void GRsetVertexFuncs(int skipRepeats,
                      const GU_DisplayAttribOffsets &offsets);
void GRresetColorVertexFunc();
// Puts back emitters saved with the getters above.
void GRrestoreVertexFuncs(GR_VertexFunc color, GR_VertexFunc shaded);
void GRresetShadedVertexFunc();
// While set, GRsetVertexFuncs chooses the position-only shaded emitter.
void GRsetPositionOnly(int on);
int GRgetPositionOnly();

// The name of an emitter ("position", "pointCd", "general", ...), for
// tests and diagnostics; "" for an unknown function.
const char *GRvertexFuncName(GR_VertexFunc f);

// Where an emitter takes the values it sends besides the point's position
// and normal: its texture coordinate and its colour (0 none).
enum { GR_VERTEX_FROM_POINT = 1, GR_VERTEX_FROM_VERTEX = 2 };
struct GR_VertexSources {
    int uv;
    int cd;
    bool normal; // it sends the point's normal
};
// The sources of f when the values it sends depend on the vertex alone
// (not on the render's material, nor on the colour it sent last); false
// for the other members.
bool GRvertexFuncSources(GR_VertexFunc f, GR_VertexSources &out);

// Every process-wide emitter setting back to its start (tests).
void GRresetVertexFuncs();
