/*
 * Runs the transport: two button strips that set the playback mode and move, start or stop the
 * playback time. A click changes a shared value, valueChanged() passes it to buttonAction() or
 * modeAction(), and these write "TIME", "playbackControl" or the segment state. Changes of
 * "playbackControl" come back through showValue(), which updates the strips without running the
 * actions again. While a recording or a count-in needs it, timeMoved() follows "TIME". The button,
 * mode and time values and the last clicked bar are shared by all transports; the recording and
 * count-in flags belong to one item.
 */
#include "panels/GAD_Transport.h"

#include "ch/CH_Manager.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "op/OP_Node.h"
#include "panels/GAD_Project.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_ImageLook.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_SegmentList.h"
#include "panels/GAD_TimeLine.h"
#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_Look.h"
#include "ui/UI_Button.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Event.h"
#include "ui/UI_Icon.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "util/UT_Color.h"

#include <cmath>

namespace {

GAD_ClipOutput theClipOutput = nullptr;
// The bar last counted by timeMoved(), shared by all transports so that a bar is not clicked once
// per transport. Bars below 0 are rejected there, so -1 matches no bar and means none yet.
int theLastClickBar = -1;

// Labels, help texts and colours share one index, the button's position in the mode strip, which
// must also agree with the mode codes. Reorder them together.
const char *const theModeLabels[4] = {"L", "S", "R", "Q"};
const char *const theModeHelp[4] = {"Live", "Play Segment", "Record",
                                    "Play Sequence"};
const float theModeColors[4][3] = {
    {0.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.1f}, {0.0f, 0.5f, 0.5f}};
const char *const theButtonHelp[6] = {
    "Go to Start Frame",      "Go to Segment Preroll", "Go to Segment In Time",
    "Stop",                   "Play",                  "Go to Segment Out Time"};
// The icons of the six buttons, from the program's icon library.
const char *const theButtonIcons[6] = {"SI_reset", "SI_prevKey", "SI_fastRev",
                                       "SI_stop",  "SI_playFwd", "SI_fastFwd"};

// The dependents of v (the strips) show its new state; the interested
// gadgets are not told, so that no action runs again.
void showValue(UI_Value &v, int code, UI_Object *sender = nullptr)
{
    v.setValue(code);
    UI_Event e(&v, nullptr, nullptr, 0);
    e.source = sender ? sender : &v;
    v.notifyDependents(&e, 0);
}

// The bar length in seconds; 0 without a tempo.
float barLength()
{
    // Four beats of 60 / bpm seconds each: at 120 beats per minute a bar lasts 240 / 120 = 2
    // seconds. The test also keeps a zero tempo out of the division.
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    const float bpm = beat ? beat->getBeatsPerMinute() : 0.0f;
    return bpm > 0.0f ? 240.0f / bpm : 0.0f;
}

// May be null, so callers test the result and fall back to their own defaults.
CH_Manager *root() { return GADprojectChannels(); }

// The recording entry while it is still in the state's list.
bool entryAlive(CHOP_Segment *e)
{
    // The entry can leave the list while it is being recorded, so it is looked up by its pointer
    // before closeRecording() writes to it.
    const CHOP_SegmentList *list = CHOP_SegmentState::getInstance().getList();
    return e && list && list->indexOf(e) >= 0;
}

} // namespace

// With no output set, the count-in still advances its bar number but plays nothing.
void GADsetClipOutput(GAD_ClipOutput output) { theClipOutput = output; }
GAD_ClipOutput GADgetClipOutput() { return theClipOutput; }

void GADmakeClickClip(CL_Clip &clip)
{
    clip.clearAndDestroy();
    // Must agree with the loop below, which writes 1000 samples into the track. At 4000 samples a
    // second the click lasts 0.25 seconds.
    clip.setTrackLength(1000);
    clip.setRate(4000.0f);
    clip.setStart(0);
    CL_Track *a = clip.addTrack("a");
    float *s = a->getData();
    // The sine advances 200 radians a sample, far more than a full turn, so the heard pitch is
    // folded down: 200 radians is 32 turns less about 1.062, which at 4000 samples a second gives
    // roughly 676 Hz.
    for (int n = 0; n < 1000; n++)
        s[n] = float(std::sin(200.0 * double(n)));
}

int GAD_TransportItem::getLastClickBar() { return theLastClickBar; }
void GAD_TransportItem::resetClicks() { theLastClickBar = -1; }

UI_Value &GAD_TransportItem::getButtonValue() { return GADtransportButtonValue(); }
UI_Value &GAD_TransportItem::getModeValue() { return GADtransportModeValue(); }

