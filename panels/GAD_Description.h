// The record through which one panel operator tells the control-panel
// gadget how to show it: its component type, its channel descriptions and
// channel count, the layout fields of the common panel parameters, and the
// fields of its own component kind. The gadget provides a fresh record, the
// node fills it (CHOP_Node::getGadgetInfo), the gadget reads it.
#pragma once

#include <string>

#include "chop/CHOP_Node.h"

class CHOP_SegmentList;
class GAD_ChannelDescList;

// Component type codes.
enum GAD_ComponentType {
    GAD_TYPE_NONE = -1, // not set by the node: no gadget
    GAD_TYPE_CONTAINER = 0,
    GAD_TYPE_BUTTON = 1,
    GAD_TYPE_SLIDER = 2,
    GAD_TYPE_KNOB = 3,
    GAD_TYPE_MENU = 4,
    GAD_TYPE_VIEWER = 5,
    GAD_TYPE_FOLDER = 6,
    GAD_TYPE_BEAT = 7,
    GAD_TYPE_MOVIE = 8,
    GAD_TYPE_TIMELINE = 9,
    GAD_TYPE_SEGMENT = 10,
    GAD_TYPE_TRANSPORT = 11
};
static_assert(GAD_TYPE_CONTAINER == 0 && GAD_TYPE_FOLDER == 6 &&
                  GAD_TYPE_TRANSPORT == 11,
              "component type codes keep their stored values");

// Title positions: the item index of the Title Position menu. The gaps
// (1, 5, 9, 13, 17) are the menu's separators.
enum GAD_TitlePosition {
    GAD_TITLE_INHERIT = 0,
    GAD_TITLE_TOP_LEFT = 2,
    GAD_TITLE_TOP_CENTER = 3,
    GAD_TITLE_TOP_RIGHT = 4,
    GAD_TITLE_LEFT_TOP = 6,
    GAD_TITLE_LEFT_CENTER = 7,
    GAD_TITLE_LEFT_BOTTOM = 8,
    GAD_TITLE_BOTTOM_LEFT = 10,
    GAD_TITLE_BOTTOM_CENTER = 11,
    GAD_TITLE_BOTTOM_RIGHT = 12,
    GAD_TITLE_RIGHT_TOP = 14,
    GAD_TITLE_RIGHT_CENTER = 15,
    GAD_TITLE_RIGHT_BOTTOM = 16,
    GAD_TITLE_HIDDEN = 18
};
static_assert(GAD_TITLE_TOP_LEFT == 2 && GAD_TITLE_BOTTOM_LEFT == 10 &&
                  GAD_TITLE_HIDDEN == 18,
              "title positions keep their menu indexes");

// Placement menus: X left, centred, right, stretch; Y top, centred,
// bottom, stretch.
enum GAD_Placement {
    GAD_PLACE_START = 0,
    GAD_PLACE_CENTER = 1,
    GAD_PLACE_END = 2,
    GAD_PLACE_STRETCH = 3
};
static_assert(GAD_PLACE_STRETCH == 3, "placements keep their menu indexes");

// Layout modes from Gadgets Per Row: 0 gives the free layout, 1 one gadget
// per row (stacked), more a grid.
enum GAD_LayoutMode {
    GAD_LAYOUT_FREE = -1,
    GAD_LAYOUT_GRID = 0,
    GAD_LAYOUT_STACKED = 1
};
static_assert(GAD_LAYOUT_FREE == -1 && GAD_LAYOUT_STACKED == 1,
              "layout modes keep their stored values");

// The block of a Container component: the background colour cycle.
struct GAD_ContainerInfo {
    int overrideBackground = 0; // dobkcolor
    float color[3] = {1.0f, 1.0f, 1.0f}; // bkcolor
    float colorStep = 0.05f;             // bkcolorstep (hue step)
};

// The block of a Folder component.
struct GAD_FolderInfo {
    int source = 0;     // foldersrc: 0 tabs, 1 buttons, 2 menu, 3 input, 4 index
    std::string labels; // foldertxt, a pattern list of page labels
};

// A picture of a gadget: its source (0 off, 1 a disk file, 2 a composite
// operator, 3 a copy of the on picture), the network and operator of a
// composite source and the file of a disk source (and its trust).
struct GAD_ImageInfo {
    int source = 0;
    std::string network;
    std::string node;
    std::string file;
    int untrusted = 0; // the file or operator name came with a synth
};

