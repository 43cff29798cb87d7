// The drawing routines of the primitive types other than polygons, one for
// each of the four passes (outline, filled, pick outline, pick filled),
// with the signature of the dispatch (GR_PrimDrawFn). The dispatch has
// asked the thinning test for the types it thins; meshes, fans, strips,
// spline surfaces and particle systems ask it per item inside.
#pragma once

#include "gr/GR_DetailRender.h"
#include "math/UT_MatrixFwd.h"

// Meshes: rows, columns and diagonals by connectivity; filled as one
// triangle strip per column band.
void GRdrawMeshWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                    GR_DisplayOption *, float, int &counter);
void GRdrawMeshShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float, int &counter);
void GRpickMeshWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                    GR_DisplayOption *, float, int &counter);
void GRpickMeshShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float, int &counter);

// Circles: the unit circle or disc under the primitive's transform.
void GRdrawCircleWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float lod, int &);
void GRdrawCircleShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float lod, int &);
void GRpickCircleWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float lod, int &);
void GRpickCircleShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float lod, int &);

// The colour of a primitive placed at its centre vertex (circles,
// spheres, tubes): its point's Cd, else its vertex's, pushed and set with
// alpha 1; 1 when pushed (the caller pops), 0 when it has neither.
int GRpushCentreColor(const GEO_Primitive *prim, GR_Render *r,
                      const GU_DisplayAttribOffsets *offsets);

// Triangle fans and strips: outlines triangle by triangle (each one item
// of the thinning test), filled as one GL fan or strip.
void GRdrawTriFanWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float, int &counter);
void GRdrawTriStripWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float, int &counter);
void GRdrawTriFanShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float, int &counter);
void GRdrawTriStripShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                          GR_DisplayOption *, float, int &counter);
void GRpickTriFanWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float, int &counter);
void GRpickTriStripWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float, int &counter);
void GRpickTriFanShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float, int &counter);
void GRpickTriStripShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                          GR_DisplayOption *, float, int &counter);

// Spline curves (NURB and Bezier): the curve from its display cache, its
// breakpoints, its hull and 'u', the interior of a closed curve; picking
// names the curve (0x30, number), its breakpoints (0x200, number) with
// (breakpoint number, -1) each, its hull edges and its normal.
void GRdrawCurveWire(GEO_Primitive *curve, GR_Render *, const GU_DisplayAttribOffsets *,
                     GR_DisplayOption *, float lod, int picking);
void GRdrawCurveShaded(GEO_Primitive *curve, GR_Render *, const GU_DisplayAttribOffsets *,
                       GR_DisplayOption *, float lod, int picking);
void GRdrawCurveFill(GEO_Primitive *curve, GR_Render *, const GU_DisplayAttribOffsets *,
                     GR_DisplayOption *, float lod, int picking);
void GRpickCurveWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                     GR_DisplayOption *, float lod, int &);
void GRpickCurveShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                       GR_DisplayOption *, float lod, int &);
// The dispatch's forms of the outline and filled passes.
void GRdrawCurveWireRoutine(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                            GR_DisplayOption *, float lod, int &);
void GRdrawCurveShadedRoutine(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                              GR_DisplayOption *, float lod, int &);
// A glyph at every (L + 1)th of count points (four floats each), from the
// first: drawn in the colour, or picked under (k, -1) for the kth.
void GRdrawCurveBreakpoints(const float *points, int count, int L, GR_Render *r,
                            const UT_Color &colour);
void GRpickCurveBreakpoints(const float *points, int count, int L, GR_Render *r);
// Forgets the shared curve cache (tests).
void GRresetCurveCache();

// Spline surfaces (NURB and Bezier). The outline is the isoparms at the
// breakpoints from the surface display cache; a trimmed surface shows
// their visible parts and its trim boundary.
class GB_Primitive;
class GU_SurfaceCache;
void GRdrawSurfaceWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                       GR_DisplayOption *, float lod, int &counter);
// With a trim primitive only that trim curve, dotted, when profiles are
// shown; without one the outline pass without the trim curves.
void GRdrawSurfaceProfiles(GEO_Primitive *surface, const GB_Primitive *trim, GR_Render *,
                           const GU_DisplayAttribOffsets *, GR_DisplayOption *, float lod,
                           int &counter, int picking);
void GRdrawSurfaceIsoparms(GEO_Primitive *surface, GR_Render *, const GU_DisplayAttribOffsets *,
                           float lod, int profileMode, unsigned pickMask, int picking,
                           int breakpointMode, const UT_Color &colour);
void GRdrawSurfaceHull(const GEO_Primitive *surface, GR_Render *, const UT_Color &colour);
// The breakpoint glyphs (character 8 of "Symbol" at 3) at every crossing of
// the row isoparms with the breakpoints along them, in colour (alpha 1)
// unless picking, each glyph then under the names (k, j): of an isoparm
// cache, and of a full-grid cache (none on a trimmed grid). A cache of the
// other form draws nothing.
void GRdrawSurfaceBreakpoints(GR_Render *, GU_SurfaceCache *cache, int wrapU, int wrapV,
                              const UT_Color &colour, int picking);
void GRdrawGridBreakpoints(GR_Render *, GU_SurfaceCache *cache, int wrapU, int wrapV,
                           const UT_Color &colour, int picking);