// Announces the change even if the mode is already Play Segment, so the mode's action runs again.
// leaveRecord() and goLive() stay silent when there is nothing to leave.
void GAD_TransportItem::setPlaySegment()
{
    UI_Value &m = getModeValue();
    m.setValue(int(GAD_TRANSPORT_SEGMENT));
    m.changed(nullptr);
}

void GAD_TransportItem::leaveRecord()
{
    UI_Value &m = getModeValue();
    if (m.getInt() == GAD_TRANSPORT_RECORD)
    {
        m.setValue(int(GAD_TRANSPORT_SEGMENT));
        m.changed(nullptr);
    }
}

// Record is left alone, so a live beat does not cut off a recording in progress.
void GAD_TransportItem::goLive()
{
    UI_Value &m = getModeValue();
    const int mode = m.getInt();
    if (mode == GAD_TRANSPORT_SEGMENT || mode == GAD_TRANSPORT_SEQUENCE)
    {
        m.setValue(int(GAD_TRANSPORT_LIVE));
        m.changed(nullptr);
    }
}

GAD_TransportItem::GAD_TransportItem()
{
    const UI_EventMethod m =
        static_cast<UI_EventMethod>(&GAD_TransportItem::valueChanged);
    getButtonValue().addInterest(this, m);
    getModeValue().addInterest(this, m);
    if (UI_Value *c = controlValue())
        c->addInterest(this, static_cast<UI_EventMethod>(
                                 &GAD_TransportItem::playbackControlChanged));
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->addListener(this, &GAD_TransportItem::beatStateEvent);
}

// The values and the beat state are shared and can outlive this item, so each registration made by
// the constructor or watchTime() has to be undone here; one left behind would call into a
// destroyed object.
GAD_TransportItem::~GAD_TransportItem()
{
    getButtonValue().removeInterest(this);
    getModeValue().removeInterest(this);
    if (UI_Manager *m = UI_Object::getManager())
        if (UI_Value *c = m->findValue("playbackControl", 0))
            c->removeInterest(this);
    if (myWatchingTime)
        if (UI_Value *t = GADplaybackTimeValue())
            t->removeInterest(this);
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->removeListener(this, &GAD_TransportItem::beatStateEvent);
}

UI_Value *GADplaybackTimeValue()
{
    UI_Manager *m = UI_Object::getManager();
    return m ? m->findValue("TIME", 1) : nullptr;
}

float GADplaybackTime()
{
    UI_Value *t = GADplaybackTimeValue();
    return t ? t->getFloat() : 0.0f;
}

void GADsetPlaybackTime(float t, UI_Object *source)
{
    if (UI_Value *v = GADplaybackTimeValue())
    {
        v->setValue(t);
        v->changed(source);
    }
}

UI_Value *GAD_TransportItem::controlValue()
{
    UI_Manager *m = UI_Object::getManager();
    return m ? m->findValue("playbackControl", 1) : nullptr;
}

// An unchanged code is not announced again, which keeps repeated presses from retriggering whoever
// listens to the control.
void GAD_TransportItem::setControl(int code)
{
    UI_Value *c = controlValue();
    if (!c || c->getInt() == code)
        return;
    c->setValue(code);
    c->changed(this);
}