// The block of a Button component.
struct GAD_ButtonInfo {
    int look = 11; // blook
    GAD_ImageInfo offImage;
    float dimmer = 0.4f;
    GAD_ImageInfo onImage;
    int keepAspect = 0;
    int labelPlacement = 0;
    float labelProportion = 0.5f;
    int labelOpaque = 0;
    float labelColor[3] = {0.6f, 0.6f, 0.6f};
    int focusType = 3;
    float focusColor[3] = {0.4f, 0.6f, 0.3f};
};

// The block of a Knob component.
struct GAD_KnobInfo {
    int direction = 1;
    float labelLength = 1.0f;
    float valueLength = 0.9f;
    float innerColor[3] = {0.32f, 0.35f, 0.4f};
    float notchColor[3] = {0.95f, 0.95f, 0.0f};
    float hashColor[3] = {0.0f, 0.0f, 0.0f};
    int look = 0;
    GAD_ImageInfo baseImage;
    GAD_ImageInfo thumbImage;
    int thumbAlpha = 1;
};

// The block of a Slider component: its direction, the lengths of its
// label and value field, its bar and thumb (pictures or the default ruler
// and striped thumb in their colours) and the thumb's proportions.
struct GAD_SliderInfo {
    int direction = 1; // 0 horizontal, 1 vertical
    float labelLength = 1.0f;
    float valueLength = 0.9f;
    float backColor[3] = {0.32f, 0.35f, 0.4f};
    float rulerColor[3] = {0.0f, 0.0f, 0.0f};
    float stripeColor[3] = {0.95f, 0.95f, 0.0f};
    float thumbRatio[2] = {0.8f, 0.1f}; // across the bar, along it
    GAD_ImageInfo baseImage;
    GAD_ImageInfo thumbImage;
    int thumbAlpha = 1;
};

// The block of a Menu component.
struct GAD_MenuInfo {
    std::string items; // menuitems, expanded
    int look = 6;
    int format = 2;
};

// The block of a Beat component.
struct GAD_BeatInfo {
    int word = 0;
    float backColor[3] = {0.32f, 0.35f, 0.4f};
};

// The block of a Segment component: the node's list and its settings.
struct GAD_SegmentInfo {
    CHOP_SegmentList *list = nullptr; // not owned
    int look = 0;                     // 0 edit, 1 compact
    int updateLeds = 0;
    int buttonLow = 0;                // the button range, from 0
    int buttonHigh = 18;
    int liveBetween = 0;
    int presetsPerRow = 3;
    int segmentsPerRow = 1;
    int jump = 0;
    int loop = 0;
};

// The block of a TimeLine component.
struct GAD_TimeLineInfo {
    int showBeats = 1;
    int showSeconds = 1;
};

// The block of a Transport component: its look and the composite
// operators of the custom look.
struct GAD_TransportInfo {
    int look = 0;
    std::string copNet;
    std::string playOn;
    std::string playOff;
    std::string modeOn;
    std::string modeOff;
    int untrusted = 0; // the operator names came with a synth
};

struct GAD_Description : CHOP_GadgetInfo {
    // Not owned: the node's description list.
    GAD_ChannelDescList *channels = nullptr;
    int type = GAD_TYPE_NONE;
    int channelCount = 0;
    int layoutMode = GAD_LAYOUT_GRID;
    int gadgetsPerRow = 0;
    float margin = 0.0f;
    float spacing = 0.0f;
    int placementX = GAD_PLACE_START;
    int placementY = GAD_PLACE_START;
    int transparent = 0;
    int goLive = 0;
    float width = 0.0f;
    float height = 0.0f;
    float bgColor[3] = {0.0f, 0.0f, 0.0f};
    std::string bgImage;
    int bgImageUntrusted = 0; // the image name came with a synth
    std::string title;
    int titlePosition = GAD_TITLE_INHERIT;

    // One block per component kind; a description carries the block of its
    // own type.
    GAD_ContainerInfo container;
    GAD_FolderInfo folder;
    GAD_ButtonInfo button;
    GAD_KnobInfo knob;
    GAD_SliderInfo slider;
    GAD_MenuInfo menu;
    GAD_BeatInfo beat;
    GAD_SegmentInfo segment;
    GAD_TimeLineInfo timeline;
    GAD_TransportInfo transport;
};

// Layout mode for a Gadgets Per Row value.
inline int GADlayoutModeFor(int gadgetsPerRow)
{
    return gadgetsPerRow <= 0 ? GAD_LAYOUT_FREE
           : gadgetsPerRow == 1 ? GAD_LAYOUT_STACKED
                                : GAD_LAYOUT_GRID;
}
