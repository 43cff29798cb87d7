/*
 * Hands start-up a hook table whose install step does nothing and whose reset step clears the
 * drawing layer's process-wide caches, lists and defaults together.
 */
#include "gr/GR_Install.h"

#include "util/UT_HookList.h"

#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Polygon.h"
#include "gr/GR_Guides.h"
#include "gr/GR_Meta.h"
#include "gr/GR_Prims.h"
#include "gr/GR_UnitCircle.h"
#include "gr/GR_ViewState.h"
#include "gr/GR_VertexEmit.h"

void GRinstall() {}

void GRresetState()
{
    GRresetSceneColors();
    // The level goes back to -1, so the next display option made reads KELVO_LOD again.
    GR_DisplayOption::resetProcessLevel();
    GRresetUnitCircleLists();
    GRresetVertexFuncs();
    GRresetPolygonCache();
    GRresetCurveCache();
    GRresetSurfaceCache();
    GRresetSphereLists();
    GRresetMetaDrawing();
    GRresetGuides();
    GRresetDefaultDisplayOption();
    GRresetMaterialLookupCount();
    GR_ViewState::resetDefault();
}

const UT_ModuleHooks GRmoduleHooks = {"gr", GRinstall, nullptr, GRresetState};
