/*
 * Describes a bank of sliders to the gadget layer and keeps MIDI output slots in step with channel
 * values. Parameter rows are read as offsets from myBase, so the enum, the template builder and
 * the readers have to agree on one order. An edit goes through the base first, then into the MIDI
 * state, and is announced with bank 0; the first cook sends bank 1, which asks for a republish.
 * beatChanged acts on nonzero banks alone and replies with bank 0, so its reply never sets off
 * another round.
 */
#include "panels/chop/CHOP_SliderPanel.h"

#include <algorithm>

#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"

namespace {

// Offsets from myBase, counted per template and not per component: a colour is one row read with
// components 0 to 2. The jumps from 16 to 19 and from 20 to 23 leave room for the rows between a
// picture and its file.
enum SliderParm {
    SLIDER_DIR = 0,
    SLIDER_RANGE = 1,
    SLIDER_CLOWER = 2,
    SLIDER_CLOWERV = 3,
    SLIDER_CUPPER = 4,
    SLIDER_CUPPERV = 5,
    SLIDER_LABELLEN = 6,
    SLIDER_VALUELEN = 7,
    SLIDER_PRECISION = 8,
    SLIDER_RULERCOL = 9,
    SLIDER_STRIPECOL = 10,
    SLIDER_BACKCOL = 11,
    SLIDER_SCRIPT = 12,
    SLIDER_HOTKEY = 13,
    SLIDER_KEYMOUSE = 14,
    SLIDER_IMGSWITCHER = 15,
    SLIDER_BASEIMAGE = 16,
    SLIDER_BASEFILE = 19,
    SLIDER_THUMBIMAGE = 20,
    SLIDER_THUMBFILE = 23,
    SLIDER_THUMBALPHA = 24,
    SLIDER_THUMBRATIO = 25,
    SLIDER_PARM_COUNT = 26
};
static_assert(SLIDER_THUMBRATIO == 25 && SLIDER_PARM_COUNT == 26,
              "slider parameters follow the template order");

// The change records of the table: one channel set from the panel, all
// channels republished, and the first cook's request to republish.
UT_MidiBeatChange sliderNotice(int slot, int bank)
{
    return UT_MidiBeatChange{slot, UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE, bank, 0,
                             0, 0, 0, 1, 0};
}

// A republish is answered in modes 1 and 2, whereas setChannelValue mirrors a single edit in mode
// 1 alone.
bool mapsOut(const UT_MidiBeatState *beat)
{
    return beat && (beat->getMapMode() == 1 || beat->getMapMode() == 2);
}

} // namespace

PRM_Template *CHOPgetSliderPanelTemplates()
{
    static PRM_Name range("range", "Slider Range");
    static PRM_Name rulercol("rulercol", "Ruler Color");
    static PRM_Name stripecol("stripecol", "Stripe Color");
    static PRM_Name backcol("backcol", "Background Color");
    static PRM_Name switcher("imgswitcher", "Image Folders");
    static PRM_Name thumbratio("thumbratio", "Ratio");
    static PRM_Default stripe[] = {PRM_Default(0.95f), PRM_Default(0.95f),
                                   PRM_Default(0)};
    static PRM_Default ratio[] = {PRM_Default(0.8f), PRM_Default(0.1f)};
    // Rows per folder: 4 for the base image (16 to 19) and 6 for the thumb image (20 to 25). The
    // 16 given to the Slider page below covers rows 0 to 15, the switcher included.
    static PRM_Default folders[] = {PRM_Default(4, "Base Image"),
                                    PRM_Default(6, "Thumb Image")};
    PRM_Name *colours[3] = {&rulercol, &stripecol, &backcol};
    PRM_Default *defaults[3] = {PRMzeroDefaults, stripe, CHOPpanelBackDefaults()};
    std::vector<PRM_Template> own = CHOPslideBarControls(range, colours, defaults);
    own.push_back(PRM_Template(PRM_WORD_SWITCHER, 2, &switcher, folders));
    for (const PRM_Template &t : CHOPslideBarPictures(true, true))
        own.push_back(t);
    own.push_back(PRM_Template(PRM_WORD_FLOAT, 2, &thumbratio, ratio));
    static PRM_Template *t = CHOPbuildPanelTemplates({{"Slider", 16}}, own);
    return t;
}

OP_Node *CHOP_SliderPanel::myConstructor(OP_Network *parent, const char *name,
                                         OP_OperatorType *type)
{
    return new CHOP_SliderPanel(parent, name, type);
}

CHOP_SliderPanel::CHOP_SliderPanel(OP_Network *parent, const char *name,
                                   OP_OperatorType *type)
    : CHOP_SlideBar(parent, name, type)
{
    // The node answers only the republish records (beatChanged).
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->addListener(this, beatChanged, UT_MidiBeatState::HEARS_REPUBLISH);
}

CHOP_SliderPanel::~CHOP_SliderPanel()
{
    // Must name the same node and function as the constructor did; a registration left behind
    // would call beatChanged with a destroyed node.
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->removeListener(this, beatChanged);
}

int CHOP_SliderPanel::cookMyChop(OP_Context &ctx)
{
    // Taken before the base cooks, because afterwards the object may be gone and its members must
    // not be read.
    const int id = getUniqueId();
    const int answer = CHOP_SlideBar::cookMyChop(ctx);
    // The scripts the input ran may have deleted the node.
    if (!isStillNode(this, id))
        return 0;
    if (myFirstCook) {
        // Cleared before the notice goes out, so a cook started by a listener does not send the
        // request again.
        myFirstCook = 0;
        if (UT_MidiBeatState *beat = UTgetMidiBeatState()) {
            const UT_MidiBeatChange notice =
                sliderNotice(UT_MIDIBEAT_NONE, 1);
            beat->notifyListeners(&notice, nullptr);
        }
    }
    return answer;
}

