#include "viewer/DM_InfoLook.h"

#include "gu/GU_Detail.h"
#include "gu/select/GU_Selection.h"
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
    const GU_Detail *gdp =
        myOwner ? dynamic_cast<const GU_Detail *>(myOwner->getSceneDetail())
                : nullptr;
    if (!gdp) {
        myDetail = nullptr;
        myText = "No geometry available.\n";
        return myText.c_str();
    }
    // The statistics count the selected items too: a selection made in
    // the viewer changes the text without touching the detail's serial.
    const GU_Selection *sel = gdp->selection();
    const int selected = sel ? sel->entries() : 0;
    if (gdp == myDetail && gdp->cacheSerial() == mySerial && gdp->cookCount() == myCook &&
        gdp->numPoints() == myPoints && gdp->numPrimitives() == myPrims &&
        sel == mySelection && selected == mySelected)
        return myText.c_str();
    std::ostringstream os;
    gdp->printInfo(os);
    myText = os.str();
    myDetail = gdp;
    mySerial = gdp->cacheSerial();
    myCook = gdp->cookCount();
    myPoints = gdp->numPoints();
    myPrims = gdp->numPrimitives();
    mySelection = sel;
    mySelected = selected;
    return myText.c_str();
}
