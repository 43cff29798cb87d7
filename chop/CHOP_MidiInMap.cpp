/*
 * Shows the MIDI beat state as channels: one track for each slider, button, bank, listen or tap
 * entry the parameters name, or one sample each in a single transposed track. A cook runs
 * layoutChannels, which rebuilds the tracks when checkLayout reports new parameters, then fills
 * them in the order they were made. Notices from the beat state arrive through beatStateChanged
 * and lead to another cook when a shown value differs. The stored names, myTranspose and the two
 * map tables describe the last layout; loadEntry resets the names and myTranspose so that the next
 * cook lays out again.
 */
#include "chop/CHOP_MidiInMap.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

std::string mapEvalText(OP_Node &node, int index, float t)
{
    UT_String s;
    node.evalString(s, index, 0, t);
    // A null buffer becomes "", since a std::string must not be built from a null pointer.
    return s.buffer() ? s.buffer() : "";
}

// The table index a name gives: letter followed by 1 to 96 (digits read up
// to the first other character), else -1.
int mapTableIndex(const char *name, char letter)
{
    if (!name || name[0] != letter)
        return -1;
    int n = 0;
    for (const char *p = name + 1; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        // Leaving as soon as the number passes 96 also keeps a long run of digits from overflowing
        // n.
        if (n > CHOP_MidiInMap::TABLE_SIZE)
            return -1;
    }
    // "s1" gives 0 and "s96" gives 95; "s0" and a bare "s" leave n at 0 and give -1.
    return n >= 1 ? n - 1 : -1;
}

} // namespace

PRM_Template *CHOPgetMidiInMapTemplates()
{
    // The templates are given the addresses of these names and defaults, so they are static and
    // outlive the call.
    static PRM_Name slidersName("sliders", "Sliders");
    static PRM_Name buttonsName("buttons", "Buttons");
    static PRM_Name bankName("bank", "Bank");
    static PRM_Name listenName("listen", "Listen");
    static PRM_Name tapName("tap", "Tap");
    static PRM_Name transposeName("transpose", "Transpose");
    static PRM_Name goliveName("golive", "Go Live On Change");
    static PRM_Default sliders(0, "s[1-16]"), buttons(0, "b[1-16]"), empty(0, "");
    // Built once, on the first call. The order must follow CHOP_MidiInMapParm, because values are
    // read by their offset from "sliders": the seven own templates take offsets 0 to 6 and the
    // channel page starts at 7 with the rate.
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_STRING, 1, &slidersName, &sliders),
            PRM_Template(PRM_WORD_STRING, 1, &buttonsName, &buttons),
            PRM_Template(PRM_WORD_STRING, 1, &bankName, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &listenName, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &tapName, &empty),
            PRM_Template(PRM_WORD_TOGGLE, 1, &transposeName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &goliveName, PRMoneDefaults),
        };
        for (const PRM_Template &p : CHOPchannelPageTemplates(false, true))
            own.push_back(p);
        return CHOPbuildTemplates({{"MidiInMap", 7}, {"Channel", 4}}, own);
    }();
    return t;
}

CHOP_MidiInMap::CHOP_MidiInMap(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type), mySliderMap(TABLE_SIZE, -1), myButtonMap(TABLE_SIZE, -1)
{
    // Parameters are read at myBase plus a MAP_ offset.
    myBase = getParmList() ? getParmList()->getParmIndex("sliders") : -1;
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->addListener(this, beatStateChanged);
}

CHOP_MidiInMap::~CHOP_MidiInMap()
{
    // Must name the same node and function as the constructor's addListener, or the beat state
    // would go on calling a destroyed node.
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->removeListener(this, beatStateChanged);
}

