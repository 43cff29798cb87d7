// Metaball surfaces of a detail, drawn through its tessellation cache.
#pragma once

class GR_DisplayOption;
class GR_Render;
class GU_DisplayAttribOffsets;
class GU_Detail;
class GU_TessCache;

// The meta primitive types of a type mask.
const unsigned GR_META_TYPES = 0x0FF00000u;

// The tessellation to draw for a mode (0 outline, 1 filled): the detail's
// own (rebuilt when it keeps display caches; taken when valid and of the
// mode), else the shared cache built for it. settings are the caller's
// drawing attributes of the detail (may be null): a colour attribute that
// appears makes the polygons again.
GU_TessCache *GRgetMetaTessellation(GU_Detail *gdp, const GU_DisplayAttribOffsets *settings,
                                    float lod, int mode);
// The outline of the polygonised surfaces (made for the outline, or for
// the filled pass when drawn over filled geometry), with the caller's
// colours and the default drawing flags. Nothing when the detail has no
// meta primitives, they polygonise to nothing, or only hulls are shown.
void GRdrawMetaWire(GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                    const GU_DisplayAttribOffsets *settings, float lod, int hiddenLine);
void GRdrawMetaWireShadedMode(GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                              const GU_DisplayAttribOffsets *settings, float lod,
                              int hiddenLine);
// The filled surfaces (the hidden-line fill when only positions are drawn).
void GRdrawMetaShaded(GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                      const GU_DisplayAttribOffsets *settings, float lod);
// Forgets the shared tessellation and the private options (tests).
void GRresetMetaDrawing();
