// Polygon drawing in its four passes: outline, filled, pick outline and
// pick filled. Closed polygons of more than three vertices are filled
// through the polygon display cache (its split into convex pieces, made
// once per polygon); triangles and convex polygons go straight to GL, and
// polygons the split gives up on go to the render's concave tessellator.
// Vertices go through the current emitters (GR_VertexEmit).
#pragma once

class GEO_PrimPoly;
class GR_DisplayOption;
class GR_Render;
class GU_DisplayAttribOffsets;

void GRdrawPolygonWire(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets);
void GRdrawPolygonShaded(GEO_PrimPoly *poly, GR_Render *r,
                         const GU_DisplayAttribOffsets *offsets);
void GRpickPolygonWire(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                       const GR_DisplayOption *dopt);
void GRpickPolygonShaded(GEO_PrimPoly *poly, GR_Render *r,
                         const GU_DisplayAttribOffsets *offsets, const GR_DisplayOption *dopt);

// The most vertices one GL polygon gets; longer outlines are sent as
// several polygons that share the first vertex.
enum { GR_POLYGON_VERTEX_LIMIT = 65535 };

// Forgets the shared polygon cache (tests).
void GRresetPolygonCache();
