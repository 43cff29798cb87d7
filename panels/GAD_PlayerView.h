// The live 3D view of a viewer panel operator: an object view of "/obj"
// ("gadview", "Gadget Viewer") kept configured from the operator's view
// settings, with snapshots of it written to image files (the mark blended
// in). Every view is in one process-wide list, through which commands and
// the movie dialog find the view of an operator.
#pragma once

#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"

#include <memory>

class RE_WindowInfo;
#include <vector>

class DM_Viewport;
class IMG_Raster;
class JEDI_View;
class OP_Node;
struct OP_ViewerSettings;
class UI_Feel;
class UT_Color;

class GAD_PlayerView : public UI_SymbolTables {
public:
    GAD_PlayerView(OP_Node *chop, int viewerHint);
    ~GAD_PlayerView() override;
    const char *className() const override { return "GAD_PlayerView"; }

    // Makes the object view when there is none or when the off-screen or
    // alpha flag differs from the one it was made with.
    void makeView(int mode, int alpha);
    // 1: the view is laid out in its viewer operator's own window, which
    // shows it; its panes then draw into that window even while the view
    // is Off Screen. Elsewhere an Off Screen view's panes draw off screen.
    // Set before the view is made.
    void setInOwnWindow(int on) { myInOwnWindow = on ? 1 : 0; }
    // The view's feel (made first when needed).
    UI_Feel *getFeel();
    // The background of the view's own gadgets (with a view).
    void setBackground(const UT_Color &colour);
    // The process-wide level-of-detail factor (all views), then a redraw.
    void setLevelOfDetail(float factor);
    void setRange(float a, float b);
    // Refills the settings from the operator and applies them.
    void redraw();
    // Puts the settings into the active view state of the view.
    void applyViewSettings(const OP_ViewerSettings &settings);
    // Draws the current viewport, reads its pixels and saves them (see
    // GADfinishSnapshot); -1 without a viewport, 0 when nothing was
    // captured, the path is null or the file could not be written.
    int snap(const char *path, int width, int height);
    void setGadgetsEnabled(int enable, const char *chopPath);

    JEDI_View *getView() const { return myView.get(); }
    // The view's operator while it still exists, else null: a script may
    // delete it before the panel is built anew without the view.
    OP_Node *getChop() const;
    int getViewerHint() const { return myViewerHint; }
    float getRangeA() const { return myRangeA; }
    float getRangeB() const { return myRangeB; }
    int getViewMode() const { return myViewMode; }
    int getViewAlpha() const { return myViewAlpha; }
    const IMG_Raster *getSavedRaster() const { return mySavedRaster; }
    int didResample() const
    {
        return mySavedRaster && mySavedRaster == myScaled.get();
    }
    UI_Value &backgroundValue() { return myBgColor; }
    // How many object views this one has made (a changed off-screen
    // setting makes a new one).
    int getViewsMade() const { return myViewsMade; }
    // The viewport the view draws in and snapshots read (null: none).
    DM_Viewport *getViewport() const;

    static float getLevelOfDetailFactor();

private:
    std::unique_ptr<JEDI_View> myView;
    OP_Node *myChop;
    // The unique id the operator held when the view was made.
    int myChopId;
    int myViewerHint;
    float myRangeA = 1.0f;
    float myRangeB = 1.0f;
    UI_Value myBgColor;
    std::vector<UI_Feel *> myGadgets;
    std::unique_ptr<IMG_Raster> myCapture;
    const IMG_Raster *mySavedRaster = nullptr;
    std::unique_ptr<IMG_Raster> myScaled;
    int myViewMode = -1;
    int myViewAlpha = 1;
    int myInOwnWindow = 0;
    // The description of the view's panes: the defaults but for no frame,
    // no sizing border, the off-screen flag and the alpha flag the view
    // was made with.
    std::unique_ptr<RE_WindowInfo> myWindowInfo;
    int myViewsMade = 0;
};

// The views, in the order they were made.
const std::vector<GAD_PlayerView *> &GADplayerViews();
// setGadgetsEnabled on every view.
void GADenableViewerGadgets(int enable, const char *chopPath);
// The first view of the operator, or null.
GAD_PlayerView *GADfindPlayerView(OP_Node *chop);
// The operator of the first view that has one, or null.
OP_Node *GADviewerChop();