// Returns 1 when the parameters differ from those of the last layout, after storing the new ones
// and refilling the map tables. The tracks are not touched here, and a second call with the same
// parameters returns 0, so the caller has to act on the 1 or remember it.
int CHOP_MidiInMap::checkLayout(float t)
{
    int changed = 0;
    const std::string sliders = mapEvalText(*this, myBase + MAP_SLIDERS, t);
    const std::string buttons = mapEvalText(*this, myBase + MAP_BUTTONS, t);
    mySliderNames.expand(sliders.c_str(), &changed);
    myButtonNames.expand(buttons.c_str(), &changed);
    const std::string bank = mapEvalText(*this, myBase + MAP_BANK, t);
    const std::string listen = mapEvalText(*this, myBase + MAP_LISTEN, t);
    const std::string tap = mapEvalText(*this, myBase + MAP_TAP, t);
    // Reduced to 0 or 1, so the -1 that myTranspose holds before the first layout and after a load
    // differs from it and forces a layout.
    const int transpose = evalInt(myBase + MAP_TRANSPOSE, 0, t) != 0;
    if (transpose != myTranspose || bank != myBankName || listen != myListenName ||
        tap != myTapName)
        changed = 1;
    myTranspose = transpose;
    myBankName = bank;
    myListenName = listen;
    myTapName = tap;
    if (!changed)
        return 0;
    std::fill(mySliderMap.begin(), mySliderMap.end(), -1);
    std::fill(myButtonMap.begin(), myButtonMap.end(), -1);
    // One counter runs through both lists: "s[1-2]" with "b[1-2]" numbers the sliders 0 and 1 and
    // the buttons 2 and 3. A name without a table index takes no number.
    int counter = 0;
    for (int i = 0; i < mySliderNames.getCount(); i++) {
        const int n = mapTableIndex(mySliderNames.getName(i), 's');
        if (n >= 0)
            mySliderMap[(size_t)n] = counter++;
    }
    for (int i = 0; i < myButtonNames.getCount(); i++) {
        const int n = mapTableIndex(myButtonNames.getName(i), 'b');
        if (n >= 0)
            myButtonMap[(size_t)n] = counter++;
    }
    return 1;
}

// Brings the tracks in line with the parameters, carrying old values over by position. Returns 1
// when there is at least one track to fill, and 0 on an unusable rate or an empty layout.
int CHOP_MidiInMap::layoutChannels(float t)
{
    // Read before checkLayout overwrites it, since the old tracks must be read in their old form.
    const int oldTranspose = myTranspose;
    // A layout that a zero rate stopped is made on the next cook, with the
    // values it kept then: its channels are gone already.
    const int changed = checkLayout(t) || myRelayout;
    if (changed && !myRelayout) {
        // The values the old layout showed, in channel order, read in the
        // form of the channels being replaced: the last layout's, or, when
        // none is known (after a load), the form the node was saved with,
        // which is its "transpose".
        const int wasTransposed = (oldTranspose < 0 ? myTranspose : oldTranspose) == 1;
        myKept.clear();
        if (wasTransposed) {
            if (const CL_Track *m = myClip->getTrack(0))
                myKept.assign(m->getData(), m->getData() + m->getLength());
        } else {
            for (int i = 0; i < myClip->getNumTracks(); i++)
                if (myClip->getTrack(i)->getLength() > 0)
                    myKept.push_back((*myClip->getTrack(i))(0));
        }
        // The tracks go only after their values have been copied to myKept.
        myClip->clearAndDestroy();
    }
    const float rate = evalFloat(myBase + MAP_RATE, 0, t);
    // The negated test also catches NaN, for which both comparisons are false; isfinite then stops
    // infinities. Negative rates pass.
    if (!(rate < -0.00001f || rate > 0.00001f) || !std::isfinite(rate)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        // When the tracks were just deleted, this makes the next cook build them and skip the
        // capture above, which would replace myKept with the values of an empty clip.
        myRelayout = changed != 0;
        return 0;
    }
    myRelayout = false;
    myClip->setRate(rate);
    myClip->setStart(0);
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    const std::string extras[3] = {myBankName, myListenName, myTapName};
    const int extraValues[3] = {beat ? beat->getBank() : 0, beat ? beat->getListen() : 0,
                                beat ? beat->getTap() : 0};
    if (!myTranspose) {
        myClip->setTrackLength(1);
        if (changed) {
            size_t next = 0;
            float last = 0.0f;
            // Adds a one-sample track with the next kept value. Once those run out, a slider or
            // button repeats the last one and an extra takes its current state: with 0.2 and 0.7
            // kept, s1, s2 and s3 start at 0.2, 0.7 and 0.7. With nothing kept, sliders and
            // buttons start at 0.
            auto add = [&](const std::string &name, bool table, float fallback) {
                CL_Track *track = myClip->addTrack(name.c_str());
                if (!track)
                    return;
                float v;
                if (next < myKept.size())
                    last = v = myKept[next++];
                else
                    v = table ? last : fallback;
                track->constant(v);
            };
            // Tracks are made in table order, whatever order the pattern lists them in: sliders,
            // buttons, then bank, listen and tap. cookMyChop counts through them in the same
            // order, so the two must change together.
            for (int i = 0; i < TABLE_SIZE; i++)
                if (mySliderMap[(size_t)i] >= 0)
                    add("s" + std::to_string(i + 1), true, 0.0f);
            for (int i = 0; i < TABLE_SIZE; i++)
                if (myButtonMap[(size_t)i] >= 0)
                    add("b" + std::to_string(i + 1), true, 0.0f);
            for (int k = 0; k < 3; k++)
                if (!extras[k].empty())
                    add(extras[k], false, (float)extraValues[k]);
        }
    } else {
        int count = 0;
        for (int i = 0; i < TABLE_SIZE; i++)
            count += (mySliderMap[(size_t)i] >= 0) + (myButtonMap[(size_t)i] >= 0);
        for (const std::string &e : extras)
            count += !e.empty();
        // One sample per entry: 16 sliders, 16 buttons and a bank name make 33. The length stays
        // at least 1 even when no entry is left, in which case no track is added.
        myClip->setTrackLength(std::max(count, 1));
        if (changed && count > 0) {
            if (CL_Track *m = myClip->addTrack("m")) {
                // Cleared first, so samples past the last kept value read 0.
                m->constant(0.0f);
                for (size_t k = 0; k < myKept.size() && (int)k < count; k++)
                    (*m)((int)k) = myKept[k];
            }
        }
    }
    return myClip->getNumTracks() > 0;
}

