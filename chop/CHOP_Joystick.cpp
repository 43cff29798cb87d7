/*
 * Reads a game controller through the joystick backend and cooks its state into one-sample
 * channels: axes first, then buttons, then two channels per hat. The device list is shared by the
 * joystick nodes: each constructor refreshes it, and openSource turns the source text into a
 * position in it, which is also the index the backend opens. The cook keeps the open device while
 * the source text stays the same, polls it, and gathers names and values side by side before
 * handing them to the clip together. A missing or failing device leaves a clip without channels
 * and a warning.
 */
#include "chop/CHOP_Joystick.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_NumberString.h"

namespace {

// Offsets from myBase, so the order must match the template list in CHOPgetJoystickTemplates. The
// eight entries from JS_XAXIS to JS_SLIDER1 must also stay together in the order of the device
// state's axes, because the cook reaches them as JS_XAXIS + a.
enum JoystickParm {
    JS_SOURCE = 0, JS_XAXIS, JS_YAXIS, JS_ZAXIS, JS_XROT, JS_YROT, JS_ZROT, JS_SLIDER0,
    JS_SLIDER1, JS_BUTTONS, JS_POVS, JS_DEADZONE, JS_RATE, JS_LEFT, JS_RIGHT, JS_DEFVAL
};
static_assert(JS_DEFVAL == 15, "Joystick parameters keep their table order");

// What all joystick nodes share: the listed devices and the node count.
struct CHOP_JoystickListState {
    std::vector<std::string> names;
    // Counts living nodes; the destructor drops the names when it falls to zero.
    int nodes = 0;
};

CHOP_JoystickListState &joystickList()
{
    static CHOP_JoystickListState list;
    return list;
}

void listJoysticks()
{
    std::vector<std::string> instances;
    UTgetJoystickBackend()->listDevices(instances);
    CHOP_JoystickListState &l = joystickList();
    l.names.clear();
    // The label shows the position plus one, so the first device reads like "1 - Pad". The
    // position itself has to stay the backend's device index, since openSource passes it to
    // open().
    for (size_t i = 0; i < instances.size(); i++)
        l.names.push_back(std::to_string(i + 1) + " - " + instances[i]);
}

// The text from the first "-" on ("" without one).
std::string joystickFromDash(const std::string &s)
{
    // Leaves out the position number: "2 - Pad" gives "- Pad", which still matches after the
    // device has moved to another place in the list.
    const size_t p = s.find('-');
    return p == std::string::npos ? std::string() : s.substr(p);
}

// Turns the 0 to 1 parameter into the whole number handed to the device, in ten-thousandths: the
// default 0.07 gives 700, and 1 or more gives 10000.
int joystickDeadZone(float f)
{
    // Tested before the clamp, because a NaN passes both comparisons and its conversion to int is
    // undefined.
    if (!std::isfinite(f))
        return 0;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    return (int)(f * 10000.0f);
}

bool joystickHasText(const UT_String &s) { return s.buffer() && s.buffer()[0]; }

// The number the name ends in (a run of at most 9 digits), or fallback.
int joystickTrailingNumber(const char *name, int fallback)
{
    // Scans back over the digits at the end: "b12" gives 12, while a name without trailing digits
    // gives the fallback.
    const size_t n = std::strlen(name);
    size_t k = n;
    while (k > 0 && name[k - 1] >= '0' && name[k - 1] <= '9')
        k--;
    if (k == n)
        return fallback;
    // A longer run might not fit an int. The -1 fails the callers' range check, so such a name is
    // dropped rather than given the fallback number.
    if (n - k > 9)
        return -1;
    return UTleadingInt(name + k);
}

} // namespace

void CHOPjoystickHat(uint32_t d, float &x, float &y)
{
    // Only the low 16 bits are compared, so 0xFFFF and 0xFFFFFFFF both read as a centred hat.
    if ((d & 0xFFFF) == 0xFFFF) {
        x = y = 0.5f;
    } else if (d == 0 || d == 36000) {
        x = 0.5f; y = 1;
    } else if (d < 9000) {
        x = 1; y = 1;
    } else if (d == 9000) {
        x = 1; y = 0.5f;
    } else if (d < 18000) {
        x = 1; y = 0;
    } else if (d == 18000) {
        x = 0.5f; y = 0;
    } else if (d < 27000) {
        x = 0; y = 0;
    } else if (d == 27000) {
        x = 0; y = 0.5f;
    } else if (d < 36000) {
        x = 0; y = 1;
    } else {
        x = y = 0.5f;
    }
}