UI_Feel *GAD_TransportItem::build(GAD_Panel &panel, const GAD_Description &d,
                                  OP_Node *node, UI_Feel *parent)
{
    // The strips of every transport show the segment state's mode; the
    // other transports' mode actions do not run again (a recording would
    // start over, a sequence's times go back to their homes).
    UI_Value &mode = getModeValue();
    showValue(mode, CHOP_SegmentState::getInstance().getMode(), this);

    UI_Look *look = nullptr;
    if (!d.transparent)
    {
        float rgb[3] = {d.bgColor[0], d.bgColor[1], d.bgColor[2]};
        panel.getColorStack().colorFor(d, rgb);
        look = adoptLook(std::unique_ptr<UI_Look>(
            new UI_Rectangle(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]))));
        look->setBorderStyle(0);
    }
    auto *box = new GAD_PanelFeel(node, look);
    box->setLayoutType(UI_LAYOUT_VERTICAL);
    box->setStretch(1, 1);
    const int ppu = GADpixelsPerUnit();
    box->setSize(GADpixelsToUnits(d.width, ppu), GADpixelsToUnits(d.height, ppu));
    // This call may set the box's layout from the description, hence the second setLayoutType()
    // after it.
    GAD_Item::build(&d, box, node, nullptr, -1, nullptr);
    // The mode strip above the button strip, whatever the description's
    // layout.
    box->setLayoutType(UI_LAYOUT_VERTICAL);

    const float margin = GADpixelsToUnits(d.margin, ppu);
    const float spacing = GADpixelsToUnits(d.spacing, ppu);
    const bool custom = d.transport.look == 1;
    const float outline[3] = {0.0f, 1.0f, 0.0f};
    // A custom button: two pictures of frame k of the up and down COPs.
    auto pictures = [&](const std::string &up, const std::string &down, int k,
                        UI_Look **off, UI_Look **on) {
        const std::string *cops[2] = {&up, &down};
        UI_Look **out[2] = {off, on};
        for (int i = 0; i < 2; i++)
        {
            auto *p = new GAD_ImageLook;
            p->setCop(d.transport.copNet.c_str(), cops[i]->c_str(), k,
                      d.transport.untrusted);
            p->setOutline(1, outline);
            p->setFlag(UI_LOOK_BACKGROUND, !d.transparent);
            p->setBlend(d.transparent);
            *out[i] = adoptLook(std::unique_ptr<UI_Look>(p));
        }
    };

    auto *modes = new SI_ButtonStrip(UI_STRIP_RADIO, 2);
    modes->setStretch(1, 1);
    modes->setMargins(margin, spacing);
    // The strip is bound to the shared mode value itself, so a click in one transport appears in
    // the strips of the others.
    modes->setValue(&mode);
    for (int k = 0; k < 4; k++)
    {
        SI_Button *b;
        if (custom)
        {
            UI_Look *off, *on;
            // Picture frames count from 1 while buttons count from 0: the Record button, k = 2,
            // takes frame 3 of both COPs.
            pictures(d.transport.modeOff, d.transport.modeOn, k + 1, &off, &on);
            b = modes->addButton(off, on, 0.3f, 0.3f, UI_BUTTON_SET, nullptr,
                                 SI_LOOK_BUTTON_LABEL);
            // The pictures have to exist before addButton() can take them, so they learn which
            // button they belong to only afterwards.
            static_cast<GAD_ImageLook *>(off)->setFeel(b);
            static_cast<GAD_ImageLook *>(on)->setFeel(b);
            if (d.transparent)
                b->setLook(nullptr);
        }
        else
        {
            b = modes->addButton(theModeLabels[k], UI_BUTTON_SET, nullptr,
                                 SI_LOOK_BUTTON_LABEL);
            if (UI_Look *label = b->getLook())
                label->setBackground(UT_Color(UT_Color::RGB, theModeColors[k][0],
                                              theModeColors[k][1],
                                              theModeColors[k][2]));
        }
        b->setStretch(1, 1);
        b->setHelp(theModeHelp[k]);
    }
    box->appendChild(modes);

    auto *buttons = new SI_ButtonStrip(UI_STRIP_RADIO, 2);
    buttons->setStretch(1, 1);
    buttons->setMargins(margin, spacing);
    buttons->setValue(&getButtonValue());
    for (int k = 0; k < 6; k++)
    {
        UI_Look *off, *on;
        if (custom)
            pictures(d.transport.playOff, d.transport.playOn, k + 1, &off, &on);
        else
        {
            off = on = adoptLook(std::unique_ptr<UI_Look>(new UI_Icon(theButtonIcons[k], 1)));
        }
        SI_Button *b = buttons->addButton(off, on, 0.3f, 0.3f, UI_BUTTON_SET,
                                          nullptr, SI_LOOK_BUTTON_LABEL);
        // The casts below hold only for custom pictures; otherwise off and on are one and the same
        // UI_Icon.
        if (custom)
        {
            static_cast<GAD_ImageLook *>(off)->setFeel(b);
            static_cast<GAD_ImageLook *>(on)->setFeel(b);
            if (d.transparent)
                b->setLook(nullptr);
        }
        b->setStretch(1, 1);
        b->setHelp(theButtonHelp[k]);
    }
    box->appendChild(buttons);
    parent->appendChild(box);
    return box;
}

void GAD_TransportItem::valueChanged(UI_Event *event)
{
    if (!event || !event->value)
        return;
    // Code and toRecord are read before the actions run, because an action can itself change the
    // shared value: a second Stop, for example, moves the mode out of Record.
    const int code = event->value->getInt();
    const bool toRecord =
        event->value == &getModeValue() && code == GAD_TRANSPORT_RECORD;
    if (event->value == &getButtonValue())
        buttonAction(code, event);
    else if (event->value == &getModeValue())
        modeAction(code, event);
    // Any button press or any mode other than Record ends a running recording. Actions can change
    // the mode and so re-enter this method; the inner call then closes the recording and this one
    // finds nothing left to do.
    if (!toRecord)
        closeRecording();
}

