#include "panels/GAD_FolderItem.h"

#include "chop/CHOP_Node.h"
#include "op/OP_Node.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_PanelFeels.h"
#include "panels/GAD_PanelValues.h"
#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_Look.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_Look.h"
#include "util/UT_PatternList.h"

#include <algorithm>
#include <cstdio>

namespace {

// Inputs nested deeper than this are not searched for panels.
const int theMaxSearchDepth = 64;

// The search's state: the nodes on the road from the folder down to the
// node searched, and the nodes visited so far. The walk follows every road
// as the panel's layout does, and as it does it stops at a node wired into
// itself and after as many visits as a panel may hold: inputs that reach
// one node along many roads cannot make it walk without end.
struct Search
{
    std::vector<std::string> &names;
    const std::vector<std::string> &patternNames;
    float time;
    std::vector<OP_Node *> path;
    int visits = 0;
};

void collectFrom(Search &s, OP_Node *node)
{
    if (!node || int(s.path.size()) > theMaxSearchDepth ||
        std::find(s.path.begin(), s.path.end(), node) != s.path.end())
        return;
    s.path.push_back(node);
    // A panel operator's pages are its reference inputs (a folder that
    // follows its first input does not count that input).
    auto *self = dynamic_cast<CHOP_Node *>(node);
    const int n = self ? self->getNumReferenceInputs() : node->nInputs();
    for (int i = 0; i < n; i++)
    {
        if (int(s.names.size()) >= GAD_FolderItem::MAX_FOLDERS ||
            s.visits >= GAD_MAX_PANEL_NODES)
            break;
        OP_Node *input = self ? self->getReferenceInput(i) : node->getInput(i);
        if (!input)
            continue;
        s.visits++;
        GAD_Description d;
        auto *chop = dynamic_cast<CHOP_Node *>(input);
        if (chop && chop->isPanelChop() && chop->getGadgetInfo(&d, s.time))
        {
            const size_t k = s.names.size();
            if (k < s.patternNames.size())
                s.names.push_back(s.patternNames[k]);
            else
            {
                char text[32];
                std::snprintf(text, sizeof(text), "Folder %d", int(k));
                s.names.push_back(text);
            }
        }
        else
            collectFrom(s, input);
    }
    s.path.pop_back();
}

// A box in the panel colour with a border style; none on a transparent
// panel.
UI_Look *panelBox(GAD_Item &item, const float rgb[3], int transparent,
                  int borderStyle)
{
    if (transparent)
        return nullptr;
    UI_Look *look = new UI_Rectangle(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
    look->setBorderStyle(borderStyle);
    return item.adoptLook(std::unique_ptr<UI_Look>(look));
}

// A feel of a layout, margin and spacing appended to parent.
UI_Feel *area(UI_Feel *parent, UI_Look *look, int layout, float margin,
              float spacing, int stretchX, int stretchY)
{
    auto *f = new GAD_PanelFeel(nullptr, look);
    f->setLayoutType(layout);
    f->setMargins(margin, spacing);
    f->setStretch(stretchX, stretchY);
    parent->appendChild(f);
    return f;
}

// The folder's own boxes: panel feels of its node appended to parent and
// bound to the item without a value (the item takes the description's
// size and help for them), then given their own layout, margin, spacing
// and stretch over what the description set.
UI_Feel *box(GAD_Item &item, const GAD_Description &d, OP_Node *node,
             UI_Feel *parent, UI_Look *look, int layout, float margin,
             float spacing, int stretchX, int stretchY)
{
    auto *f = new GAD_PanelFeel(node, look);
    parent->appendChild(f);
    item.build(&d, f, node, nullptr, -1, nullptr);
    f->setLayoutType(layout);
    f->setMargins(margin, spacing);
    f->setStretch(stretchX, stretchY);
    return f;
}

} // namespace

void GAD_FolderItem::collectFolders(OP_Node *node,
                                    std::vector<std::string> &names,
                                    const std::vector<std::string> &patternNames,
                                    float time)
{
    Search s{names, patternNames, time, {}, 0};
    collectFrom(s, node);
}

UI_Feel *GAD_FolderItem::build(GAD_Panel &panel, const GAD_Description &d,
                               OP_Node *node, UI_Feel *parent)
{
    const int source = d.folder.source;
    // The folder names, from the label pattern unless the folder follows
    // its input or its index parameter.
    std::vector<std::string> patternNames;
    {
        UT_PatternList list(MAX_FOLDERS);
        if (source != 3 && source != 4)
            list.expand(d.folder.labels.c_str(), nullptr);
        for (int i = 0; i < list.getCount(); i++)
            if (const char *n = list.getName(i))
                patternNames.push_back(n);
    }
    std::vector<std::string> names;
    collectFolders(node, names, patternNames, panel.getTime());
    auto *menu = new GAD_FolderMenuValue(names);

    float rgb[3] = {d.bgColor[0], d.bgColor[1], d.bgColor[2]};
    panel.getColorStack().colorFor(d, rgb);
    const int ppu = GADpixelsPerUnit();
    // The frame's margin is the margin's first part as given (a part below
    // one pixel still frames the folder); the vertical margin is its second
    // part, in whole pixels.
    const float margin = GADheldPixels(d.margin) / float(ppu > 0 ? ppu : 1);
    const float vmargin = GADpixelsToUnits(d.spacing, ppu);
    const float onePixel = 1.0f / float(ppu);
    const int clear = d.transparent;
    // The areas inside stretch along an axis placed centred (1); the
    // stretch placement (3) stretches the component itself.
    const int placeX = d.placementX == GAD_PLACE_CENTER;
    const int placeY = d.placementY == GAD_PLACE_CENTER;

    UI_Feel *container = parent;
    if (margin != 0)
        container = box(*this, d, node, parent, panelBox(*this, rgb, clear, 0),
                        UI_LAYOUT_VERTICAL, margin, 0, 1, 1);
    UI_Feel *pages = container;
    switch (source)
    {
    case 0: // tabs over a page area
    {
        UI_Feel *tabs = box(*this, d, node, container, panelBox(*this, rgb, clear, 0),
                            UI_LAYOUT_VERTICAL, 0, 0, placeX, placeY);
        tabs->appendChild(new UI_Feel(nullptr, onePixel, vmargin));
        auto *strip = new SI_ButtonStrip(UI_STRIP_RADIO,
                                         UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM);
        strip->setMargins(0, 0);
        strip->setLook(nullptr);
        strip->setStretch(1, 0);
        for (const std::string &n : names)
        {
            SI_Button *b = strip->addButton(n.c_str(), UI_BUTTON_PUSH, nullptr, 58);
            b->setStretch(1, 0);
            b->setLayoutType(10);
            // The tabs wear the panel colour on a transparent panel too:
            // only the boxes behind the folder go.
            if (b->getLook())
                b->getLook()->setBackground(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
        }
        strip->setValue(menu);
        tabs->appendChild(strip);
        mySelector = strip;
        pages = area(tabs, panelBox(*this, rgb, clear, 9), UI_LAYOUT_VERTICAL,
                     vmargin, 0, 1, placeY);
        pages->appendChild(new UI_Feel(nullptr, onePixel, vmargin));
        break;
    }
    case 1: // buttons over a page area
    {
        UI_Feel *framed = box(*this, d, node, container, panelBox(*this, rgb, clear, 1),
                              UI_LAYOUT_VERTICAL, onePixel, 0, placeX, placeY);
        // As the tabs' area, it opens with the vertical margin.
        framed->appendChild(new UI_Feel(nullptr, onePixel, vmargin));
        auto *strip = new SI_ButtonStrip(UI_STRIP_RADIO,
                                         UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM);
        strip->setMargins(vmargin, vmargin);
        strip->setLook(panelBox(*this, rgb, clear, 8));
        strip->setStretch(1, 0);
        for (const std::string &n : names)
        {
            SI_Button *b = strip->addButton(n.c_str(), UI_BUTTON_PUSH, nullptr,
                                            SI_LOOK_BUTTON_LABEL);
            b->setStretch(1, 0);
            b->setLayoutType(10);
        }
        strip->setValue(menu);
        framed->appendChild(strip);
        mySelector = strip;
        pages = area(framed, panelBox(*this, rgb, clear, 0), UI_LAYOUT_VERTICAL,
                     vmargin, 0, placeX, placeY);
        break;
    }
    case 2: // a menu over a page area
    {
        UI_Feel *framed = box(*this, d, node, container, panelBox(*this, rgb, clear, 1),
                              UI_LAYOUT_VERTICAL, onePixel, 0, placeX, placeY);
        // The header row keeps its natural size; the button in it spreads
        // across the row.
        UI_Feel *header = area(framed, panelBox(*this, rgb, clear, 8),
                               UI_LAYOUT_HORIZONTAL, vmargin, 0, 0, 0);
        auto *button = new SI_MenuButton(nullptr, menu, 51);
        button->setSticky(1);
        header->appendChild(button);
        // The button names the folder shown, on the panel's colour.
        std::unique_ptr<GAD_ValueDisplay> display(new GAD_ValueDisplay);
        display->format = 1;
        display->mode = 1;
        display->entryName = 1;
        display->tinted = 1;
        for (int c = 0; c < 3; c++)
            display->tint[c] = rgb[c];
        // The item that shows the folder's name lays the button out as the
        // whole component (the panel's size, margins and placement); the
        // button keeps its own geometry and stretches across its row.
        const float bw = button->getUnitWidth(), bh = button->getUnitHeight();
        const float bm = button->getMargin(), bs = button->getSpacing();
        const int bl = button->getLayoutType();
        GAD_Item *shown = addChild(&d, button, node, menu, 0, std::move(display));
        shown->setOwnsValue(0);
        button->setLayoutType(bl);
        button->setMargins(bm, bs);
        button->setSize(bw, bh);
        button->setStretch(1, 0);
        mySelector = button;
        pages = area(framed, panelBox(*this, rgb, clear, 0), UI_LAYOUT_VERTICAL,
                     vmargin, 0, placeX, placeY);
        break;
    }
    default: // the folder follows its input or index: no selector
        break;
    }
    auto *switcher = new GAD_Switcher(panelBox(*this, rgb, clear, 0),
                                      UI_LAYOUT_CENTER);
    // The pages' switcher is a panel feel of the folder operator.
    switcher->setNode(node);
    switcher->setStretch(1, 1);
    switcher->setValue(menu);
    pages->appendChild(switcher);
    // The item itself shows the folder index on the switcher and owns the
    // menu value.
    GAD_Item::build(&d, switcher, node, menu, 0, nullptr);
    setOwnsValue(1);
    switcher->setLayoutType(UI_LAYOUT_CENTER);
    mySwitcher = switcher;
    return switcher;
}
