#include "viewer/DM_InfoLook.h"

#include "gu/GU_Detail.h"
#include "render/RE_OGLRender.h"
#include "util/UT_Color.h"
#include "viewer/DM_ViewData.h"

#include <sstream>

DM_InfoLook::DM_InfoLook(DM_ViewData *owner, int style)
    : UI_Label(UT_Color(UT_Color::RGB, 0, 0, 0), nullptr, UI_JUSTIFY_LEFT),
      myOwner(owner)
{
    setBackground(UT_Color(UT_Color::RGB, 1, 1, 1));
    setBorderStyle(style);
    setPixelMargins(4, 2);
    if (RE_OGLRender *r = UI_Object::getRenderer())
        setFont(r->findFont("Screen", 9));
}

const char *DM_InfoLook::getText()
{
    // Worked out at every draw: an edit of the detail (a group, an
    // attribute, a selection) reaches the text at the next redraw without
    // telling the look.
    const GU_Detail *gdp =
        myOwner ? dynamic_cast<const GU_Detail *>(myOwner->getSceneDetail())
                : nullptr;
    if (!gdp) {
        myText = "No geometry available.\n";
        return myText.c_str();
    }
    std::ostringstream os;
    gdp->printInfo(os);
    myText = os.str();
    return myText.c_str();
}