void GAD_TransportItem::buttonAction(int button, UI_Event *)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    UI_Value &value = getButtonValue();
    switch (button)
    {
    case GAD_TRANSPORT_START:
        GADsetPlaybackTime(root() ? root()->getGlobalStart() : 0.0f, this);
        showValue(value, GAD_TRANSPORT_STOP);
        break;
    case GAD_TRANSPORT_PREROLL:
        if (getModeValue().getInt() == GAD_TRANSPORT_SEQUENCE)
        {
            setControl(9);
            break;
        }
        // Two bars ahead of the segment: with an in time of 10 seconds at 120 beats per minute,
        // playback goes to 10 - 2 * 2 = 6. Without a tempo the bar length is 0 and it goes to the
        // in time itself.
        if (CHOP_Segment *s = state.getSegment())
            GADsetPlaybackTime(s->inTime - 2.0f * barLength(), this);
        // Makes the next Stop count as a first one, which leaves Record and the count-in alone.
        myStopped = 0;
        showValue(value, GAD_TRANSPORT_STOP);
        break;
    case GAD_TRANSPORT_INTIME:
    case GAD_TRANSPORT_OUTTIME:
        myStopped = 0;
        showValue(value, GAD_TRANSPORT_STOP);
        GADsetPlaybackTime(GADfindSegmentTime(GADplaybackTime(),
                                   button == GAD_TRANSPORT_INTIME), this);
        break;
    case GAD_TRANSPORT_STOP:
        if (myStopped)
        {
            // A second Stop leaves Record and ends the count-in.
            leaveRecord();
            stopCountIn();
        }
        myStopped = 1;
        setControl(1);
        break;
    case GAD_TRANSPORT_PLAY:
    {
        UI_Value *c = controlValue();
        // Already playing: a repeated Play must not start a count-in in the middle of a run.
        if (c && c->getInt() == 2)
            break;
        if (getModeValue().getInt() == GAD_TRANSPORT_RECORD)
            startCountIn();
        setControl(2);
        break;
    }
    default:
        break;
    }
}

void GAD_TransportItem::modeAction(int mode, UI_Event *event)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    switch (mode)
    {
    case GAD_TRANSPORT_LIVE:
    case GAD_TRANSPORT_SEGMENT:
        state.setMode(mode);
        break;
    case GAD_TRANSPORT_RECORD:
        // Only a switch to Record during playback adds an entry; when stopped, just the mode
        // changes. The previous mode has to be read before setMode() overwrites it, since
        // timeMoved() returns to it.
        if (getButtonValue().getInt() == GAD_TRANSPORT_PLAY)
        {
            myRecordStart = GADplaybackTime();
            myModeBefore = state.getMode();
            myRecording = GAD_SegmentListItem::addPreset();
            // A point recording: timeMoved() ends it at the first change of the time, and
            // closeRecording() then uses the start as the end too, giving a range of no length.
            if (event && (event->state.modifiers & 4))
            {
                myPointRecord = 1;
                myPointWatch = 1;
                watchTime(1);
            }
        }
        state.setMode(mode);
        break;
    case GAD_TRANSPORT_SEQUENCE:
        if (CHOP_SegmentList *list = state.getList())
            list->resetTimes();
        state.setMode(mode);
        GAD_SegmentListItem::refreshCurrent();
        break;
    default:
        return;
    }
    // Reached by the handled modes only; an unknown code has returned above, leaving the play
    // range and the time lines as they were.
    GADsetPlayRange(0, 0, 0);
    GADtimeLineValue().changed(this);
}

void GAD_TransportItem::closeRecording()
{
    if (!myRecording)
        return;
    // Taken out of the member before anyone is notified, so a nested call returns at the first
    // test instead of closing the same entry twice.
    CHOP_Segment *entry = myRecording;
    myRecording = nullptr;
    const float end = myPointRecord ? myRecordStart : GADplaybackTime();
    myPointRecord = 0;
    if (entryAlive(entry))
        entry->setRangeAsGiven(myRecordStart, end);
    GAD_SegmentListItem::refreshCurrent();
    GADtimeLineValue().changed(this);
}

void GAD_TransportItem::watchTime(int on)
{
    UI_Value *t = GADplaybackTimeValue();
    // One registration serves both the count-in and the point recording, so it is added and
    // removed only on a real change of state. Whoever switches it off must first check that the
    // other no longer needs it.
    if (!t || (on != 0) == (myWatchingTime != 0))
        return;
    myWatchingTime = on;
    if (on)
        t->addInterest(this,
                       static_cast<UI_EventMethod>(&GAD_TransportItem::timeMoved));
    else
        t->removeInterest(this);
}

