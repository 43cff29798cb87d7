// A control panel: the gadgets of a tree of panel operators, laid out from
// their descriptions, shown in a window of its own or inside a host area,
// and kept in step with the nodes through an operator handler. The panel
// list keeps the panels opened by operator.
#pragma once

#include "panels/GAD_ColorStack.h"
#include "util/UT_Budget.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"
#include "viewer/OH_OpHandler.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GAD_Item;
class GAD_PanelFeel;
class OP_Node;
class RE_WindowInfo;
class UI_Feel;
class UI_Look;
struct GAD_Description;

// How a panel is shown.
enum GAD_PanelKind
{
    GAD_PANEL_WINDOW = 1,     // a window of its own with a frame
    GAD_PANEL_HOSTED = 2,     // no window: the area is placed by the caller
    GAD_PANEL_VIEWER = 3,     // the window a viewer operator asks for
    GAD_PANEL_FULLSCREEN = 4, // a window the size of the screen
    GAD_PANEL_PLACED = 5      // a window placed by the window placement
};
static_assert(GAD_PANEL_WINDOW == 1 && GAD_PANEL_HOSTED == 2 &&
                  GAD_PANEL_PLACED == 5,
              "panel kinds keep their stored values");

// The window description of a panel kind: visual type 3 and the style
// flags of the kind (a framed, sizable window for kind 1; borderless and
// on top for kinds 3 to 5). A viewer operator's window (kind 3) is drawn on
// the screen: its Off Screen setting shows the view in that window instead
// of in the panel. Answers 0 for a kind that has no window of its own.
int GADpanelWindowInfo(int kind, RE_WindowInfo &info);
// The justification bits of a component's title at a title position.
int GADtitleJustify(int titlePosition);

// The segment state as panels see it: a played segment's values go to a
// panel operator's clip as time moves, and a recording takes the panel's
// values.
class GAD_SegmentState
{
public:
    virtual ~GAD_SegmentState() = default;
    // A segment or the sequence is playing, or a segment is held.
    virtual int isPlaying() = 0;
    virtual int isRecording() = 0;
    // The played values at time t go to node's clip.
    virtual void applyTo(OP_Node *node, float t) = 0;
    // node's current values are recorded at time t.
    virtual void record(OP_Node *node, float t) = 0;
};

// What the panels reach in parts that are not built yet. Each starts
// inert: a placed panel keeps the panel's own position, no commands are
// installed, no segment is played or recorded.
struct GAD_LaterParts
{
    // The window placement's viewer rectangle in UI units; 0 for none.
    int (*viewerRect)(float *x, float *y, float *w, float *h) = nullptr;
    // Installs the control-panel commands; run when the panel list is
    // first made.
    void (*installCommands)() = nullptr;
    GAD_SegmentState *segments = nullptr; // not owned
};
GAD_LaterParts &GADgetLaterParts();

// How deep a panel may nest, in feels below the top of its window: the
// drawing layer takes one entry of its plane stack for every feel it draws
// inside another, and half of that stack stays for the feels around the
// panel and its pop-ups. The same number bounds the nodes on one path of
// the panel tree (a node that is no panel component makes no feel, yet
// its walk takes stack). A component whose feels would pass the depth is
// refused with an error naming it, and so is everything inside it.
enum { GAD_MAX_PANEL_DEPTH = 127 };
// The most feels one component nests inside the feel it is built in: its
// own, two placement wrappers, a title container and its gadget's feels
// (a folder's box, pages and switcher; a grid's rows and cells).
enum { GAD_LEVEL_FEELS = 16 };
// The most panels the panel list keeps in windows of their own: each
// window holds a native window and a GL context with its buffers, and a
// synth's "controlpanel -o" over thousands of nodes would otherwise open
// windows until the display server or the GL driver gives out.
enum { GAD_MAX_PANEL_WINDOWS = 64 };

// The most nodes one build visits: a tree whose inputs repeat (a node
// wired twice into the next, and so on) would otherwise double at every
// level without ever meeting a node on its own path.
enum { GAD_MAX_PANEL_NODES = 20000 };

