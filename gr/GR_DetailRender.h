// The geometry drawing layer's entry points and passes: a viewer hands each
// detail to a GR_DetailRender with the render, its display options and a
// level of detail, in wireframe, shaded or plain shaded form. The passes
// walk the primitives (highlighted, excluded, type mask, thinning), give
// each the colour or material it asks for and send it to the drawing
// routine of its type; decorations are drawn around them. Every render
// state and display option changed by a call is restored before it
// returns. Main thread only.
#pragma once

#include "util/UT_Color.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GR_MaterialSource;
class GB_Group;
class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Primitive;
class GEO_SplineSurface;
class GR_DisplayOption;
class GR_MeshArrays;
class GR_PickCache;
class GR_PickVolume;
class GR_Render;
class GU_Detail;
class GU_DisplayAttribOffsets;
class GU_Selection;
class RE_OGLMaterial;
class RE_OGLRender;

// What a viewer's selection on the detail highlights: its kind (0 and 4
// points, 3 and 5 primitives, others neither; -1 for no selection) and its
// point and primitive groups (null when absent or empty).
struct GR_Highlight {
    int kind = -1;
    const GB_PointGroup *points = nullptr;
    const GB_PrimitiveGroup *prims = nullptr;
    // The detail's excluded primitives: skipped by every pass.
    const GB_PrimitiveGroup *excluded = nullptr;
    // The selection itself (its own pick kinds and overlays).
    const GU_Selection *selection = nullptr;

    int present() const { return kind >= 0; }
    int isPointKind() const { return kind == 0 || kind == 4; }
    int isPrimKind() const { return kind == 3 || kind == 5; }
};

// Kinds of pickable items: the bits of the display options' pick mask and
// the first name of each item's names. Polygons, curves and circles answer
// either primitive bit with the name GR_PICK_FACE_NAME and either normal
// bit with GR_PICK_FACE_NORMAL_NAME.
enum GR_PickKind : unsigned {
    GR_PICK_POINTS = 0x1,
    GR_PICK_HANDLE_POINTS = 0x2,
    GR_PICK_EDGES = 0x4,
    GR_PICK_HANDLE_LINES = 0x8,
    GR_PICK_FACES = 0x10,
    GR_PICK_PRIMS = 0x20,
    GR_PICK_POINT_NORMALS = 0x40,
    GR_PICK_FACE_NORMALS = 0x80,
    GR_PICK_PRIM_NORMALS = 0x100,
    GR_PICK_BREAKPOINTS = 0x200,
    GR_PICK_PRIM_KINDS = 0x3BE, // every kind but points and point normals
    GR_PICK_FACE_NAME = 0x30,
    GR_PICK_FACE_NORMAL_NAME = 0x180
};
static_assert(GR_PICK_PRIM_KINDS == (0x3FFu & ~(GR_PICK_POINTS | GR_PICK_POINT_NORMALS)),
              "primitive pick kinds are every kind but the point kinds");

// The further-flags bit that keeps highlighted items pickable.
const unsigned GR_FURTHER_PICK_HIGHLIGHTED = 0x2;

// The kind a selection answers that is none of the six known ones.
const int GR_HIGHLIGHT_OTHER_KIND = 6;

// The highlight of the detail's selection: its kind and its point and
// primitive groups as found in the detail (null when the detail has no
// group of the name). The detail keeps no excluded group, so nothing is
// excluded.
GR_Highlight GRreadHighlight(const GU_Detail *gdp);

// Pick drawing of points: names (1, point number) around each point, the
// highlighted ones (when given) first; with a volume, points outside it
// are left out.
void GRpickPoints(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                  const GB_PointGroup *highlighted, const GR_PickVolume *volume = nullptr);
// Pick drawing of point normals: names (0x40, point number) around a line
// from each point along its "N" times the normal scale.
void GRpickPointNormals(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                        const GB_PointGroup *highlighted);
// Pick drawing of a face's edges: names (4, primitive number) around one
// line per edge under the names of its two points; edges touching a point
// of exclude are skipped.
void GRpickFaceEdges(const GEO_Primitive *face, GR_Render *r, const GB_PointGroup *exclude);
// The points whose edges a primitive's edge pick leaves out: those of the
// detail's selection, unless highlighted items stay pickable.
const GB_PointGroup *GRedgePickExclusion(const GEO_Primitive *prim,
                                         const GR_DisplayOption *dopt);