// The number of values shown: samples of the one track when transposed, else tracks.
int CHOP_MidiInMap::outputCount() const
{
    if (myTranspose == 1)
        return myClip->getNumTracks() ? myClip->getTrackLength() : 0;
    return myClip->getNumTracks();
}

// k must be below outputCount(); nothing is checked here.
float CHOP_MidiInMap::output(int k) const
{
    if (myTranspose == 1)
        return (*myClip->getTrack(0))(k);
    return (*myClip->getTrack(k))(0);
}

int CHOP_MidiInMap::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    if (!layoutChannels(t))
        return severity();
    const int left = evalInt(myBase + MAP_LEFT, 0, t);
    const int right = evalInt(myBase + MAP_RIGHT, 0, t);
    const float defval = evalFloat(myBase + MAP_DEFVAL, 0, t);
    for (int i = 0; i < myClip->getNumTracks(); i++)
        CHOPsetTrackExtend(*myClip->getTrack(i), left, right, defval);
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    const int outputs = outputCount();
    // Stores value k in either form. The bound check matters because k counts entries, and a track
    // that could not be added leaves fewer outputs than entries.
    auto set = [&](int k, float v) {
        if (k >= outputs)
            return;
        if (myTranspose == 1)
            (*myClip->getTrack(0))(k) = v;
        else
            myClip->getTrack(k)->constant(v);
    };
    // Sliders read the output table, which the mapper's sliders and the
    // slider panels write. Buttons read the value last stored into the
    // mapped table (the button panels) or the button table (the mapper's
    // button rows, the segment list's LEDs); button values keep no changed
    // flags, so a button no writer has stored shows the table's 0.
    int k = 0;
    float v = 0.0f;
    for (int i = 0; i < TABLE_SIZE; i++)
        if (mySliderMap[(size_t)i] >= 0) {
            if (beat && beat->getOutputValue(i, &v))
                set(k, v);
            // Counted even when no value was read, so that later entries stay on their own
            // outputs; the skipped output keeps the value it had.
            k++;
        }
    for (int i = 0; i < TABLE_SIZE; i++)
        if (myButtonMap[(size_t)i] >= 0) {
            if (beat && beat->getLatestButtonValue(i, &v))
                set(k, v);
            k++;
        }
    const std::string extras[3] = {myBankName, myListenName, myTapName};
    for (int e = 0; e < 3; e++)
        if (!extras[e].empty()) {
            if (beat)
                set(k, (float)(e == 0 ? beat->getBank() : e == 1 ? beat->getListen()
                                                                 : beat->getTap()));
            k++;
        }
    return severity();
}