// What splitGrid hands back to a gadget that shows several channels.
struct GAD_Grid
{
    int columns = 0;
    int rows = 0;
    int lastColumn = 0;
    UI_Feel *cellParent = nullptr;
    UI_Feel *gridFeel = nullptr;
    UI_Feel *rowsFeel = nullptr;
    std::vector<int> widths;
    std::vector<int> heights;
};

class GAD_Panel : public UI_Object, public OH_OpHandler
{
public:
    explicit GAD_Panel(int kind);
    ~GAD_Panel() override;
    const char *className() const override { return "GAD_Panel"; }

    // The panel's window, else its area; made on first use.
    UI_Feel *getGadget();
    // The panel background (black until asked; then the host page's).
    static void getBackgroundColor(float rgb[3]);

    // Rebuilds the whole panel for op and opens it; 0 for a null op.
    int setPanelOp(OP_Node *op);
    // Shows or hides the panel; a shown window goes to (x, y) screen
    // pixels unless either is -1.
    void setOpen(int open, int x, int y);
    int isOpen() const { return myOpenValue.getInt(); }
    void clearGadgets();
    void nodeChanged(OP_Node *node);
    void valueHint(float value);
    void rangeHint(float a, float b);
    void fitToScreen();
    // Scales the panel to its host's current size again (after the host
    // was resized); a panel without a host is rescaled as it is.
    void fitToHost();
    void keyChanged(UI_Event *event);
    void buildGadgets(UI_Feel *parent, OP_Node *node, int depth,
                      int titlePos);

    // The grid of count channels of d's gadgets per row; g becomes the
    // description of the cells.
    void splitGrid(int count, OP_Node *node, UI_Feel *parent,
                   const GAD_Description &d, GAD_Description &g,
                   GAD_Grid &grid);
    // Before every cell: opens a new row when the column wraps.
    void nextGridRow(int &column, OP_Node *node, GAD_Grid &grid,
                     GAD_Description &g);
    // The cell sizes of a grid: total pixels, cell size, spacing, count.
    static void spreadCells(int total, int cell, int spacing, int count,
                            std::vector<int> &out);

    // A panel shown inside host: the host's width and height scale it.
    // The caller owns the panel; deleting it takes its area out of host.
    static std::unique_ptr<GAD_Panel> openInHost(OP_Node *root,
                                                 UI_Feel *host);

    // --- the operator handler part
    int isVisible() override { return isOpen(); }
    void visibilityChanged(UI_Event *event) override;
    void refreshView() override { finishRefresh(); }
    int updateHandler(OH_SubHandler *record) override;
    void updateHandlers() override;
    // The panel's records keep what the time steps look up of their node.
    OH_SubHandler *newHandler() override;
    void removeHandler(OH_SubHandler *record) override;
    void handlerTimeChanged(UI_Event *event, OH_SubHandler *record) override;
    void handlerOpEvent(OP_Node *node, int type, intptr_t data) override;