void CHOPjoystickSourceMenu(void *, PRM_Name *items, int max, int, int)
{
    const std::vector<std::string> &names = joystickList().names;
    int n = 0;
    // Stops one short of max to keep room for the empty item that ends the menu.
    for (size_t i = 0; i < names.size() && n < max - 1; i++, n++)
        items[n] = PRM_Name(names[i].c_str(), names[i].c_str());
    if (max > 0)
        items[n] = PRM_Name();
}

PRM_Template *CHOPgetJoystickTemplates()
{
    static PRM_Name source("source", "Joystick Source");
    static PRM_Name xaxis("xaxis", "X Axis"), yaxis("yaxis", "Y Axis"), zaxis("zaxis", "Z Axis");
    static PRM_Name xrot("xrot", "X Rotation"), yrot("yrot", "Y Rotation"),
        zrot("zrot", "Z Rotation");
    static PRM_Name slider0("slider0", "Slider 1"), slider1("slider1", "Slider 2");
    static PRM_Name buttons("buttonarray", "Button Array");
    static PRM_Name povs("povarrray", "POV Hat Array");
    static PRM_Name dead("axisdeadzone", "Axis dead zone");
    static PRM_Name &rate = CHOPrateName();
    static PRM_Name &left = CHOPleftName();
    static PRM_Name &right = CHOPrightName();
    static PRM_Name &defval = CHOPdefValName();
    static PRM_ChoiceList sourceMenu(PRM_CHOICELIST_REPLACE, CHOPjoystickSourceMenu);
    static PRM_Default &sixty = CHOPsixtyDefault();
    // The name patterns also choose what is read: b[1-6] stands for buttons 1 to 6 and p1 for hat
    // 1.
    static PRM_Default deadDefault(0.07f), empty(0, ""),
        dx(0, "xaxis"), dy(0, "yaxis"), dz(0, "zaxis"), rx(0, "xrot"), ry(0, "yrot"),
        rz(0, "zrot"), s1(0, "slider1"), s2(0, "slider2"), b(0, "b[1-6]"), p(0, "p1");
    static PRM_Range &rateRange = CHOPsampleRateRange();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Control", 12}, {"Channel", 4}},
        {PRM_Template(PRM_WORD_STRING, 1, &source, &empty, &sourceMenu),
         PRM_Template(PRM_WORD_STRING, 1, &xaxis, &dx),
         PRM_Template(PRM_WORD_STRING, 1, &yaxis, &dy),
         PRM_Template(PRM_WORD_STRING, 1, &zaxis, &dz),
         PRM_Template(PRM_WORD_STRING, 1, &xrot, &rx),
         PRM_Template(PRM_WORD_STRING, 1, &yrot, &ry),
         PRM_Template(PRM_WORD_STRING, 1, &zrot, &rz),
         PRM_Template(PRM_WORD_STRING, 1, &slider0, &s1),
         PRM_Template(PRM_WORD_STRING, 1, &slider1, &s2),
         PRM_Template(PRM_WORD_STRING, 1, &buttons, &b),
         PRM_Template(PRM_WORD_STRING, 1, &povs, &p),
         PRM_Template(PRM_WORD_FLOAT, 1, &dead, &deadDefault, nullptr, &PRMrange23),
         PRM_Template(PRM_WORD_FLOAT, 1, &rate, &sixty, nullptr, &rateRange),
         PRM_Template(PRM_WORD_MENU, 1, &left, PRMzeroDefaults, &CHOPextendMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &right, PRMzeroDefaults, &CHOPextendMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &defval, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

const std::vector<std::string> &CHOP_Joystick::getDeviceNames() { return joystickList().names; }

CHOP_Joystick::CHOP_Joystick(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type), myNames(10), myHatNames(10)
{
    myBase = getParmList() ? getParmList()->getParmIndex("source") : -1;
    joystickList().nodes++;
    myDeadZone = joystickDeadZone(evalFloat(myBase + JS_DEADZONE, 0, 0.0f));
    // Every new node lists the joysticks again, so one plugged in since
    // shows up.
    listJoysticks();
    const std::vector<std::string> &names = joystickList().names;
    if (names.empty()) {
        // Shown on the new node until its first cook says it again.
        getErrorManager().addWarning(theFamilyName, CHOP_WARN_NO_JOYSTICK);
        return;
    }
    // A new node starts on the first listed device, the same one opened below as index 0.
    setString(UT_String(names[0].c_str()), myBase + JS_SOURCE, 0, 0.0f);
    // The open source stays empty: the first cook opens the device again
    // for whatever "source" holds by then (a loaded file may have set it).
    myDevice = UTgetJoystickBackend()->open(0);
    if (myDevice)
        myDevice->setDeadZone(myDeadZone);
}

CHOP_Joystick::~CHOP_Joystick()
{
    myDevice.reset();
    CHOP_JoystickListState &l = joystickList();
    if (--l.nodes <= 0) {
        l.nodes = 0;
        l.names.clear();
    }
}

// Opens the device that source names and returns 1, or 0 if it can't be opened. The list must not
// be empty, since the fallback reads names[0]; the cook checks this before calling.
int CHOP_Joystick::openSource(const std::string &source, float)
{
    const std::vector<std::string> &names = joystickList().names;
    int index = -1;
    // An exact match is tried over the whole list first, so two devices of the same name are still
    // told apart by their numbers. Only then does the text after the number decide.
    for (size_t i = 0; i < names.size() && index < 0; i++)
        if (names[i] == source)
            index = (int)i;
    const std::string tail = joystickFromDash(source);
    for (size_t i = 0; i < names.size() && index < 0 && !tail.empty(); i++)
        if (joystickFromDash(names[i]) == tail)
            index = (int)i;
    // Nothing matched, so the node falls back to the first device and writes that choice into the
    // parameter.
    if (index < 0) {
        index = 0;
        setString(UT_String(names[0].c_str()), myBase + JS_SOURCE, 0, 0.0f);
    }
    // The old device is let go before the new one is opened, and the remembered source is cleared
    // so that a failed open is tried again at the next cook.
    myDevice.reset();
    myOpenSource.clear();
    myDevice = UTgetJoystickBackend()->open(index);
    if (!myDevice)
        return 0;
    // A dead zone the device refuses leaves its axes as they are; the
    // device is still read.
    myDevice->setDeadZone(myDeadZone);
    // Remembers the parameter's text, not the matched list entry. After a match by tail the two
    // differ, and storing the list entry would make the cook open the device again each time.
    UT_String now;
    evalString(now, myBase + JS_SOURCE, 0, 0.0f);
    myOpenSource = now.buffer() ? now.buffer() : "";
    return 1;
}

int CHOP_Joystick::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const float rate = evalFloat(myBase + JS_RATE, 0, t);
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // A cook that stops on a failure leaves no channels.
    auto fail = [&](int code) {
        destroyClip();
        myClip->setRate(rate);
        myClip->setStart(0);
        myClip->setTrackLength(1);
        UTaddWarning(theFamilyName, code);
        return severity();
    };
    const std::vector<std::string> &names = joystickList().names;
    if (names.empty())
        return fail(CHOP_WARN_NO_JOYSTICK);
    evalString(mySource, myBase + JS_SOURCE, 0, 0.0f);
    std::string source = mySource.buffer() ? mySource.buffer() : "";
    if (source.empty()) {
        setString(UT_String(names[0].c_str()), myBase + JS_SOURCE, 0, 0.0f);
        source = names[0];
    }
    // An open device is reused while the source text is unchanged; otherwise openSource runs
    // first, and the code below can count on myDevice being set.
    if (!(myDevice && source == myOpenSource) && !openSource(source, t))
        return fail(CHOP_WARN_JOYSTICK_ERROR);
    const int d = joystickDeadZone(evalFloat(myBase + JS_DEADZONE, 0, 0.0f));
    if (d != myDeadZone) {
        // Stored before the device accepts it, so a refused value is reported once and not at each
        // cook.
        myDeadZone = d;
        if (!myDevice->setDeadZone(d))
            std::cerr << "Unable to set joystick deadzone value.\n";
    }
    UT_JoystickState s;
    std::memset(&s, 0, sizeof s);
    if (!myDevice->poll(s)) {
        // Dropping the device and its source text makes the next cook open it afresh, so a
        // joystick that comes back can be picked up.
        myDevice.reset();
        myOpenSource.clear();
        return fail(CHOP_WARN_JOYSTICK_ERROR);
    }
    myTrackNames.clear();
    myTrackValues.clear();
    // X, Z and the rotations run 0 to 1 from their minimum; Y and the
    // sliders 1 to 0, so that Y is 1 with the stick pushed forward.
    static const bool flipped[SYS_JOY_AXES] = {false, true, false, false,
                                                false, false, true, true};
    for (int a = 0; a < SYS_JOY_AXES; a++) {
        UT_String &name = myAxisNames[a];
        // The index a selects the parameter, the state slot and the flip flag alike. An axis with
        // a blank name makes no channel.
        evalString(name, myBase + JS_XAXIS + a, 0, 0.0f);
        if (!joystickHasText(name))
            continue;
        // Scales the device's 0 to 10000 to 0 to 1: a reading of 7500 gives 0.75, or 0.25 on a
        // flipped axis.
        const float v = s.axes[a] * 0.0001f;
        myTrackNames.push_back(name.buffer());
        myTrackValues.push_back(flipped[a] ? 1 - v : v);
    }
    // Axis channels come first, so this count marks where they end for the extend settings applied
    // last.
    const size_t axisTracks = myTrackNames.size();

    UT_String &buttons = myPatterns[0];
    evalString(buttons, myBase + JS_BUTTONS, 0, 0.0f);
    const int nb = myNames.expand(buttons.buffer() ? buttons.buffer() : "", nullptr);
    bool capped = false;
    for (int i = 0; i < nb; i++) {
        const char *name = myNames.getName(i);
        // The number at the end of the name picks the button, so "b3" reads button 3 wherever it
        // stands. A name without one uses its place in the pattern, counting from 1 and including
        // names that were skipped.
        const int n = name ? joystickTrailingNumber(name, i + 1) : -1;
        if (n < 1 || n > SYS_JOY_BUTTONS)
            continue;
        if ((int)myTrackNames.size() >= CHOP_JOYSTICK_MAX_CHANNELS) {
            capped = true;
            break;
        }
        myTrackNames.push_back(name);
        // Button numbers start at 1 and the state array at 0; the high bit of the byte means
        // pressed.
        myTrackValues.push_back((s.buttons[n - 1] & 0x80) ? 1.0f : 0.0f);
    }
    // The hats expand through a list of their own, and their channel
    // names are made again only when the pattern changes.
    UT_String &hats = myPatterns[1];
    evalString(hats, myBase + JS_POVS, 0, 0.0f);
    int changed = 0;
    const int np = myHatNames.expand(hats.buffer() ? hats.buffer() : "", &changed);
    if (changed || myHatChannels.empty()) {
        myHatChannels.clear();
        myHatNumbers.clear();
        for (int i = 0; i < np; i++) {
            const char *name = myHatNames.getName(i);
            const int n = name ? joystickTrailingNumber(name, i + 1) : -1;
            if (n < 1 || n > SYS_JOY_HATS)
                continue;
            myHatChannels.push_back(std::string(name) + "_X");
            myHatChannels.push_back(std::string(name) + "_Y");
            // One number is kept for each pair of names, so hat k owns channels 2k and 2k + 1.
            myHatNumbers.push_back(n);
        }
    }
    for (size_t k = 0; k < myHatNumbers.size(); k++) {
        // Room is needed for both channels, so a hat is left out whole and never ends up with X
        // but no Y.
        if ((int)myTrackNames.size() + 2 > CHOP_JOYSTICK_MAX_CHANNELS) {
            capped = true;
            break;
        }
        float x, y;
        CHOPjoystickHat(s.hats[myHatNumbers[k] - 1], x, y);
        myTrackNames.push_back(myHatChannels[2 * k].c_str());
        myTrackValues.push_back(x);
        myTrackNames.push_back(myHatChannels[2 * k + 1].c_str());
        myTrackValues.push_back(y);
    }
    if (capped)
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                     "More button and hat channels than a joystick node makes; the rest "
                     "are left out.");
    CHOPsetSingleSampleTracks(*this, rate, (int)myTrackNames.size(), myTrackNames.data(),
                              myTrackValues.data());
    // The axes take the extend settings; the buttons and hats keep the
    // clip's own.
    const int left = evalInt(myBase + JS_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + JS_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + JS_DEFVAL, 0, t);
    for (size_t k = 0; k < axisTracks && (int)k < myClip->getNumTracks(); k++)
        CHOPsetTrackExtend(*myClip->getTrack((int)k), left, right, defval);
    // The stick moves without any parameter changing, so the result has to count as varying with
    // time.
    myFlags.timeDependent = 1;
    return severity();
}

int CHOP_Joystick::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                             const char *member)
{
    // The tag depends on the format, "bjoystick" for binary and "joystick" for text; other entries
    // go to the base class.
    if (!entry || std::string(entry) != (binary ? "bjoystick" : "joystick"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // Parsing runs on the entry's own body, so a bad version or clip can't read on into the
    // entries that follow.
    std::istringstream in(readEntryBody(is, size));
    int version = 0;
    if (!CHOPreadInt(in, binary, version))
        return severity();
    // An unknown version is reported and its clip skipped without a node error, while a clip that
    // fails to load does raise one.
    if (version != 1) {
        std::cerr << "CHOP_Joystick: Unknown version " << version << "\n";
        return severity();
    }
    takeBackOwnClip();
    if (myOwnClip->load(in, binary, "joystick") != 0)
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Joystick: Bad clip");
    return severity();
}
