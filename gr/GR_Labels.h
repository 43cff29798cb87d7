// Text and normal decorations of a detail: point numbers, positions and
// texture coordinates, point normals, vertex numbers and texture
// coordinates, primitive numbers and normals, profile numbers. Each has a
// two-bit field in word A of the display options: its low bit asks for it
// on the highlighted group's elements, its high bit on the others, each
// half only when the same half of restrict (word A bits 0-1) is set. The
// highlighted half is drawn first in the highlight colour, then the rest.
#pragma once

class GB_PointGroup;
class GB_PrimitiveGroup;
class GR_DisplayOption;
class GR_Render;
class GU_Detail;

// Texture coordinates are uvCount groups of three floats from uvOffset
// (negative: none).
void GRdrawPointLabels(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                       const GB_PointGroup *highlighted, int uvOffset, int uvCount);
void GRdrawPointNormals(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                        int normalOffset, const GB_PointGroup *highlighted);
void GRdrawVertexLabels(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                        const GB_PrimitiveGroup *highlighted, const GB_PrimitiveGroup *excluded,
                        int uvOffset, int uvCount);
void GRdrawPrimNumbers(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                       const GB_PrimitiveGroup *highlighted, const GB_PrimitiveGroup *excluded);
void GRdrawPrimNormals(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                       const GB_PrimitiveGroup *highlighted, const GB_PrimitiveGroup *excluded);
void GRdrawProfileNumbers(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                          const GB_PrimitiveGroup *highlighted,
                          const GB_PrimitiveGroup *excluded);
