// The viewer panel operator: instead of channels it places a 3D view of the
// objects, seen through a chosen camera, into the control panel. Its
// parameters choose the camera and the display options; the panel asks it
// for its gadget layout (getGadgetInfo) and for the view's settings
// (fillViewerSettings). With Off Screen on the view shows in a window of
// its own instead, at the Resolution asked for.
#pragma once

#include <memory>
#include <string>

#include "panels/chop/CHOP_Panel.h"
#include "util/UT_Budget.h"

class GAD_Panel;
class PRM_Name;

PRM_Template *CHOPgetViewerTemplates();
const CH_LocalVariable *CHOPgetViewerVariables();

// Offsets of the viewer's parameters from its first, "camera".
enum CHOP_ViewerParm {
    CHOP_VIEWER_CAMERA = 0,
    CHOP_VIEWER_SWITCHER = 1,
    CHOP_VIEWER_HIDECURSOR = 2,
    CHOP_VIEWER_DISPLAYMODE = 3,
    CHOP_VIEWER_SMOOTH = 4,
    CHOP_VIEWER_WIREWIDTH = 5,
    CHOP_VIEWER_TRANSPARENCY = 6,
    CHOP_VIEWER_BACKFACE = 7,
    CHOP_VIEWER_LOD = 8,
    CHOP_VIEWER_SCALENORMAL = 9,
    CHOP_VIEWER_CAMRATIO = 10,
    CHOP_VIEWER_SWAPBUFFERS = 11,
    CHOP_VIEWER_FRAMECACHE = 12,
    CHOP_VIEWER_OFFSCREEN = 13,
    CHOP_VIEWER_OFFSCREENRES = 14,
    CHOP_VIEWER_OFFSCREENALPHA = 15,
    CHOP_VIEWER_PARM_COUNT = 16
};
static_assert(CHOP_VIEWER_OFFSCREENALPHA == 15 && CHOP_VIEWER_PARM_COUNT == 16,
              "viewer parameters follow the template order");

// Bounds a synth's values are held to: the off-screen window's side and the
// number of viewport snapshots kept.
enum {
    CHOP_VIEWER_MAX_RESOLUTION = 4096,
    CHOP_VIEWER_MAX_FRAMECACHE = 60
};

// The camera menu: "No Camera", a separator, then the cameras among the
// children of "/obj" in natural order (cam2 before cam10); with no camera
// the one item "No cameras exist". At most max items.
void CHOPbuildViewerCameraMenu(void *owner, PRM_Name *items, int max, int, int);

class CHOP_Viewer : public CHOP_Panel {
public:
    CHOP_Viewer(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Viewer() override;

    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);

    // Parameter changes apply Off Screen again.
    void opChanged(int event, intptr_t data = 0) override;
    // Fills out when given; 2 with Off Screen on, else 1.
    int fillViewerSettings(OP_ViewerSettings *out) override;
    int cookMyChop(OP_Context &ctx) override;
    // The base's layout as one viewer gadget per row, sized to the camera's
    // shape (Maintain Camera Ratio) or to the off-screen resolution.
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    // Every own parameter but the Viewer Switcher rebuilds the gadget.
    int getParmClass(int parmIndex) override;
    int formatChannelValue(UT_String &out, float value, int index) override;
    int findChannelIndex(const char *) override { return -1; }
    int isAutoRecording() const override { return 0; }
    int getChannelOfGadget(int) override { return -1; }

    // Shows or hides the off-screen window as the Off Screen toggle says;
    // nothing until the program has its main window.
    void applyOffScreen();
    GAD_Panel *getOffScreenPanel() const { return myOffScreenPanel.get(); }
    // Whether the node still waits for the play state to apply Off Screen.
    int isWaitingForPlayState() const { return myWaiting; }

    // The off-screen resolution at time, each side within
    // 1..CHOP_VIEWER_MAX_RESOLUTION.
    void getOffScreenResolution(float time, int &w, int &h);
    // The refusal of the off-screen window the memory budget left shut
    // ("" while none).
    const std::string &getOffScreenRefusal() const { return myOffScreenRefusal; }
    // 1 when Off Screen is on and its window fits the memory budget; a
    // refused one lays out and draws as a viewer in its panel.
    int isOffScreen();

private:
    static void playStateChanged(void *data);
    // The bytes of the off-screen window asked for, and its size and kept
    // snapshots.
    double offScreenBytes(int &w, int &h, int &frames);
    // The camera object the "camera" parameter names, or null.
    OP_Node *findCamera();

    int myBase = -1;
    int myWaiting = 0;
    std::unique_ptr<GAD_Panel> myOffScreenPanel;
    // The off-screen window's buffers and kept snapshots, held against the
    // memory budget while it is open.
    UT_HeldBytes myOffScreenBytes;
    std::string myOffScreenRefusal;
};

// The bytes an off-screen viewer of w x h pixels takes: its window's
// colour (front and back) and depth buffers and frames kept snapshots.
double CHOPoffScreenViewerBytes(int w, int h, int frames);

// The first viewer panel operator under the root's "ch" networks (depth
// first, children in order), or null.
OP_Node *GADfirstViewerChop();
// The hide-cursor setting of a node's viewer settings; -1 for a node that
// shows no view.
int GADviewerHideCursor(OP_Node *node);
