// The text look of a viewer's information gadget: the statistics of the
// geometry the viewer shows (counts of points, primitives, vertices and
// each primitive type, selected items, groups, size and attributes), or
// "No geometry available." when the viewer shows none. The statistics are
// worked out at every draw. Each look keeps its own text, so a text one
// look returned stays valid while another look draws.
#pragma once

#include "ui/UI_Text.h"

#include <string>

class DM_ViewData;

class DM_InfoLook : public UI_Label {
public:
    DM_InfoLook(DM_ViewData *owner, int style);
    const char *getText() override;

private:
    DM_ViewData *myOwner;
    std::string myText;
};
