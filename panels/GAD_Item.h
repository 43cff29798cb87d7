// One gadget of a control panel: ties an on-screen feel to one panel
// operator and, usually, to one channel of it through a value. The item
// keeps the value and the channel in step both ways, keeps the feel's label
// current, owns the looks made for its feel and may hold child items.
// GAD_ContainerItem is the gadget of a container component; GAD_PanelFeel
// is the area feel the panel layout makes for every component.
#pragma once

#include "ui/UI_HelpFeel.h"
#include "ui/UI_Object.h"
#include "util/UT_String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GAD_ColorStack;
class GAD_PanelFeel;
class GAD_SliderRange;
class OP_Node;
class RE_OGLFont;
class UI_Feel;
class UI_Look;
class UI_Queue;
class UI_Value;
struct GAD_Description;

// Layout flags of a feel for a description's layout mode; other modes
// keep current.
int GADlayoutFlagsFor(int layoutMode, int current);
// A description size held within the largest extent a window can have
// (0 for a value that is not a number).
float GADheldPixels(float pixels);
// Whole pixels of a description size, saturated at the largest extent a
// window can have.
int GADwholePixels(float pixels);
// Description pixels as UI units: truncated to whole pixels, then divided
// by the pixels per unit.
float GADpixelsToUnits(float pixels, int pixelsPerUnit);
// The pixels per unit of the application's renderer.
int GADpixelsPerUnit();
// The font "Screen" at points scaled by the panel whose area is given: a
// panel shows its gadgets at its area's factors (a panel in a host area is
// scaled to fill it), and the text grows no more than the panel does
// either way, so the points are multiplied by the smaller factor. No area,
// or a factor that is not a positive number (a host without a size),
// leaves the points as they are.
RE_OGLFont *GADpanelScreenFont(const GAD_PanelFeel *area, float points);

// How an item shows its value as text on its button.
struct GAD_ValueDisplay
{
    int format = 0; // look type: 0 48, 1 49, 2 51, 3 50, 4 52, 5 53, 7 image
    int mode = 0;   // 1 the value's text; 2 prefix, ": " and the text
    int word = 0;   // kept for the gadget
    std::string prefix;
    // 1: the text is the name of the entry the item's menu value holds, not
    // the node's text of the number.
    int entryName = 0;
    // 1: the look is drawn on this colour.
    int tinted = 0;
    float tint[3] = {0, 0, 0};
};
// The standard look type of a display format; -1 for image display.
int GADdisplayLookType(int format);

class GAD_Item : public UI_Object
{
public:
    GAD_Item();
    ~GAD_Item() override;
    const char *className() const override { return "GAD_Item"; }

    // Refreshes the item from its node (node null: any node). A refresh is
    // skipped once after the item itself changed the node, and dropped
    // while queue still holds an event for the item.
    virtual void nodeChanged(OP_Node *node, UI_Queue *queue);
    virtual void valueHint(float value);
    virtual void rangeHint(float a, float b);
    virtual void resetLayout();
    // The panel's area has new scale factors: what the item made at the
    // panel's scale follows them.
    virtual void panelScaled(const GAD_PanelFeel *area);

    // Stores what the item shows and binds the value to the channel.
    // The display record is taken over.
    void build(const GAD_Description *d, UI_Feel *feel, OP_Node *node,
               UI_Value *value, int channel,
               std::unique_ptr<GAD_ValueDisplay> display);
    GAD_Item *addChild(const GAD_Description *d, UI_Feel *feel, OP_Node *node,
                       UI_Value *value, int channel,
                       std::unique_ptr<GAD_ValueDisplay> display);
    // The item's node, else the first node of its children, depth first.
    OP_Node *getNode() const;
    void setNameFromClip(const GAD_Description *d);
    void applyDescription(const GAD_Description *d);
    void updateLabel();
    void updateHelp();
    void updateDisplay();
    // An image look showing the picture of path (read as a synth's content
    // when untrusted); kept by the item.
    UI_Look *makeImageLook(const char *path, int untrusted);
    // A standard button of that text and button type for a gadget: label
    // look 54 without margins. The caller owns it.
    static UI_Feel *makeButton(const char *text, int buttonType);
    // The frame number of a time in seconds at the project's frame rate.
    static void frameText(char *out, int size, float seconds);

    // The interest in the value: the user moved the gadget.
    void valueChanged(UI_Event *event);

    // Increased by every item destructor: a caller that sees it change
    // across a call into the node must not use the item any more.
    static unsigned getGeneration();