int CHOP_SliderPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_SlideBar::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_SLIDER;
    GAD_SliderInfo &s = d->slider;
    const int p = myBase;
    // Layout values are read at time 0, while the colours and the thumb ratio below are read at
    // the caller's time and can be animated.
    s.direction = evalInt(p + SLIDER_DIR, 0, 0.0f);
    s.labelLength = evalFloat(p + SLIDER_LABELLEN, 0, 0.0f);
    s.valueLength = evalFloat(p + SLIDER_VALUELEN, 0, 0.0f);
    for (int c = 0; c < 3; c++) {
        s.rulerColor[c] = evalFloat(p + SLIDER_RULERCOL, c, time);
        s.stripeColor[c] = evalFloat(p + SLIDER_STRIPECOL, c, time);
        s.backColor[c] = evalFloat(p + SLIDER_BACKCOL, c, time);
    }
    CHOPreadImageInfo(*this, p + SLIDER_BASEIMAGE, 1, s.baseImage);
    CHOPreadImageInfo(*this, p + SLIDER_THUMBIMAGE, 1, s.thumbImage);
    s.thumbAlpha = evalInt(p + SLIDER_THUMBALPHA, 0, 0.0f);
    for (int c = 0; c < 2; c++)
        s.thumbRatio[c] = evalFloat(p + SLIDER_THUMBRATIO, c, time);
    return 1;
}

int CHOP_SliderPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    // Rows outside this table belong to the base. Without the myBase test, a base of -1 would turn
    // index 0 into row 1 and classify it wrongly.
    if (myBase < 0 || row < 0 || row >= SLIDER_PARM_COUNT)
        return CHOP_SlideBar::getParmClass(parmIndex);
    switch (row) {
    case SLIDER_PRECISION:
    case SLIDER_SCRIPT:
    case SLIDER_KEYMOUSE:
    case SLIDER_IMGSWITCHER:
        return CHOP_PANEL_NOTHING;
    default:
        return CHOP_PANEL_REBUILD;
    }
}

void CHOP_SliderPanel::getImageFiles(std::vector<std::string> &files,
                                     std::vector<int> &flags)
{
    CHOP_SlideBar::getImageFiles(files, flags);
    if (myBase >= 0)
        appendPictureFiles(myBase + SLIDER_BASEIMAGE, files, flags);
}

// For example "s12" gives 11 and "s007" gives 6. "s0" gives -1, so it is treated like a name that
// does not match.
int CHOP_SliderPanel::midiSlot(const char *name)
{
    if (!name || name[0] != 's' || !name[1])
        return -1;
    // Any number of digits, leading zeros included; a number too large
    // for an int stays at a slot far past the state's, which ignores it.
    long long number = 0;
    for (const char *c = name + 1; *c; c++) {
        if (*c < '0' || *c > '9')
            return -1;
        // Capping after each digit keeps the next multiplication near 10 times 2^30, which a long
        // long holds, however long the name is.
        number = std::min(number * 10 + (*c - '0'), 1LL << 30);
    }
    return int(number) - 1;
}

bool CHOP_SliderPanel::mirrorChannel(int index)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const GAD_ChannelDesc *desc = getGadgetList()->getDesc(index);
    const int slot = desc ? midiSlot(desc->name.c_str()) : -1;
    if (!beat || slot < 0)
        return false;
    // The detent is taken out first, then the result is mapped through the channel's own range, so
    // the slot receives a value on the range's unit scale.
    const float v = desc->range.toUnit(
        desc->range.removeDetent(getChannelValue(index)));
    beat->setOutputValue(slot, v); // slots past the state's are ignored
    // True means the name mapped to a slot, even if the state ignored that slot; callers use it to
    // decide whether to send a notice.
    return true;
}

int CHOP_SliderPanel::setChannelValue(int index, float value, int mode)
{
    const int id = getUniqueId();
    const int answer = CHOP_SlideBar::setChannelValue(index, value, mode);
    // The command the base ran may have deleted the node.
    if (OP_Node::lookupNode(id) != this)
        return answer;
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    // Runs after the base has handled the value, since mirrorChannel reads it back with
    // getChannelValue and does not take the value passed in here.
    if (beat && beat->getMapMode() == 1 && mirrorChannel(index)) {
        // Not null here: mirrorChannel returns true only when it found a description with a usable
        // name.
        const GAD_ChannelDesc *desc = getGadgetList()->getDesc(index);
        const UT_MidiBeatChange notice =
            sliderNotice(midiSlot(desc->name.c_str()), 0);
        beat->notifyListeners(&notice, this);
    }
    return answer;
}

void CHOP_SliderPanel::beatChanged(void *listener, const void *event)
{
    auto *node = static_cast<CHOP_SliderPanel *>(listener);
    const auto *change = static_cast<const UT_MidiBeatChange *>(event);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    // The bank test comes before any mirroring and ends the exchange: notices sent by edits and by
    // this function carry 0 and stop here.
    if (!node || !change || change->bank == 0 || !mapsOut(beat))
        return;
    bool any = false;
    // mirrorChannel stands to the left of the || on purpose; the other way round, the first
    // success would short-circuit and the remaining channels would not be mirrored.
    for (int i = 0; i < node->getGadgetList()->entries(); i++)
        any = node->mirrorChannel(i) || any;
    if (any) {
        // One notice stands for the whole batch, with UT_MIDIBEAT_SEVERAL in place of a slot
        // number.
        const UT_MidiBeatChange notice = sliderNotice(UT_MIDIBEAT_SEVERAL, 0);
        beat->notifyListeners(&notice, node);
    }
}
