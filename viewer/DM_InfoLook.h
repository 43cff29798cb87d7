// The text look of a viewer's information gadget: the statistics of the
// geometry the viewer shows (counts of points, primitives, vertices and
// each primitive type, selected items, groups, size and attributes), or
// "No geometry available." when the viewer shows none. The statistics are
// worked out again only when the detail changed (another detail, a new
// cache serial or cook, other counts, another selection or another number
// of selected items), so redrawing over a large unchanged detail costs
// nothing. Each look keeps its own text, so two viewers never
// overwrite what the other drew.
#pragma once

#include "ui/UI_Text.h"

#include <string>

class DM_ViewData;
class GU_Detail;
class GU_Selection;

class DM_InfoLook : public UI_Label {
public:
    DM_InfoLook(DM_ViewData *owner, int style);
    const char *getText() override;

private:
    DM_ViewData *myOwner;
    std::string myText;
    // What the text was worked out for.
    const GU_Detail *myDetail = nullptr;
    int mySerial = 0, myCook = 0;
    unsigned myPoints = 0, myPrims = 0;
    const GU_Selection *mySelection = nullptr;
    int mySelected = 0;
};
