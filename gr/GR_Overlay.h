// The overlays of edge and breakpoint selections (other kinds draw
// nothing here), when the restrict setting shows selected items.
#pragma once

class GR_DisplayOption;
class GR_Render;
class GU_Selection;

// Outline views.
void GRdrawSelectionOverlay(const GU_Selection *sel, GR_Render *r, const GR_DisplayOption *dopt);
// Filled views: unlit, with a less-or-equal depth test, the depth function
// restored to whatever it was.
void GRdrawSelectionOverlayShaded(const GU_Selection *sel, GR_Render *r,
                                  const GR_DisplayOption *dopt);
// One line and glyph per selected edge; one glyph per selected breakpoint.
void GRdrawSelectedEdges(const GU_Selection *sel, GR_Render *r, const GR_DisplayOption *dopt);
void GRdrawSelectedBreakpoints(const GU_Selection *sel, GR_Render *r,
                               const GR_DisplayOption *dopt);
