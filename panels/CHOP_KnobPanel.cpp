/*
 * Defines a knob control on top of CHOP_SlideBar: its parameter rows, the record that describes
 * the knob, and what a parameter change calls for. The constructor stores the index of the dir row
 * in myBase, and the methods that read a knob row add a KnobParm offset to it. While myBase is
 * negative they return a fallback or leave the work to the base class. The enum and the template
 * list therefore have to change together.
 */
#include "panels/CHOP_KnobPanel.h"

#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"

namespace {

// Offsets from the dir row, in the order of the list in CHOPgetKnobPanelTemplates. The gaps are
// the COP net and node rows: 18 and 19 for the base image, 22 and 23 for the thumb image.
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

PRM_Name theKnobDirItems[] = {PRM_Name("horizontal", "Horizontal"),
                              PRM_Name("vertical", "Vertical"), PRM_Name()};
PRM_Name theKeyMouseItems[] = {PRM_Name("allx", "All use Mouse X"),
                               PRM_Name("ally", "All use Mouse Y"),
                               PRM_Name("allxy", "Alternate Mouse X and Y"),
                               PRM_Name()};
PRM_Name theKnobLookItems[] = {PRM_Name("knob", "Knob"),
                               PRM_Name("wheel", "Wheel"),
                               PRM_Name("image", "Custom Images"), PRM_Name()};

// The menu callback has no argument for a parameter name, so each image has its own wrapper that
// names its COP net row.
void baseCopMenu(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "basenet");
}

void thumbCopMenu(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "thumbnet");
}


} // namespace

// Builds the list once, on the first call, and returns the same pointer afterwards. The names,
// menus and defaults are static because the templates are given their addresses.
PRM_Template *CHOPgetKnobPanelTemplates()
{
    static PRM_Name dir("dir", "Direction");
    static PRM_Name range("range", "Knob Range");
    static PRM_Name clower("clower", "Clamp Lower");
    static PRM_Name clowerv("clowerv", "Clamp Lower");
    static PRM_Name cupper("cupper", "Clamp Upper");
    static PRM_Name cupperv("cupperv", "Clamp Upper");
    static PRM_Name labellen("labellen", "Label Length");
    static PRM_Name valuelen("valuelen", "Value Length");
    static PRM_Name precision("precision", "Precision");
    static PRM_Name innercol("innercol", "Inner Color");
    static PRM_Name notchcol("notchcol", "Notch Color");
    static PRM_Name hashcol("hashcol", "Hash Color");
    static PRM_Name script("script", "Script");
    static PRM_Name keymouse("keymouse", "Key with Mouse");
    static PRM_Name look("look", "Look");
    static PRM_Name switcher("imgswitcher", "Image Folders");
    static PRM_Name baseimage("baseimage", "Image Source");
    static PRM_Name basenet("basenet", "COP Net");
    static PRM_Name basenode("basenode", "COP Node");
    static PRM_Name basefile("basefile", "File Name");
    static PRM_Name thumbimage("thumbimage", "Image Source");
    static PRM_Name thumbnet("thumbnet", "COP Net");
    static PRM_Name thumbnode("thumbnode", "COP Node");
    static PRM_Name thumbfile("thumbfile", "File Name");
    static PRM_Name thumbalpha("thumbalpha", "Contains Alpha");
    static PRM_ChoiceList dirMenu(PRM_CHOICELIST_SINGLE, theKnobDirItems);
    static PRM_ChoiceList keyMouseMenu(PRM_CHOICELIST_SINGLE, theKeyMouseItems);
    static PRM_ChoiceList lookMenu(PRM_CHOICELIST_SINGLE, theKnobLookItems);
    static PRM_ChoiceList baseCops(PRM_CHOICELIST_REPLACE, baseCopMenu);
    static PRM_ChoiceList thumbCops(PRM_CHOICELIST_REPLACE, thumbCopMenu);
    // For a menu row the default is an item index: one makes dir vertical, and two makes keymouse
    // alternate between X and Y.
    static PRM_Default zero(0), one(1), two(2), lengthDefault(0.9f),
        empty(0, ""), image(0, "$KT/Map/default.tif");
    static PRM_Default rangeDefault[] = {PRM_Default(0), PRM_Default(1)};
    static PRM_Default precisionDefault[] = {PRM_Default(2), PRM_Default(2)};
    static PRM_Default inner[] = {PRM_Default(0.32f), PRM_Default(0.35f),
                                  PRM_Default(0.4f)};
    static PRM_Default notch[] = {PRM_Default(0.95f), PRM_Default(0.95f),
                                  PRM_Default(0)};
    static PRM_Default hash[] = {PRM_Default(0), PRM_Default(0), PRM_Default(0)};
    // The counts cover the rows after the switcher: 4 for rows 17 to 20 and 5 for rows 21 to 25. A
    // row added to a folder needs its count raised too.
    static PRM_Default folders[] = {PRM_Default(4, "Base Image"),
                                    PRM_Default(5, "Thumb Image")};
    static PRM_Range precisionRange(PRM_RANGE_RESTRICTED, 0, PRM_RANGE_UI, 10);
    // The 17 covers rows 0 to 16, the image folder switcher included; with the folders' 4 and 5
    // that makes the 26 of KNOB_PARM_COUNT.
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Knob", 17}},
        {PRM_Template(PRM_WORD_MENU, 1, &dir, &one, &dirMenu),
         PRM_Template(PRM_WORD_MINMAX, 2, &range, rangeDefault),
         PRM_Template(PRM_WORD_TOGGLE, 1, &clower, &zero),
         PRM_Template(PRM_WORD_FLOAT, 1, &clowerv, &zero),
         PRM_Template(PRM_WORD_TOGGLE, 1, &cupper, &zero),
         PRM_Template(PRM_WORD_FLOAT, 1, &cupperv, &one),
         PRM_Template(PRM_WORD_FLOAT, 1, &labellen, &one),
         PRM_Template(PRM_WORD_FLOAT, 1, &valuelen, &lengthDefault),
         PRM_Template(PRM_WORD_INT, 2, &precision, precisionDefault, nullptr,
                      &precisionRange),
         PRM_Template(PRM_WORD_RGB, 3, &innercol, inner),
         PRM_Template(PRM_WORD_RGB, 3, &notchcol, notch),
         PRM_Template(PRM_WORD_RGB, 3, &hashcol, hash),
         PRM_Template(PRM_WORD_STRING, 1, &script, &empty),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPhotKeyName(), &zero,
                      &CHOPhotKeyMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &keymouse, &two, &keyMouseMenu),
         PRM_Template(PRM_WORD_MENU, 1, &look, &zero, &lookMenu),
         PRM_Template(PRM_WORD_SWITCHER, 2, &switcher, folders),
         PRM_Template(PRM_WORD_MENU, 1, &baseimage, &zero,
                      &CHOPimageSourceMenu(false)),
         PRM_Template(PRM_WORD_STRING, 1, &basenet, &empty,
                      &CHOPcopNetworkMenu()),
         PRM_Template(PRM_WORD_STRING, 1, &basenode, &empty, &baseCops),
         PRM_Template(PRM_WORD_IMAGE_FILE, 1, &basefile, &image),
         PRM_Template(PRM_WORD_MENU, 1, &thumbimage, &zero,
                      &CHOPimageSourceMenu(false)),
         PRM_Template(PRM_WORD_STRING, 1, &thumbnet, &empty,
                      &CHOPcopNetworkMenu()),
         PRM_Template(PRM_WORD_STRING, 1, &thumbnode, &empty, &thumbCops),
         PRM_Template(PRM_WORD_IMAGE_FILE, 1, &thumbfile, &image),
         PRM_Template(PRM_WORD_TOGGLE, 1, &thumbalpha, &one)});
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
    // Finding the first row by name lets the offsets hold wherever the knob rows start in the full
    // list.
    myBase = getParmList() ? getParmList()->getParmIndex("dir") : -1;
}