// Every control vertex's frame: a blue line from the surface point that
// belongs to it (computed when the surface's points are stale) to the
// vertex, and red strokes through that point along both directions.
void GRdrawSurfaceCVFrames(GEO_Primitive *surface, GR_Render *);
void GRdrawSurfaceTrimCurves(GR_Render *, const GEO_Primitive *surface, float lod);
// bounds: umin, umax, vmin, vmax.
void GRdrawTrimCurve(GR_Render *, const GEO_Primitive *surface, const GB_Primitive *trim,
                     const float bounds[4], float lod);
void GRpickSurfaceWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                       GR_DisplayOption *, float lod, int &counter);
void GRpickSurfaceProfiles(GEO_Primitive *surface, const GB_Primitive *trim, GR_Render *,
                           const GU_DisplayAttribOffsets *, GR_DisplayOption *, float lod,
                           int &counter);
// The filled pass: one triangle strip per grid row (the listed strips and
// triangles of a trimmed surface), hull and glyphs unlit on top; rows,
// columns and rows-and-columns types show their outline.
void GRdrawSurfaceShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                         GR_DisplayOption *, float lod, int &counter);
void GRdrawSurfaceFill(GEO_Primitive *surface, GR_Render *, const GU_DisplayAttribOffsets *,
                       float lod, int profileMode, unsigned pickMask, int picking,
                       int breakpointMode, const UT_Color &colour);
void GRpickSurfaceShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                         GR_DisplayOption *, float lod, int &counter);
// The surface's cache at a level of detail, as the full grid or as
// isoparms: its own when the detail keeps caches (or a current full grid
// of its own), else the shared one built for it. Null when there is
// nothing to draw.
GU_SurfaceCache *GRgetSurfaceCache(GEO_Primitive *surface, const GU_DisplayAttribOffsets *,
                                   float lod, int fullGrid);
// Forgets the shared surface cache and the trim samples (tests).
void GRresetSurfaceCache();

// Spheres and tubes (surfaces), metaballs and meta superquadrics (hull
// glyphs), in the primitive's own frame; the pick forms add the handles.
void GRdrawSphereWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float lod, int &);
void GRdrawSphereShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float lod, int &);
void GRpickSphereWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float lod, int &);
void GRpickSphereShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float lod, int &);
void GRdrawTubeWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                    GR_DisplayOption *, float lod, int &);
void GRdrawTubeShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float lod, int &);
void GRpickTubeWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                    GR_DisplayOption *, float lod, int &);
void GRpickTubeShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *, float lod, int &);
// The side strip of a tube over count floats of (x, 0, z) circle points,
// and with caps the bottom and top discs.
void GRdrawTubeSide(GR_Render *, const float *points, int count, float taper, int caps);
// The ten handle points (2, number, k) and eight handle lines (8, number,
// k) of a tube, in its frame.
void GRpickTubeHandles(GEO_Primitive *tube, GR_Render *, const GR_DisplayOption *);
// The six axis ends as points (names 2, number, then 1, 0, 3, 2, 5, 4 for
// -x, +x, -y, +y, -z, +z) and the three axis lines (names 8, number, then
// 0, 1, 2 for x, y, z), each group by the pick mask, in the primitive's
// frame (metaballs and superquadrics).
void GRpickAxisHandles(GEO_Primitive *prim, GR_Render *, const GR_DisplayOption *);
void GRdrawMetaBallHull(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float lod, int &);
void GRdrawMetaBallHullUnlit(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                             GR_DisplayOption *, float lod, int &);
void GRdrawMetaSQuadHull(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                         GR_DisplayOption *, float lod, int &);
void GRdrawMetaSQuadHullUnlit(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                              GR_DisplayOption *, float lod, int &);
void GRpickMetaBallWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *, float lod, int &);
void GRpickMetaBallShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                          GR_DisplayOption *, float lod, int &);
void GRpickMetaSQuadWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                         GR_DisplayOption *, float lod, int &);
void GRpickMetaSQuadShaded(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                           GR_DisplayOption *, float lod, int &);
// The ring in XY and the profiles in XZ and YZ of a superquadric of these
// exponents.
void GRdrawSuperquadricGlyph(GR_Render *, float exponentXY, float exponentZ);
// The number of sphere lists compiled, and forgetting them (tests).
int GRgetSphereListCount();
void GRresetSphereLists();

// Particle systems: streaks from the point velocity "v" (points at rest),
// the instance frame of each particle when the guide asks. smooth sets
// smooth shading for the drawing (the wireframe form).
class UT_Vector3;
void GRdrawParticles(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                     GR_DisplayOption *, int &counter, int smooth);
void GRdrawParticlesWire(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                         GR_DisplayOption *, float, int &counter);
void GRdrawParticlesUnlit(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                          GR_DisplayOption *, float, int &counter);
// The pick form of both views.
void GRpickParticles(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
                     GR_DisplayOption *, float, int &counter);
void GRdrawParticleFrame(const UT_Vector3 &pos, const UT_Vector3 &vel, float blur, GR_Render *,
                         const GR_DisplayOption *);
void GRdrawFrameAxes(const UT_Vector3 &pos, const UT_Matrix4 &m, GR_Render *,
                     const GR_DisplayOption *);