void CHOP_MidiInMap::beatStateChanged(void *listener, const void *event)
{
    if (listener && event)
        static_cast<CHOP_MidiInMap *>(listener)->changed(event);
}

// Handles one beat state notice: looks for a shown value that the notice concerns and, if one is
// found, sends the go-live notice when that is switched on and reports this node as changed.
void CHOP_MidiInMap::changed(const void *event)
{
    const auto *notice = static_cast<const UT_MidiBeatChange *>(event);
    // Notices that come from a panel are ignored.
    if (notice->fromPanel)
        return;
    OP_Context ctx(evalTimeNow());
    if (!getCookedClip(&ctx))
        return;
    if (!myClip->getNumTracks() || myClip->getTrackLength() < 1)
        return;
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    if (!beat)
        return;
    const int outputs = outputCount();
    bool change = false;
    float v = 0.0f;
    // Each entry is compared with the output of its map number (the
    // order the patterns list the names in).
    for (int i = 0; i < TABLE_SIZE && !change; i++) {
        const int m = mySliderMap[(size_t)i];
        // An index of -1 in the notice stands for the whole table. A slider of 4 concerns only
        // "s5", and only if the map gives it an output.
        if ((notice->slider == i || notice->slider == -1) && m >= 0 && m < outputs &&
            beat->getOutputValue(i, &v) && output(m) != v)
            change = true;
    }
    for (int i = 0; i < TABLE_SIZE && !change; i++) {
        const int m = myButtonMap[(size_t)i];
        if ((notice->button == i || notice->button == -1) && m >= 0 && m < outputs &&
            beat->getLatestButtonValue(i, &v) && output(m) != v)
            change = true;
    }
    // These three are not compared with the shown value: a notice counts as soon as the channel
    // has a name.
    if ((notice->bank && !myBankName.empty()) || (notice->listen && !myListenName.empty()) ||
        (notice->tap && !myTapName.empty()))
        change = true;
    if (!change)
        return;
    if (evalInt(myBase + MAP_GOLIVE, 0, ctx.time))
        if (UT_MidiBeatState *state = UTgetMidiBeatState()) {
            const UT_MidiBeatChange live = UT_MidiBeatChange::goLive();
            state->notifyListeners(&live, this);
        }
    opChanged(OP_PARM_CHANGED);
}

// Reads this node's own entry, whose name has a leading "b" in binary files, and passes other
// entries to the base class.
int CHOP_MidiInMap::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                              const char *member)
{
    const char *want = binary ? "bmidiinmap" : "midiinmap";
    if (!entry || std::strcmp(entry, want) != 0)
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // The next cook lays the channels out again and keeps the loaded
    // values in channel order.
    mySliderNames.expand("_reset_", nullptr);
    myButtonNames.expand("_reset_", nullptr);
    myBankName = myListenName = myTapName = "_reset_";
    // With the old form unknown, layoutChannels reads the loaded clip in the form the loaded
    // "transpose" gives.
    myTranspose = -1;
    // A pending relayout would make the next cook skip capturing the loaded values.
    myRelayout = false;
    std::istringstream in(readEntryBody(is, size));
    int version = 0;
    // A body with an unreadable version, or one other than 1, is skipped without an error.
    if (CHOPreadInt(in, binary, version) && version == 1) {
        takeBackOwnClip();
        if (myOwnClip->load(in, binary, "midiinmap") != 0)
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_MidiInMap: Bad clip");
    }
    return severity();
}