    int getKind() const { return myKind; }
    OP_Node *getRootOp() const { return myRootOp; }
    GAD_PanelFeel *getArea() const { return myArea; }
    UI_Window *getWindow() const { return myWindow; }
    int getItemCount() const { return int(myItems.size()); }
    GAD_Item *getItem(int i) const { return myItems[size_t(i)].get(); }
    float getNaturalWidth() const { return myNaturalWidth; }
    float getNaturalHeight() const { return myNaturalHeight; }
    int needsValues() const { return myNeedValues || !myValueNodes.empty(); }
    int needsRebuild() const { return myNeedRebuild; }
    int needsRelayout() const { return myNeedRelayout; }
    void setFitMode(int mode) { myFitMode = mode; }
    void setViewerHint(int hint) { myViewerHint = hint; }
    int getViewerHint() const { return myViewerHint; }
    UI_Value &getOpenValue() { return myOpenValue; }
    GAD_ColorStack &getColorStack() { return myColorStack; }
    // How many times the panel was built (for callers that watch rebuilds).
    int getBuildCount() const { return myBuildCount; }
    // How many of those builds kept the gadgets of the build before.
    int getReuseCount() const { return myReuseCount; }
    // The bytes a panel window of w by h pixels holds (its context and
    // buffers), charged to the synth's memory budget while it exists.
    static int64_t windowBytes(int w, int h);
    int64_t getHeldBytes() const { return myWindowBytes.get(); }
    // What the last build refused to show (the first refusal, with how
    // many nodes it left out); empty when it showed the whole tree.
    const std::string &getBuildRefusal() const { return myBuildRefusal; }

private:
    UI_Feel *makeComponent(const GAD_Description &d, OP_Node *node,
                           UI_Feel *parent);
    // A component gadget of class T built into parent and kept.
    template <typename T>
    UI_Feel *makeItem(const GAD_Description &d, OP_Node *node,
                      UI_Feel *parent);
    UI_Feel *makeTitle(const GAD_Description &d, OP_Node *node,
                       UI_Feel *parent, float *width, float *height);
    UI_Feel *makeContainer(const GAD_Description &d, OP_Node *node,
                           UI_Feel *parent, int background);
    UI_Feel *makeViewer(const GAD_Description &d, OP_Node *node,
                        UI_Feel *parent);
    UI_Feel *layoutTarget();
    // Why node may not be walked below the current path, its gadgets
    // built in a feel feelDepth feels deep (-1: not known), or null when
    // it may: a node already on its own path, a path or feels nested past
    // the limit, a build past its node count. The walk of buildGadgets
    // and of appendLayoutKey alike.
    const char *visitRefusal(OP_Node *node, int feelDepth) const;
    // Records that the build leaves node out, and why.
    void refuseVisit(OP_Node *node, const char *why);
    // Tells the user what the last build refused, once for each refusal.
    void reportRefusal();
    // Appends to key what building node's gadgets (and its children's)
    // reads, values aside, walking the tree as buildGadgets does and
    // listing every node it follows in visited; false when the build makes
    // a gadget that is never kept across builds.
    bool appendLayoutKey(OP_Node *node, int depth, int titlePos,
                         std::string &key, std::vector<OP_Node *> &visited);
    // Keeps the gadgets of the last build for op when the new build would
    // make the same ones: their first-built geometry comes back for the
    // layout and their values are read again. 0 when they must be built
    // anew.
    int reuseGadgets(OP_Node *op, std::string &key);
    // Whether an item of the build under way is bound to a node deleted
    // since it was made.
    bool holdsGoneNode() const;
    // Records the feels below feel as built, in tree order.
    void recordBuiltFeels(UI_Feel *feel);
    // The feels below feel are the recorded ones from next on, in their
    // places; next moves past them.
    bool matchBuiltFeels(UI_Feel *feel, size_t &next) const;
    // What each open feel of the panel's window draws, in tree order: its
    // rectangle in window pixels and a key of everything else its drawing
    // reads (its class, its look, its state and value, and the description
    // of the gadget it belongs to). Two builds whose records match draw
    // the same pixels there, whether or not the feels are the same ones.
    struct PlacedFeel
    {
        UI_Feel *feel;
        int x, y, w, h;
        // The gadget's node, the key of its description and the feel's
        // place among the feels built for that node.
        const void *owner;
        uint64_t ownerKey;
        int ordinal;
        uint64_t drawKey;
        // The same feel in the same place.
        bool operator==(const PlacedFeel &o) const
        {
            return feel == o.feel && x == o.x && y == o.y && w == o.w &&
                   h == o.h;
        }
    };
    static void placeFeels(UI_Feel *feel, int x, int y, const void *owner,
                           uint64_t ownerKey, int &ordinal,
                           std::vector<PlacedFeel> &out);
    // The rectangles (window pixels) of the feels drawn differently by
    // the two records: those whose drawing is found in one only.
    static std::vector<UI_Window::DamageRect>
    changedRects(std::vector<PlacedFeel> before, std::vector<PlacedFeel> after);
    void relayout();
    // The smallest size of the native window: pixels plus its frame.
    void setWindowMinimum(int pixels);

    // A feel the last build made, as the build left it (before any layout).
    struct BuiltGeometry
    {
        UI_Feel *feel;
        float x, y, w, h;
        int children;
    };