    UI_Feel *getFeel() const { return myFeel; }
    UI_Value *getValue() const { return myValue; }
    int getChannel() const { return myChannel; }
    const std::string &getName() const { return myName; }
    const std::string &getLabel() const { return myLabel; }
    const std::string &getHelp() const { return myHelp; }
    const std::string &getDisplayText() const { return myDisplayText; }
    int getSkipRefresh() const { return mySkipRefresh; }
    // The next refresh of the item and its children is not skipped.
    void clearSkipRefresh();
    int getGoLive() const { return myGoLive; }
    void setGoLive(int on) { myGoLive = on; }
    void setOwnsValue(int owns) { myOwnsValue = owns; }
    int getChildCount() const { return int(myChildren.size()); }
    GAD_Item *getChild(int i) const { return myChildren[size_t(i)].get(); }
    // The node this item itself was bound to (getNode also asks children),
    // and its unique id when it was bound. The node may have been deleted
    // since: getNode and liveNode answer only a node that still holds it.
    OP_Node *getBoundNode() const { return myNode; }
    int getBoundNodeId() const { return myNodeId; }
    // The bound node while it still exists, else null.
    OP_Node *liveNode() const;
    // Keeps a look for the item's life.
    UI_Look *adoptLook(std::unique_ptr<UI_Look> look);
    // Keeps a range for the item's life: the item's values and widgets
    // read their own copy of a channel's range, not the node's, which
    // goes with the node while a change for them may still wait in the
    // queue.
    GAD_SliderRange *adoptRange(std::unique_ptr<GAD_SliderRange> range);
    int getLookCount() const { return int(myLooks.size()); }

protected:
    void bind(const GAD_Description *d, UI_Feel *feel, OP_Node *node,
              UI_Value *value, int channel,
              std::unique_ptr<GAD_ValueDisplay> display);
    void setFeelHelp(const std::string &text);
    // Shows look on the feel in place of the last value's look.
    void showDisplayLook(UI_Look *look);

    std::vector<std::unique_ptr<UI_Look>> myLooks;
    std::vector<std::unique_ptr<GAD_SliderRange>> myRanges;
    OP_Node *myNode;
    int myNodeId = -1;
    UI_Value *myValue;
    UI_Feel *myFeel;
    std::unique_ptr<GAD_ValueDisplay> myDisplay;
    UI_Look *myDisplayLook = nullptr; // one of myLooks, or shared
    std::string myName;
    std::string myLabel;
    std::string myHelp;
    // The label the author gave the gadget's channel: the gadget's face
    // shows it (the name and value text of the label do not replace it).
    std::string myAuthorLabel;
    std::string myDisplayText;
    int myChannel;
    int mySkipRefresh;
    int myOwnsValue;
    int myGoLive;
    std::vector<std::unique_ptr<GAD_Item>> myChildren;
};

class GAD_ContainerItem : public GAD_Item
{
public:
    const char *className() const override { return "GAD_ContainerItem"; }
    // Makes the container's feel (with a background look when asked),
    // appends it to parent and answers it.
    UI_Feel *build(GAD_ColorStack *stack, const GAD_Description *d,
                   OP_Node *node, UI_Feel *parent, int drawBackground);
};

// Offsets applied to a panel feel.
enum GAD_Nesting
{
    GAD_NEST_ROOT = 0,  // the root component
    GAD_NEST_CHILD = 1, // a nested component: its node's offset applies
    GAD_NEST_NEVER = 2  // no offset is ever applied
};

class GAD_PanelFeel : public UI_HelpFeel
{
public:
    GAD_PanelFeel(OP_Node *node, UI_Look *look);
    ~GAD_PanelFeel() override;
    const char *className() const override { return "GAD_PanelFeel"; }

    // The node's panel offset and scale (times scaleX, scaleY) applied to
    // the saved geometry.
    void scaleGeometry(float sx, float sy, float dx, float dy) override;
    void saveGeometry() override;
    void layout(RE_OGLRender *r) override;
    UI_Feel *findFeelAt(UI_Event *event) override;
    // Its children are asked even where they stray outside it.
    int hitsOutsideRect() const override { return 1; }
    void beginPress(UI_Event *event) override;
    // Binds the feel to another node (null: none).
    void setNode(OP_Node *n);
    // The feel's node while it still exists, else null: a press or a
    // layout queued before a script deleted the node reaches the feel
    // before the panel is built anew.
    OP_Node *liveNode() const;
    // The border of a plain look once more, over the children: gadgets
    // that fill their rectangle up to the panel's edge would otherwise
    // cover the panel's border where they touch it.
    void drawOverChildren(RE_OGLRender *r, int x, int y) override;
    int drawsPlainly() const override;

    int nested = GAD_NEST_ROOT;
    int fitMode = 0;
    OP_Node *node;
    // A key of the description the feel was built from: feels built from
    // equal descriptions draw alike.
    uint64_t descriptionKey = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

private:
    // The unique id node held when it was bound.
    int myNodeId = -1;
    // The position saved with the reference geometry.
    float myRefX = 0.0f;
    float myRefY = 0.0f;
};

// Forgets the saved geometry and the layout done so far, places the feel at
// (0, 0) without margins and lets it stretch both ways; with recursive the
// same for every feel below it. The stacking stays: without it every reset
// feel would fill its parent at (0, 0) and hide the others.
void GAD_resetLayout(UI_Feel *feel, int recursive);