int CHOP_KnobPanel::keySetSelection()
{
    // Evaluated at time 0 whatever the current time; the result is 0 when the knob rows are
    // absent.
    return myBase >= 0 ? evalInt(myBase + KNOB_HOTKEY, 0, 0.0f) : 0;
}

int CHOP_KnobPanel::mouseAxis()
{
    return myBase >= 0 ? evalInt(myBase + KNOB_KEYMOUSE, 0, 0.0f) : AXIS_X;
}

int CHOP_KnobPanel::commandParm()
{
    // Gives the index of the script row, not its text; -1 stands for no such row.
    return myBase >= 0 ? myBase + KNOB_SCRIPT : -1;
}

int CHOP_KnobPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    // The base call runs before myBase is tested, so a return of 0 does not mean that info was
    // left untouched.
    if (!CHOP_SlideBar::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    // The cast is unchecked: info must really point to a GAD_Description, or the writes below land
    // outside the object.
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_KNOB;
    GAD_KnobInfo &k = d->knob;
    const int p = myBase;
    k.direction = evalInt(p + KNOB_DIR, 0, 0.0f);
    k.labelLength = evalFloat(p + KNOB_LABELLEN, 0, 0.0f);
    k.valueLength = evalFloat(p + KNOB_VALUELEN, 0, 0.0f);
    // Colors are evaluated at the caller's time, so they can animate; the other rows evaluated
    // directly in this method use time 0.
    for (int c = 0; c < 3; c++) {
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
    // With myBase 40, parameter 57 is row 17 and asks for a rebuild, 45 is row 5 and asks for
    // nothing, and 39 gives -1 and goes to the base class.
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
        // Every row from 17 on belongs to an image folder and rebuilds the panel. The others that
        // get here, such as the range, the clamps and the script, need no action.
        return row >= KNOB_BASEIMAGE ? CHOP_PANEL_REBUILD : CHOP_PANEL_NOTHING;
    }
}

void CHOP_KnobPanel::getImageFiles(std::vector<std::string> &files,
                                   std::vector<int> &flags)
{
    CHOP_SlideBar::getImageFiles(files, flags);
    // With another look the image rows may still hold file names, but they are not reported.
    if (myBase < 0 || evalInt(myBase + KNOB_LOOK, 0, 0.0f) != KNOB_LOOK_CUSTOM)
        return;
    for (const int row : {KNOB_BASEIMAGE, KNOB_THUMBIMAGE}) {
        // Only source item 1 takes its picture from the file row.
        if (evalInt(myBase + row, 0, 0.0f) != 1)
            continue;
        UT_String file;
        // The file row lies 3 past its source row: 17 + 3 is 20 and 21 + 3 is 24. Inserting a row
        // between them would break this sum.
        evalString(file, myBase + row + 3, 0, 0.0f, 0);
        if (file.buffer() && *file.buffer()) {
            // One flag goes in with each file, so that the entries added here match by position.
            files.push_back(file.buffer());
            flags.push_back(0);
        }
    }
}