void GAD_TransportItem::startCountIn()
{
    if (myCountIn)
        return;
    myCountIn = 1;
    watchTime(1);
}

void GAD_TransportItem::stopCountIn()
{
    myCountIn = 0;
    if (!myPointWatch)
        watchTime(0);
}

void GAD_TransportItem::timeMoved(UI_Event *)
{
    const float now = GADplaybackTime();
    // Notifications that leave the time at the recording's start do not end a point recording.
    if (myPointWatch && now != myRecordStart)
    {
        myPointWatch = 0;
        if (!myCountIn)
            watchTime(0);
        // The mode goes back; its change closes the recording at its
        // start.
        const int before =
            myModeBefore == GAD_TRANSPORT_RECORD ? 0 : myModeBefore;
        // Going back to Record here would count as a new switch to Record and leave the entry
        // open. The earlier mode can be Record if that was chosen while stopped and clicked again
        // during playback, hence the replacement by 0 above.
        UI_Value &m = getModeValue();
        m.setValue(before);
        m.changed(nullptr);
        return;
    }
    if (!myCountIn)
        return;
    CHOP_Segment *s = CHOP_SegmentState::getInstance().getSegment();
    const float bar = barLength();
    if (!s || bar <= 0.0f)
        return;
    // Bars left until the in time, rounded up, with each click allowed 0.05 bar early. With an in
    // time of 10 and bars of 2 seconds, time 7 gives ceil(1.45) = 2 and time 7.95 gives
    // ceil(0.975) = 1, so the click for bar 1 comes just before 8. Bar 0 clicks at the in time;
    // later bars are negative and silent.
    const int k = int(std::ceil((s->inTime - now) / bar - 0.05f));
    if (k < 0 || k == theLastClickBar)
        return;
    theLastClickBar = k;
    if (theClipOutput)
    {
        CL_Clip click;
        GADmakeClickClip(click);
        theClipOutput(click, 0.5f, 0.5f);
    }
}

void GAD_TransportItem::playbackControlChanged(UI_Event *event)
{
    if (!event || !event->value)
        return;
    // Only code 2 lights Play; any other code shows Stop, including the 9 sent by Preroll in
    // sequence mode. showValue() keeps buttonAction() from answering and setting the control
    // again.
    showValue(getButtonValue(), event->value->getInt() == 2
                                    ? int(GAD_TRANSPORT_PLAY)
                                    : int(GAD_TRANSPORT_STOP));
}

void GAD_TransportItem::beatStateEvent(void *, const void *change)
{
    const auto *c = static_cast<const UT_MidiBeatChange *>(change);
    // Each transport hears the beat state, but once one has switched to Live, goLive() does
    // nothing for the rest.
    if (c && c->live)
        goLive();
}

// Starts from the global range, which stays in force when the mode has no segment or the sequence
// has no entries. Without a channel manager both times are 0 and both results are frame 1. Either
// pointer may be null.
void GADgetSegmentFrameRange(int *start, int *end)
{
    CH_Manager *ch = root();
    float s = ch ? ch->getGlobalStart() : 0.0f;
    float e = ch ? ch->getGlobalEnd() : 0.0f;
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    const int mode = state.getMode();
    if ((mode == 1 || mode == 2) && state.getSegment())
    {
        s = state.getSegment()->inTime;
        e = state.getSegment()->getOutTime();
    }
    else if (mode == 3 && state.getList())
    {
        const CHOP_SegmentList *list = state.getList();
        bool any = false;
        for (int i = 0; i < list->entries(); i++)
        {
            const CHOP_Segment *x = list->getEntry(i);
            if (!x->sequence)
                continue;
            // The start is the smallest in time among the sequence entries, while the end comes
            // from the last such entry in list order.
            s = any ? std::min(s, x->inTime) : x->inTime;
            e = x->getOutTime();
            any = true;
        }
    }
    const float fps = ch ? ch->getFramesPerSecond() : 1.0f;
    // Time 0 is frame 1, so 2 seconds at 24 frames per second is frame 49. Rounding before
    // truncation matters because a float product may fall just short: 48.999996 would otherwise
    // become frame 48.
    auto frame = [fps](float t) {
        return int(std::trunc(CHroundToDigits(t * fps + 1.0f, 5)));
    };
    if (start)
        *start = frame(s);
    if (end)
        *end = frame(e);
}