// Names (name, primitive number) around the primitive's normal line, when
// the pick mask has a bit of maskBits and primitive normals are shown; name
// is maskBits (0x100, or 0x180 for polygons, curves and circles).
void GRpickNormal(GEO_Primitive *prim, GR_Render *r, const GR_DisplayOption *dopt,
                  unsigned maskBits);
// Pick drawing of a hull's edges (meshes and spline surface hulls) by its
// connectivity: diagonals first (triangle types), then rows, then columns,
// each under the names of its two points inside (4, primitive number). A
// hull whose rows do not all have the column count, or a connectivity
// above 5, draws no edges.
void GRpickHullEdges(const GEO_Primitive *hull, GR_Render *r, const GB_PointGroup *exclude);

// The drawing routine of one primitive type for one pass.
typedef void (*GR_PrimDrawFn)(GEO_Primitive *prim, GR_Render *r,
                              const GU_DisplayAttribOffsets *offsets,
                              GR_DisplayOption *dopt, float lod, int &counter);

// An entry of the dispatch by primitive type: whether the dispatch asks
// the thinning test for the primitive (else the routine asks it per row,
// strip, triangle or particle), the wireframe and shaded routines and the
// pick routines of the two views; a null routine draws nothing (types
// whose drawing is not built yet).
struct GR_PrimDrawer {
    unsigned typeId;
    int thinned;
    GR_PrimDrawFn wire;
    GR_PrimDrawFn shaded;
    GR_PrimDrawFn pickWire;
    GR_PrimDrawFn pickShaded;
};

// The entry of a type, or null for a type the dispatch does not know.
const GR_PrimDrawer *GRfindPrimDrawer(unsigned typeId);
// The number of entries (fourteen primitive types), and the number that
// draw something in the wireframe and in the shaded pass.
int GRprimDrawerCount();
int GRprimDrawerWiredCount(int shaded);

// The thinning test: 1 when the current item is drawn (counter below the
// cull count), then the counter advances modulo the cull stride (a stride
// below 1 counts as 1).
int GRthinningTest(const GR_DisplayOption *dopt, int &counter);

// One normal line of a primitive: from its centre along its normal times
// the display options' normal scale.
void GRdrawNormal(const GR_DisplayOption *dopt, const GEO_Primitive *prim, GR_Render *r);

// The shaded colour of a primitive: alpha from the current material and
// the primitive Alpha (with transparency shown); with a primitive Cd or an
// alpha below 1 colour-material is on and the colour pushed (the caller
// pops both). Answers the alpha.
float GRsetPrimitiveShadedColor(const GEO_Primitive *prim, const GR_DisplayOption *dopt,
                                const GU_DisplayAttribOffsets *offsets, GR_Render *r);

// The material index a primitive carries in the third texture coordinate
// of its first vertex (vertex before point), rounded; 0 without one.
int GRmaterialIndex(const GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets);

// Material nodes already found by name (null for a name that names none),
// kept by a caller that looks up many names in one pass.
using GR_MaterialNodeCache = std::unordered_map<std::string, GR_MaterialSource *>;

// Finds the material node name (optionally "name:index") below the root's
// "comp" network, asks it for its material and pushes it; the node, or
// null when no material was found (nothing is pushed then). With a cache,
// each node name is looked up below "comp" once.
GR_MaterialSource *GRlookupMaterial(GR_Render *r, const char *name, const GR_DisplayOption *dopt,
                           float time, RE_OGLMaterial **out, int index,
                           GR_MaterialNodeCache *nodes = nullptr);

// The number of material nodes looked up by name (each distinct name once
// per material pass), and its reset (benchmarks and tests).
int GRgetMaterialLookupCount();
void GRresetMaterialLookupCount();

