/*
 * Adds the knob's own parameters and drawing settings to a slide-bar panel. The parameter list is
 * put together from the slide bar's shared controls, the look menu and the picture settings, and
 * the other methods find each setting by its offset from myBase, so enum and list have to change
 * together. getGadgetInfo and getImageFiles let the base do its part first and then add to it,
 * while getParmClass hands over only the rows outside the knob's range.
 */
#include "panels/chop/CHOP_KnobPanel.h"

#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"

namespace {

// Rows from the first knob parameter. The jumps are rows without a name here: the base picture
// takes 17 to 20 with its file at 20, the thumb picture 21 to 25 with its file at 24.
enum KnobParm {
    KNOB_DIR = 0,
    KNOB_RANGE = 1,
    KNOB_CLOWER = 2,
    KNOB_CLOWERV = 3,
    KNOB_CUPPER = 4,
    KNOB_CUPPERV = 5,
    KNOB_LABELLEN = 6,
    KNOB_VALUELEN = 7,
    KNOB_PRECISION = 8,
    KNOB_INNERCOL = 9,
    KNOB_NOTCHCOL = 10,
    KNOB_HASHCOL = 11,
    KNOB_SCRIPT = 12,
    KNOB_HOTKEY = 13,
    KNOB_KEYMOUSE = 14,
    KNOB_LOOK = 15,
    KNOB_IMGSWITCHER = 16,
    KNOB_BASEIMAGE = 17,
    KNOB_BASEFILE = 20,
    KNOB_THUMBIMAGE = 21,
    KNOB_THUMBFILE = 24,
    KNOB_THUMBALPHA = 25,
    KNOB_PARM_COUNT = 26
};
static_assert(KNOB_THUMBALPHA == 25 && KNOB_PARM_COUNT == 26,
              "knob parameters follow the template order");

// The look item that shows custom pictures.
constexpr int KNOB_LOOK_CUSTOM = 2;

// The look is stored as the item's position, so "image" has to stay at KNOB_LOOK_CUSTOM, position
// 2.
PRM_Name theKnobLookItems[] = {PRM_Name("knob", "Knob"),
                               PRM_Name("wheel", "Wheel"),
                               PRM_Name("image", "Custom Images"), PRM_Name()};

} // namespace

PRM_Template *CHOPgetKnobPanelTemplates()
{
    static PRM_Name range("range", "Knob Range");
    static PRM_Name innercol("innercol", "Inner Color");
    static PRM_Name notchcol("notchcol", "Notch Color");
    static PRM_Name hashcol("hashcol", "Hash Color");
    static PRM_Name look("look", "Look");
    static PRM_Name switcher("imgswitcher", "Image Folders");
    static PRM_ChoiceList lookMenu(PRM_CHOICELIST_SINGLE, theKnobLookItems);
    static PRM_Default notch[] = {PRM_Default(0.95f), PRM_Default(0.95f),
                                  PRM_Default(0)};
    // The numbers are the parameters in each folder of the switcher: 4 for rows 17 to 20 and 5 for
    // rows 21 to 25.
    static PRM_Default folders[] = {PRM_Default(4, "Base Image"),
                                    PRM_Default(5, "Thumb Image")};
    PRM_Name *colours[3] = {&innercol, &notchcol, &hashcol};
    PRM_Default *defaults[3] = {CHOPpanelBackDefaults(), notch, PRMzeroDefaults};
    std::vector<PRM_Template> own = CHOPslideBarControls(range, colours, defaults);
    own.push_back(PRM_Template(PRM_WORD_MENU, 1, &look, PRMzeroDefaults, &lookMenu));
    own.push_back(PRM_Template(PRM_WORD_SWITCHER, 2, &switcher, folders));
    // The pictures have to come directly after the switcher, whose folders take the parameters
    // that follow it.
    for (const PRM_Template &t : CHOPslideBarPictures(false, false))
        own.push_back(t);
    // The page counts rows 0 to 16, ending with the switcher; the folders hold the other 9, which
    // gives 17 + 4 + 5 = 26, KNOB_PARM_COUNT.
    static PRM_Template *t = CHOPbuildPanelTemplates({{"Knob", 17}}, own);
    return t;
}

OP_Node *CHOP_KnobPanel::myConstructor(OP_Network *parent, const char *name,
                                       OP_OperatorType *type)
{
    return new CHOP_KnobPanel(parent, name, type);
}

CHOP_KnobPanel::CHOP_KnobPanel(OP_Network *parent, const char *name,
                               OP_OperatorType *type)
    : CHOP_SlideBar(parent, name, type)
{
}

int CHOP_KnobPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_SlideBar::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_KNOB;
    GAD_KnobInfo &k = d->knob;
    const int p = myBase;
    k.direction = evalInt(p + KNOB_DIR, 0, 0.0f);
    k.labelLength = evalFloat(p + KNOB_LABELLEN, 0, 0.0f);
    k.valueLength = evalFloat(p + KNOB_VALUELEN, 0, 0.0f);
    for (int c = 0; c < 3; c++) {
        // Colours are read at the time passed in and can be animated, while the other settings
        // here are read at time 0.
        k.innerColor[c] = evalFloat(p + KNOB_INNERCOL, c, time);
        k.notchColor[c] = evalFloat(p + KNOB_NOTCHCOL, c, time);
        k.hashColor[c] = evalFloat(p + KNOB_HASHCOL, c, time);
    }
    k.look = evalInt(p + KNOB_LOOK, 0, 0.0f);
    CHOPreadImageInfo(*this, p + KNOB_BASEIMAGE, 1, k.baseImage);
    CHOPreadImageInfo(*this, p + KNOB_THUMBIMAGE, 1, k.thumbImage);
    k.thumbAlpha = evalInt(p + KNOB_THUMBALPHA, 0, 0.0f);
    return 1;
}

int CHOP_KnobPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= KNOB_PARM_COUNT)
        return CHOP_SlideBar::getParmClass(parmIndex);
    switch (row) {
    case KNOB_DIR:
    case KNOB_LABELLEN:
    case KNOB_VALUELEN:
    case KNOB_INNERCOL:
    case KNOB_NOTCHCOL:
    case KNOB_HASHCOL:
    case KNOB_LOOK:
    case KNOB_HOTKEY:
        return CHOP_PANEL_REBUILD;
    default:
        // Every picture row, 17 to 25, changes the drawing. The rows left over, such as the script
        // and the image switcher, need no answer from the gadget.
        return row >= KNOB_BASEIMAGE ? CHOP_PANEL_REBUILD : CHOP_PANEL_NOTHING;
    }
}

void CHOP_KnobPanel::getImageFiles(std::vector<std::string> &files,
                                   std::vector<int> &flags)
{
    CHOP_SlideBar::getImageFiles(files, flags);
    // The pictures are listed for the custom look only; what the base listed above is kept for any
    // look.
    if (myBase < 0 || evalInt(myBase + KNOB_LOOK, 0, 0.0f) != KNOB_LOOK_CUSTOM)
        return;
    appendPictureFiles(myBase + KNOB_BASEIMAGE, files, flags);
}