    std::vector<std::unique_ptr<GAD_Item>> myItems;
    // Which gadgets show which node: (node, top-level item) for every node
    // an item or one of its children is bound to, sorted by node with the
    // items in build order. A node's change refreshes its items alone
    // instead of asking every gadget of the panel. Made on first use after
    // a build.
    std::vector<std::pair<const OP_Node *, GAD_Item *>> myItemsByNode;
    bool myItemsByNodeValid = false;
    const std::vector<std::pair<const OP_Node *, GAD_Item *>> &itemsByNode();
    // The records whose node has work at a time step while the segments
    // neither play nor record: nodes whose values depend on time and
    // nodes that follow time, as the records' last updates found them. A
    // time step then steps these alone (recordsTimeChanged).
    std::vector<OH_SubHandler *> myTimedRecords;
    void recordsTimeChanged(UI_Event *event) override;
    // Takes a record out of the timed records (nothing when not there).
    void untime(OH_SubHandler *record);
    // Nodes whose gadgets read their values again at the next update
    // (myNeedValues: every gadget does).
    std::vector<OP_Node *> myValueNodes;
    void needValuesOf(OP_Node *node);
    // What the last build read (empty: its gadgets are not kept) and the
    // geometry its feels were built with.
    std::string myLayoutKey;
    std::vector<BuiltGeometry> myBuiltGeometry;
    // What the last build drew where: a build that kept its gadgets and
    // left every one in place draws nothing itself, since the gadgets
    // whose values changed redraw themselves; any other build of an open
    // window draws only the rectangles whose drawing changed.
    std::vector<PlacedFeel> myPlacedFeels;
    // What the window showed before a build whose changes are still to be
    // drawn (empty when none is); drawChanges draws them.
    std::vector<PlacedFeel> myShownFeels;
    bool myChangesQueued = false;
    void drawChanges(UI_Event *);
    // 1 when the queue holds a record for feel or a feel below it.
    static bool feelsAwaitEvents(UI_Feel *feel);
    // The key of the build under way, and whether its gadgets may be kept.
    std::string myNextKey;
    int myNextKeeps;
    // The nodes on the path the walk is on, the nodes visited by the build
    // under way, and what it refused (the text and how many nodes).
    std::vector<OP_Node *> myBuildPath;
    int myBuildVisits = 0;
    int myBuilding = 0; // builds and kept-layout walks under way
    std::string myBuildRefusal;
    int myBuildRefused = 0;
    std::string myReportedRefusal;
    UI_Window *myWindow;
    UT_HeldBytes myWindowBytes;
    std::unique_ptr<UI_Look> myWindowLook;
    GAD_PanelFeel *myArea;
    UI_Value myOpenValue;
    UI_Value myKeyValue;
    OP_Node *myRootOp;
    GAD_ColorStack myColorStack;
    int myNeedValues;
    int myNeedRebuild;
    int myNeedRelayout;
    int myFitMode;
    int myViewerHint;
    int myKind;
    int myBuildCount;
    // Gadgets built from descriptions that could not be keyed, each drawn
    // as new by the next build.
    unsigned myUnkeyedCount = 0;
    int myReuseCount;
    int myShowing;
    float myNaturalWidth;
    float myNaturalHeight;
};

// The panels opened by operator.
class GAD_PanelList
{
public:
    static GAD_PanelList *getInstance();
    // The panel of chop, else a new one of kind; null when chop cannot be
    // shown, or when a new window would pass the most panel windows or
    // the synth's memory budget (getRefusal says which).
    GAD_Panel *openPanel(OP_Node *chop, int kind);
    // Why the last openPanel answered null for a limit; empty otherwise.
    const std::string &getRefusal() const { return myRefusal; }
    GAD_Panel *findPanel(OP_Node *chop) const;
    void hideAll();
    void reopenAll();
    void closeAll();
    void setDualMonitor(int, const char *) {}
    int getCount() const { return int(myPanels.size()); }

private:
    std::vector<std::unique_ptr<GAD_Panel>> myPanels;
    std::string myRefusal;
};

// What the panels refused to show, told to the user: on err (the
// console when null) and, in the player, on its status line.
void GADreportProblem(const std::string &text, std::ostream *err = nullptr);

// The panel list back to empty (the module's process-wide state).
void GADresetPanelList();