// Selects the level-of-detail mesh that suits the camera distance (the
// inverse of the render's current matrix); its index, with lodOut the
// level of detail scaled for it.
int GRselectLodLevel(GU_Detail *gdp, GR_Render *r, float lod, float &lodOut);
int GRselectLodLevel(GU_Detail *gdp, RE_OGLRender *r, float lod, float &lodOut);

class GR_DetailRender {
public:
    GR_DetailRender();
    ~GR_DetailRender();
    GR_DetailRender(const GR_DetailRender &) = delete;
    GR_DetailRender &operator=(const GR_DetailRender &) = delete;

    // Draws the primitives of one type with other wireframe and shaded
    // routines, for this renderer only (a caller that watches one type's
    // drawing); the dispatch's picking routines and thinning stay.
    void setPrimDrawer(unsigned typeId, GR_PrimDrawFn wire, GR_PrimDrawFn shaded);

    // -- Entry points ------------------------------------------------------
    void drawWire(GU_Detail *gdp, RE_OGLRender *r, float lod, GR_DisplayOption *dopt,
                  int hiddenLine, int allAttributes);
    // 1 when the detail or some of its primitives were held back for the
    // transparent pass.
    int drawShaded(GU_Detail *gdp, RE_OGLRender *r, float lod, RE_OGLMaterial *material,
                   GR_DisplayOption *dopt, float time, GR_MaterialSource *materialSource,
                   int allAttributes);
    int drawShadedPlain(GU_Detail *gdp, RE_OGLRender *r, float lod, GR_DisplayOption *dopt);

    // The same through a given set of render calls and highlight.
    void drawWire(GU_Detail *gdp, GR_Render *r, float lod, GR_DisplayOption *dopt,
                  int hiddenLine, int allAttributes, const GR_Highlight &hl);
    int drawShaded(GU_Detail *gdp, GR_Render *r, float lod, RE_OGLMaterial *material,
                   GR_DisplayOption *dopt, float time, GR_MaterialSource *materialSource,
                   int allAttributes, const GR_Highlight &hl);
    int drawShadedPlain(GU_Detail *gdp, GR_Render *r, float lod, GR_DisplayOption *dopt);

    void drawPointMarkers(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                          const UT_Color &highlightColour, const char *fontName,
                          float fontSize, const GB_PointGroup *highlighted);

    // -- Wireframe pass ----------------------------------------------------
    void drawPrimitivesWire(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                            GU_DisplayAttribOffsets *offsets, const UT_Color &highlightColour,
                            float lod, const GB_PrimitiveGroup *highlighted,
                            const GB_PrimitiveGroup *excluded);
    void drawPrimitiveWire(GEO_Primitive *prim, GR_Render *r,
                           const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                           float lod, int &counter);
    int setPrimitiveColor(const GEO_Primitive *prim, GR_Render *r,
                          const GU_DisplayAttribOffsets *offsets,
                          const GR_DisplayOption *dopt);
    void drawProfilesWire(GEO_SplineSurface *surface, GR_Render *r, GR_DisplayOption *dopt,
                          const GU_DisplayAttribOffsets *offsets, float lod,
                          const GB_PrimitiveGroup *highlighted,
                          const GB_PrimitiveGroup *excluded, int &counter);

    // -- Shaded pass -------------------------------------------------------
    int drawPrimitivesShaded(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                             GU_DisplayAttribOffsets *offsets, const UT_Color &highlightColour,
                             float lod, const GB_PrimitiveGroup *highlighted,
                             const GB_PrimitiveGroup *excluded, float time, int transparent);
    void drawPrimitiveShaded(GEO_Primitive *prim, GR_Render *r,
                             const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                             float lod, int &counter);
    int drawPrimitiveListShaded(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                const GU_DisplayAttribOffsets *offsets, float lod,
                                const GB_PrimitiveGroup *highlighted,
                                const GB_PrimitiveGroup *excluded, int skipNamedMaterials,
                                int transparent, int &counter);
    int drawMaterialLayers(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                           const GU_DisplayAttribOffsets *offsets, float lod,
                           const GB_PrimitiveGroup *highlighted,
                           const GB_PrimitiveGroup *excluded, float time, int &counter);
    void drawHiddenLineFill(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt, float lod);

    // -- Pick drawing (into the selection buffer) ---------------------------
    // Draws every pickable item of the pick mask under its names: points,
    // point normals, then the primitives in their wireframe or (shadedView)
    // shaded forms. While the render picks, items that lie wholly outside
    // the view volume are left out; a cache (kept by the caller for this
    // detail) finds the primitives near the volume without visiting every
    // one.
    void pick(GU_Detail *gdp, RE_OGLRender *r, float lod, GR_DisplayOption *dopt,
              int shadedView, GR_PickCache *cache = nullptr);
    void pickShaded(GU_Detail *gdp, RE_OGLRender *r, float lod, GR_DisplayOption *dopt,
                    GR_PickCache *cache = nullptr);
    // The same through given render calls and highlight.
    void pick(GU_Detail *gdp, GR_Render *r, float lod, GR_DisplayOption *dopt, int shadedView,
              const GR_Highlight &hl, GR_PickCache *cache);
    void pickPrimitivesWire(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                            const GU_DisplayAttribOffsets *offsets, float lod,
                            const GB_PrimitiveGroup *highlighted);
    void pickPrimitivesShaded(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                              const GU_DisplayAttribOffsets *offsets, float lod,
                              const GB_PrimitiveGroup *highlighted);
    void pickPrimitiveWire(GEO_Primitive *prim, GR_Render *r,
                           const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                           float lod, int &counter);
    void pickPrimitiveShaded(GEO_Primitive *prim, GR_Render *r,
                             const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                             float lod, int &counter);
    // Picks each profile of a spline surface that the highlighted group
    // does not hold as the entry (surface, profile).
    void pickProfiles(GEO_SplineSurface *surface, GR_Render *r,
                      const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                      float lod, const GB_PrimitiveGroup *highlighted, int &counter);

    // -- Level-of-detail meshes --------------------------------------------
    void drawLodMeshWire(GU_Detail *gdp, GR_Render *r, float lod,
                         const GU_DisplayAttribOffsets *offsets);
    void drawLodMeshShaded(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt, float lod,
                           const GU_DisplayAttribOffsets *offsets, float time);

    // The arrays kept for the large meshes of the detail it draws.
    const GR_MeshArrays &meshArrays() const { return *myMeshArrays; }

    // The material source of the shaded drawing in progress.
    GR_MaterialSource *getMaterialSource() const { return myMaterialSource; }
    float getMaterialTime() const { return myMaterialTime; }
    int getMaterialIndex() const { return myMaterialIndex; }
    void setMaterialSource(GR_MaterialSource *source, float time, int index)
    {
        myMaterialSource = source;
        myMaterialTime = time;
        myMaterialIndex = index;
    }

private:
    void pickPrimitives(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                        const GU_DisplayAttribOffsets *offsets, float lod,
                        const GB_PrimitiveGroup *highlighted, int shaded);

    // The detail's excluded group while an entry point runs.
    const GB_PrimitiveGroup *myExcluded = nullptr;
    // The detail's selection while a pick runs.
    const GU_Selection *myPickSelection = nullptr;
    // The volume and cache of the pick in progress (null when not culling).
    const GR_PickVolume *myPickVolume = nullptr;
    GR_PickCache *myPickCache = nullptr;
    GR_MaterialSource *myMaterialSource;
    float myMaterialTime;
    int myMaterialIndex;
    // This renderer's own routines for some types, before the dispatch.
    std::vector<GR_PrimDrawer> myDrawers;
    // The arrays kept for the large meshes of the detail it draws.
    std::unique_ptr<GR_MeshArrays> myMeshArrays;

    const GR_PrimDrawer *findDrawer(unsigned typeId) const;
};

// The display option used when a caller passes none (made on first use).
GR_DisplayOption *GRgetDefaultDisplayOption();
// Forgets it (tests).
void GRresetDefaultDisplayOption();
