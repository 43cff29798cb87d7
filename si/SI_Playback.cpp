/*
 * Runs a playback transport: it keeps the current frame, the time value, the channel manager and
 * the track players in step while playing, stepping, scrubbing or jumping to keys. Gadgets and key
 * commands change shared values, and the handlers registered in init turn those changes into play,
 * step, jump or range updates. Playing is a chain of queued events and timers that ends in
 * advanceTick, which calls runAdvance to pick the next frame and then posts the next link until
 * the direction is zero. In real-time mode the frame is computed from a clock anchor, so code that
 * moves the frame or changes the speed has to set the anchor again. Most values are shared by the
 * transports of the process, and init must follow construction before the named values can be
 * looked up.
 */
#include "si/SI_Playback.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "input/UT_InputEvents.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_MinimizeNotifier.h"
#include "input/UT_PlayState.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "render/RE_OGLRender.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_Install.h"
#include "si/SI_Slider.h"
#include "ui/UI_Feel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Range.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SliderField.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "util/UT_Clock.h"
#include "util/UT_Env.h"
#include "util/UT_PtrArray.h"
#include "util/UT_FrameCounter.h"
#include "util/UT_String.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The transport state one process shares: the values every transport
// binds, the time value, the clock base and the advance's bookkeeping.
struct PlaybackShared {
    std::unique_ptr<UI_Value> frameStep{new UI_Value(1.0f)};
    std::unique_ptr<UI_Value> realTimeFlag{new UI_Value(0)};
    std::unique_ptr<UI_Value> frameRate{new UI_Value(1.0f)};
    std::unique_ptr<UI_Value> realTimeFactor{new UI_Value(1.0f)};
    std::unique_ptr<UI_Value> playbackType{new UI_Value(0)};
    std::unique_ptr<UI_Value> integerFrames{new UI_Value(1)};
    std::unique_ptr<UI_Value> steptype{new UI_Value()};
    std::unique_ptr<UI_Value> stepchannels{new UI_Value("/obj/geo?/t?")};
    std::unique_ptr<UI_Vector> subRange;
    std::unique_ptr<UI_Value> playbackControl{new UI_Value(int(SI_STOP))};
    std::unique_ptr<UI_Value> rateNotifier;

    // Borrowed from the caller of setTimeValue, not owned. It holds seconds and may be null, so
    // its users test it first.
    UI_Value *timeValue = nullptr;
    // The transport constructed last, not owned; its destructor clears it.
    SI_Playback *current = nullptr;
    // The whole seconds of the first clock reading, subtracted from later ones to keep the
    // millisecond count small.
    long clockBase = 0;
    bool clockBaseSet = false;
    // The time value as the last advance left it. A difference at the next advance means that
    // something else has moved the time.
    float lastTime = 0;
    // Frames that bar jumps ask for during playback. The next advance adds them and advanceTick
    // then clears them.
    float pendingOffset = 0;
    // The next three serve the running step total of real-time play: the first advance seeds them,
    // so it adds nothing to the total.
    bool realTimeFirst = true;
    float realTimePrevious = -1.0f;
    int stopCountCopy = 0;
    // The channels the key commands step through.
    std::vector<CH_Channel *> stepChannels;

    PlaybackShared()
    {
        const float zero[2] = {0, 0};
        subRange.reset(new UI_Vector(zero, 2));
    }
};

std::unique_ptr<PlaybackShared> thePlaybackShared;

PlaybackShared &playbackShared()
{
    // The state is made on first use, and again on the first use after SIresetPlaybackState.
    if (!thePlaybackShared)
        thePlaybackShared.reset(new PlaybackShared);
    return *thePlaybackShared;
}

// The first and last frame of the manager's global range.
void globalFrames(const CH_Manager &m, float &first, float &last)
{
    // Frame 1 lies at time 0, so at 24 fps a range of 0 to 10 seconds gives frames 1 and 241.
    // Rounding removes float noise, which matters because syncFromChannelManager compares these
    // numbers exactly.
    const float f = m.getFramesPerSecond();
    first = CHroundToDigits(m.getGlobalStart() * f + 1.0f, 5);
    last = CHroundToDigits(m.getGlobalEnd() * f + 1.0f, 5);
}

// The input field a frame gadget types into: the gadget itself, or the
// field of a labelled field, a slider field or a labelled slider.
UI_InputField *inputFieldOf(UI_Object *gadget)
{
    // A missing gadget arrives as null, fails each cast and gives null, so callers can pass the
    // result of a symbol lookup directly.
    if (auto *f = dynamic_cast<UI_InputField *>(gadget))
        return f;
    if (auto *f = dynamic_cast<UI_LabelledField *>(gadget))
        return f->getField();
    if (auto *f = dynamic_cast<UI_SliderField *>(gadget))
        return f->getField();
    if (auto *f = dynamic_cast<SI_Slider *>(gadget))
        return f->getField();
    if (auto *f = dynamic_cast<SI_InputField *>(gadget))
        return f->getField();
    return nullptr;
}

// The cast to the general handler type holds only if the handler is later called on an object that
// really is a T, so each one is registered together with this.
template <typename T>
UI_EventMethod playbackHandler(void (T::*m)(UI_Event *))
{
    return static_cast<UI_EventMethod>(m);
}

} // namespace

void SIresetPlaybackState() { thePlaybackShared.reset(); }

const char *const SI_PLAYBACK_DIALOG = "SI015/SI_Playback2_Player.ui";

namespace {

// Words of a step-channel text.
const int theMaxStepWords = 1024;
// The step type whose keys come from the step channels.
const int theChannelStepType = 4;

} // namespace

// Construction ----------------------------------------------------------------------

SI_Playback::SI_Playback(UI_Value *timeValue, CH_Manager *channels)
    : UI_SymbolTables("SI_Playback"), myChannels(channels), myCommit(new UI_Value()),
      myKeyStatus(new UI_Value()), myPopControl(new UI_Value()),
      myResetControl(new UI_Value()), myWhichButtons(new UI_Value(0)),
      myCurrentFrame(new UI_Value(1)), myFrameFraction(new UI_Value(0.01f))
{
    const float zero[2] = {0, 0};
    myFrameLimits.reset(new UI_Vector(zero, 2));
    PlaybackShared &s = playbackShared();
    // The newest transport becomes the current one. The destructor clears the pointer only if it
    // still names the transport being destroyed.
    s.current = this;
    getRateNotifier()->addInterest(
        this, playbackHandler(&SI_Playback::onRateChange));
    setTimeValue(timeValue);
    // The notifier fills in the slot number, which the destructor needs to take the callback back.
    UTgetMinimizeNotifier()->add(&myMinimizeSlot, this, minimiseCallback);
}

SI_Playback::~SI_Playback()
{
    // The dialog's gadgets watch this transport's values: they go first.
    releaseAll();
    // SIresetPlaybackState may already have run. The check avoids creating fresh shared state just
    // to remove interests from it.
    if (thePlaybackShared) {
        PlaybackShared &s = *thePlaybackShared;
        if (s.current == this)
            s.current = nullptr;
        if (s.rateNotifier)
            s.rateNotifier->removeInterest(this);
        if (s.timeValue)
            s.timeValue->removeInterest(this);
        for (auto &i : myInterests)
            i.first->removeInterest(this);
    }
    // Waiting timers and queued events still carry this object's address, so they must go before
    // its memory does.
    if (myManager)
        myManager->removeTimer(this);
    cancelEvents(UI_APP_SPECIFIC, this);
    cancelEvents(UI_TIMER, this);
    if (myMinimizeSlot >= 0)
        UTgetMinimizeNotifier()->remove(myMinimizeSlot);
    // Another transport may have registered its own frame value since, and that one must stay.
    if (UTgetInputEvents()->getFrameValue() == myCurrentFrame.get())
        UTgetInputEvents()->setFrameValue(nullptr);
}

SI_Playback *SI_Playback::getCurrent()
{
    // Asking for the current transport does not create the shared state; null means there is none.
    return thePlaybackShared ? thePlaybackShared->current : nullptr;
}

UI_Value *SI_Playback::getRateNotifier()
{
    PlaybackShared &s = playbackShared();
    if (!s.rateNotifier)
        s.rateNotifier.reset(new UI_Value());
    return s.rateNotifier.get();
}

void SI_Playback::init(UI_Manager *manager, const char *dialog)
{
    PlaybackShared &s = playbackShared();
    if (myManager)
        myManager->removeTimer(this);
    myManager = manager;
    // A second initialisation only changes the manager whose timers pace
    // the chain.
    if (!myNames.empty())
        return;
    myFrameCount = channels() ? channels()->getNumFrames() : 0;

    // These names are what a dialog binds to and what getValueSymbol searches. A filled list also
    // marks the transport as initialised.
    myNames = {{"frameStep", s.frameStep.get()},
               {"commit", myCommit.get()},
               {"keystatus", myKeyStatus.get()},
               {"currentFrame", myCurrentFrame.get()},
               {"frameFraction", myFrameFraction.get()},
               {"frameLimits", myFrameLimits.get()},
               {"subRange", s.subRange.get()},
               {"playbackControl", s.playbackControl.get()},
               {"popControl", myPopControl.get()},
               {"resetControl", myResetControl.get()},
               {"whichButtons", myWhichButtons.get()},
               {"playbackType", s.playbackType.get()},
               {"frameRate", s.frameRate.get()},
               {"realTimeFlag", s.realTimeFlag.get()},
               {"integerFrames", s.integerFrames.get()},
               {"realTimeFactor", s.realTimeFactor.get()},
               {"steptype", s.steptype.get()},
               {"stepchannels", s.stepchannels.get()}};

    // The symbols are set before the dialog is read below, so that its gadgets can find them.
    for (const NamedValue &n : myNames)
        setValueSymbol(n.name, n.value, 1);

    // The list is kept because the destructor walks it to withdraw the same interests.
    myInterests = {
        {myCommit.get(), playbackHandler(&SI_Playback::onCommit)},
        {myFrameLimits.get(), playbackHandler(&SI_Playback::onFrameLimits)},
        {myCurrentFrame.get(), playbackHandler(&SI_Playback::onCurrentFrame)},
        {s.playbackControl.get(),
         playbackHandler(&SI_Playback::onPlaybackControl)},
        {s.subRange.get(), playbackHandler(&SI_Playback::onSubRange)},
        {s.playbackType.get(), playbackHandler(&SI_Playback::onPlaybackType)},
        {s.realTimeFlag.get(), playbackHandler(&SI_Playback::onRealTimeFlag)},
        {s.integerFrames.get(),
         playbackHandler(&SI_Playback::onIntegerFrames)},
        {s.frameRate.get(), playbackHandler(&SI_Playback::onFrameRate)},
        {s.realTimeFactor.get(),
         playbackHandler(&SI_Playback::onRealTimeFactor)},
        {s.frameStep.get(), playbackHandler(&SI_Playback::onFrameStep)},
        {s.steptype.get(), playbackHandler(&SI_Playback::onStepType)},
        {s.stepchannels.get(), playbackHandler(&SI_Playback::onStepChannels)},
    };
    for (auto &i : myInterests)
        i.first->addInterest(this, i.second);

    // Rounding comes before the floor, so that a result such as 12.999999 counts as 13. At 24 fps
    // a time of 0.5 seconds gives frame 13.
    if (s.timeValue && channels())
        myCurrentFrame->setValue(float(std::floor(
            CHroundToDigits(s.timeValue->getFloat() * fps() + 1.0f, 5))));

    // A dialog that cannot be read is reported by the reader; the
    // transport goes on without its gadgets.
    if (dialog)
        readUIFile(dialog);
    // The track players, in the order internal, song, outside player; only
    // the internal one starts active.
    myInternalPlayer.reset(new AU_InternalPlayer());
    myInternalPlayer->setActive(1);
    myPlayers.add(myInternalPlayer.get());
    mySongDevice.reset(new AU_FileSong());
    mySongPlayer.reset(new AU_SongPlayer(mySongDevice.get()));
    mySongPlayer->setBusyNotice(&myBusyCursor);
    myPlayers.add(mySongPlayer.get());
    myWinampPlayer.reset(new AU_WinampPlayer());
    myPlayers.add(myWinampPlayer.get());

    // The frame slider's thumb marks a frame outside the playback range;
    // the range slider shows a playback range reaching past the global
    // range without writing a clamped one back.
    myThumbLook = SIgetLook(5, nullptr);
    if (UI_Slider *slider = frameSlider())
        slider->thumbLook = myThumbLook;
    if (auto *r = dynamic_cast<UI_Range *>(getObjectSymbol("rangeSlider")))
        r->setOption(UI_RANGE_NO_WRITE_BACK);
    setFieldTypes(s.integerFrames->getInt() ? 2 : 1);
    UTgetInputEvents()->setFrameValue(myCurrentFrame.get());

    // The handlers, gadgets and players exist by now, so the notices sent from here on reach them.
    syncFromChannelManager();
    myFrameFraction->changed(this);
    myCurrentFrame->changed(this);
    s.realTimeFlag->changed(this);
    // The channel text starts disabled; onStepType enables it when the step type uses it.
    s.stepchannels->sendEnable(0);
}

void SI_Playback::setResetColor(int use, const UT_Color *colour)
{
    UI_Feel *reset = dynamic_cast<UI_Feel *>(getObjectSymbol("reset"));
    UI_Look *look = reset ? reset->getLook() : nullptr;
    if (!look)
        return;
    look->setBackground(use && colour ? *colour
                                      : UI_Looks::getColor("BackgroundColor"));
    reset->requestRedraw(UI_REDRAW_QUEUE);
}

// The gadget that received the cursor is remembered, so the pop goes to that same gadget. A second
// busy call while the cursor is up pushes nothing, which keeps pushes and pops paired.
void SI_Playback::BusyCursor::busy(int on)
{
    if (!on) {
        if (UI_Feel *g = myPushedOn) {
            myPushedOn = nullptr;
            g->popCursor();
        }
        return;
    }
    UI_Feel *g = myOwner->getPlaybackGadget();
    RE_OGLRender *r = g ? g->getRenderer() : nullptr;
    RE_Cursor *c = r ? r->getCursor("busy") : nullptr;
    if (!c || myPushedOn)
        return;
    g->pushCursor(c);
    myPushedOn = g;
}

UI_Slider *SI_Playback::frameSlider()
{
    return dynamic_cast<UI_Slider *>(getObjectSymbol("frameSlider"));
}

void SI_Playback::setThumbLook(UI_Look *look)
{
    // The look is remembered even when the dialog has no frame slider. An unchanged look causes no
    // redraw.
    myThumbLook = look;
    UI_Slider *slider = frameSlider();
    if (!slider || slider->thumbLook == look)
        return;
    slider->thumbLook = look;
    slider->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

UI_Feel *SI_Playback::getPlaybackGadget()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("SI_Playback"));
}

UI_Value *SI_Playback::getValueSymbol(const char *name)
{
    if (!name)
        return nullptr;
    // Before init the list is empty, so each name gives null.
    for (const NamedValue &n : myNames)
        if (std::strcmp(n.name, name) == 0)
            return n.value;
    return nullptr;
}

// Small helpers ----------------------------------------------------------------------

CH_Manager *SI_Playback::channels() const
{
    // A manager given at construction wins over the project's; the result can still be null, and
    // callers test for it.
    return myChannels ? myChannels : SIprojectChannels();
}

int SI_Playback::isRealTime() const
{
    // A clock source set by the caller makes playback real-time whatever the flag says.
    return playbackShared().realTimeFlag->getInt() == 1 || myClock != nullptr;
}

// This is the channel manager's rate, used to convert between frames and the time value; the
// transport's own rate stands in when there is no manager or its rate is not positive.
float SI_Playback::fps() const
{
    CH_Manager *m = channels();
    float f = m ? m->getFramesPerSecond() : 0.0f;
    return f > 0.0f ? f : frameRate();
}

float SI_Playback::frameRate() const
{
    // A zero or negative rate becomes 0.1, so callers may divide by the result.
    float r = playbackShared().frameRate->getFloat();
    return r > 0.0f ? r : 0.1f;
}

float SI_Playback::getCurrentFrame() const
{
    return myCurrentFrame->getFloat();
}

void SI_Playback::range(float &start, float &end) const
{
    // The ends are returned as typed, so start can be greater than end.
    float r[2] = {0, 0};
    playbackShared().subRange->getValues(r, 2);
    start = r[0];
    end = r[1];
}

void SI_Playback::musicTime(float seconds, int mode)
{
    myPlayers.updateAll(seconds, mode);
}

void SI_Playback::musicDirection(int direction)
{
    myPlayers.setStateAll(direction);
}

void SI_Playback::setLoopLength(float seconds)
{
    myPlayers.setPeriodAll(seconds);
}

void SI_Playback::setPlayerTime(float frame, int mode)
{
    // Frame 1 is second 0: at 24 fps, frame 49 puts the players at 2 seconds.
    musicTime((frame - 1.0f) / frameRate(), mode);
}

void SI_Playback::propagateTime()
{
    if (OP_RootNetwork *root = SIproject())
        if (!myChannels || myChannels == SIprojectChannels())
            root->clearInterruptMarks();
}

void SI_Playback::announceTime(float t)
{
    // Only the time is written here. The frame follows through onTime, which listens to this
    // value.
    UI_Value *tv = playbackShared().timeValue;
    if (!tv)
        return;
    tv->setValue(t);
    tv->changed(nullptr);
}

// The clock ------------------------------------------------------------------------

void SI_Playback::setClockSource(int (*clock)(void *data), void *data)
{
    // A null clock goes back to the wall clock. A non-null one also changes how advanceTick paces
    // the chain.
    myClock = clock;
    myClockData = data;
}

int SI_Playback::getClockMs()
{
    if (myClock)
        return myClock(myClockData);
    PlaybackShared &s = playbackShared();
    struct timeval tv;
    UTgetTimeOfDay(&tv);
    // If the first reading is taken at 100.250 seconds, the base is 100 and the result 250; at
    // 102.500 seconds the result is 2500.
    if (!s.clockBaseSet) {
        s.clockBase = tv.tv_sec;
        s.clockBaseSet = true;
    }
    return int((tv.tv_sec - s.clockBase) * 1000 + tv.tv_usec / 1000);
}

float SI_Playback::getClockFrames()
{
    // At 24 fps a reading of 2500 ms is 60 clock frames.
    return float(double(frameRate()) * getClockMs() * 0.001);
}

void SI_Playback::setAnchor(float frame)
{
    // The anchor ties a frame to a clock reading, and real-time play counts elapsed clock frames
    // from it. If the frame, rate or factor changes without a new anchor, the next real-time frame
    // is computed from a stale starting point and jumps.
    myAnchorFrame = frame;
    myAnchorClock = getClockFrames();
}

// Setting the frame ------------------------------------------------------------------

void SI_Playback::setFrame(float frame, int level)
{
    // Level 0 leaves the time value alone, which onTime needs because its frame came from there.
    // Level 1 also writes and announces the time, and anything above 1 sets a new anchor in
    // real-time mode as well. The frame is taken as given: limits and whole numbers are the
    // caller's business.
    PlaybackShared &s = playbackShared();
    myCurrentFrame->setValue(frame);
    myCurrentFrame->changed(this);
    const float t = (frame - 1.0f) / fps();
    if (level && s.timeValue) {
        s.timeValue->setValue(t);
        s.timeValue->changed(this);
    }
    if (level > 1 && isRealTime())
        setAnchor(frame);
    if (CH_Manager *m = channels())
        m->setEvaluateTime(t);
    propagateTime();
    UTgetPlayState()->setFrame(frame);
}

void SI_Playback::updatePopControl()
{
    float S, E;
    range(S, E);
    // The result is 1 only when playback stands exactly on the range start while at least one hold
    // is in force.
    const int want = (myDirection == 0 && getCurrentFrame() == S &&
                      myHoldAtStart > 0)
                         ? 1
                         : 0;
    // A value that is not yet an integer is written even if it would read as equal, so the first
    // call sends a notice.
    if (myPopControl->getType() != UI_Value::INT ||
        myPopControl->getInt() != want) {
        myPopControl->setValue(want);
        myPopControl->changed(this);
    }
}

void SI_Playback::updateRangeState()
{
    float S, E;
    range(S, E);
    UTgetPlayState()->setRange(S, E);
    if (!myOutOfRangeThumb) {
        myOutOfRangeThumb.reset(new UI_Rectangle(UT_Color(UT_Color::RGB, 1, 1, 0),
                                                 UI_Looks::getColor("ForegroundColor")));
        myOutOfRangeThumb->setBorderStyle(3);
    }
    const float f = getCurrentFrame();
    // With a range typed backwards no frame passes this test, so the thumb keeps its out-of-range
    // look.
    setThumbLook(S <= f && f <= E ? SIgetLook(5, nullptr)
                                  : myOutOfRangeThumb.get());
}

// Integer frames make the step and the range whole numbers; the transport
// bar's fields (when a dialog supplies them) follow the type.
void SI_Playback::setFieldTypes(int type)
{
    // Dialogs need not have all of these gadgets; a name that finds no input field is skipped.
    for (const char *name :
         {"frameField", "rangeStartField", "stepField", "rangeEndField"})
        if (UI_InputField *f = inputFieldOf(getObjectSymbol(name)))
            f->setFieldType(type);
    if (type != 2)
        return;
    PlaybackShared &s = playbackShared();
    // A step of 2.7 becomes 2 and one of 0.5 becomes 1, so a step can never shrink to nothing.
    s.frameStep->setValue(std::max(1.0f, std::floor(s.frameStep->getFloat())));
    s.frameStep->changed(this);
    float r[2];
    s.subRange->getValues(r, 2);
    r[0] = std::trunc(r[0]);
    r[1] = std::trunc(r[1]);
    s.subRange->setValues(r, 2);
    s.subRange->changed(this);
    UTgetPlayState()->setRange(r[0], r[1]);
    // The current frame follows the range to a whole number, and the players are then moved to
    // that frame.
    setFrame(std::trunc(getCurrentFrame()), 1);
    musicTime((getCurrentFrame() - 1.0f) / frameRate(), 0);
    updatePopControl();
}

// The frame chain --------------------------------------------------------------------

// Posts the next link of the chain. A full queue refuses it: the chain then
// waits on a timer and tries again instead of ending while the direction
// says playing.
void SI_Playback::postChain(int type, UI_EventMethod handler)
{
    UI_Event e(type, this, handler, this);
    UI_Queue *q = getQueue();
    if (q && q->queueEvent(e, 0))
        return;
    myRefusedSends++;
    if (myManager) {
        myManager->addTimer(this, 10,
                            playbackHandler(&SI_Playback::retryChain));
        return;
    }
    // Without a manager there is no timer to retry on, so the transport stops rather than claim to
    // be playing with no link pending.
    std::fprintf(stderr, "SI_Playback: the event queue refused a frame; "
                         "playback stops.\n");
    runStop();
}

// Serves both the retry after a refused event and the waits between frames. The direction is
// tested because playback may have stopped while the timer was running.
void SI_Playback::retryChain(UI_Event *)
{
    if (myDirection != 0)
        postChain(UI_APP_SPECIFIC, playbackHandler(&SI_Playback::relayTick));
}

// Each round passes here twice. The application event posts this handler again as a timer event,
// and that second visit posts advanceTick.
void SI_Playback::relayTick(UI_Event *event)
{
    if (myDirection == 0 || !event)
        return;
    if (event->type == UI_APP_SPECIFIC)
        postChain(UI_TIMER, playbackHandler(&SI_Playback::relayTick));
    else
        postChain(UI_TIMER, playbackHandler(&SI_Playback::advanceTick));
}

void SI_Playback::advanceTick(UI_Event *)
{
    if (myDirection == 0)
        return;
    // While the user scrubs, the chain keeps running but leaves the frame alone, so playback
    // carries on once scrubbing ends.
    if (!myScrubbing) {
        runAdvance();
        UTframeStepped();
    }
    playbackShared().pendingOffset = 0.0f;
    // The advance may have stopped playback at a range end; posting another link would then keep a
    // dead chain alive.
    if (myDirection == 0)
        return;
    // Step mode moves one step per frame period: with a manager the next
    // frame waits on a timer instead of spinning through the queue. The
    // frames keep to a schedule, one due every period, so that the time
    // the frame took and the timer's lateness do not lower the rate; a
    // chain that fell more than a period behind starts a new schedule.
    if (myManager && !isRealTime()) {
        // At 24 fps the period is about 41.67 ms. If a frame was due at 1000 and the clock reads
        // 1010, the next is due at 1041.67 and the timer is set to 32 ms.
        const double period = 1000.0 / std::max(double(frameRate()), 0.001);
        const double now = getClockMs();
        // The second test catches a due time too far ahead, such as one left over from a slower
        // rate.
        if (now - myStepDueMs > period || myStepDueMs - now > period)
            myStepDueMs = now;
        myStepDueMs += period;
        const int ms = int(myStepDueMs - now + 0.5);
        myManager->addTimer(this, ms > 0 ? ms : 1,
                            playbackHandler(&SI_Playback::retryChain));
        return;
    }
    // Real-time mode takes its frame from the wall clock: stepping again
    // before the next frame is due would only compute the same frame
    // again, so the chain waits until then (at most one frame period, so
    // that a new factor or rate is taken up soon). A clock source of the
    // caller's keeps its own pace, which the manager's timers do not know:
    // the chain then goes round the queue.
    if (myManager && isRealTime() && !myClock) {
        myManager->addTimer(this, realTimeWaitMs(),
                            playbackHandler(&SI_Playback::retryChain));
        return;
    }
    postChain(UI_APP_SPECIFIC, playbackHandler(&SI_Playback::relayTick));
}

int SI_Playback::realTimeWaitMs()
{
    PlaybackShared &s = playbackShared();
    const double rate = std::max(double(frameRate()), 0.001);
    const double period = 1000.0 / rate;
    // One period is the answer when frames may be fractional or the speed is zero, as there is
    // then no next whole frame to wait for.
    double ms = period;
    const double speed = double(myDirection) * s.realTimeFactor->getFloat();
    if (s.integerFrames->getInt() && speed != 0.0) {
        // Where the clock puts the frame now, and the clock frames until it
        // reaches the next whole frame in the direction of play.
        const double at = double(myAnchorFrame) +
                          speed * (double(getClockFrames()) - myAnchorClock);
        // The target lies strictly beyond the present position. From 10.25 it is 11 when going
        // forward and 10 when going backward; from exactly 10 it is 11 or 9.
        const double next = speed > 0 ? std::floor(at) + 1.0
                                      : std::ceil(at) - 1.0;
        // At 25 fps and normal speed, going from 10.25 to 11 takes 0.75 of a 40 ms period, or 30
        // ms. At half speed that would be 60 ms, which the limit below cuts to 40.
        ms = (next - at) / speed * period;
    }
    ms = std::min(std::max(ms, 1.0), std::ceil(period));
    // Rounding up keeps the timer from firing just before the frame is due.
    return int(std::ceil(ms));
}

int SI_Playback::passRangeEnd(float &next, int &d, int mode, float end,
                              float other, int side)
{
    // Handles a frame that has passed one end of the range; side is -1 for the start and 1 for the
    // end. The frame and direction are changed in place, and the result, 1 for a jump, goes to the
    // track players as their mode.
    switch (mode) {
    case SI_LOOP:
        // Moving towards the range from outside it: no wrap.
        if (d == -side)
            return 0;
        next = other;
        return 1;
    case SI_PLAY_ONCE:
        next = end;
        // This sets myDirection to zero, and the caller must not overwrite that with its local
        // direction.
        runStop();
        return 1;
    case SI_BOUNCE:
        // The frame rests on the end it passed, and the reversed direction applies from the next
        // advance.
        d = -d;
        next = end;
        return 1;
    default:
        return 1;
    }
}

void SI_Playback::runAdvance()
{
    PlaybackShared &s = playbackShared();
    // This tick only notes the new time. The next one steps on from the frame that came with it.
    if (s.timeValue && s.timeValue->getFloat() != s.lastTime) {
        // Somebody else moved the time: the frame the time handler took
        // from it wins; playing goes on from there.
        s.lastTime = s.timeValue->getFloat();
        return;
    }
    float S, E;
    range(S, E);
    const float step = s.frameStep->getFloat();
    int d = myDirection;
    const float base = getCurrentFrame() + s.pendingOffset;
    const int realTime = isRealTime();
    float next, delta;
    if (!realTime) {
        next = base + d * step;
        delta = d * step;
    } else {
        // A bar jump moves the anchor itself; otherwise the clock formula would ignore the offset.
        if (s.pendingOffset != 0.0f)
            setAnchor(base);
        const float now = getClockFrames();
        // The frame comes from the anchor, not from the previous frame, so slow drawing skips
        // frames instead of slowing play. With the anchor at 10, a factor of 2 and 12 clock frames
        // gone, the result is 34.
        next = myAnchorFrame +
               d * s.realTimeFactor->getFloat() * (now - myAnchorClock);
        UT_PlayState *ps = UTgetPlayState();
        if (s.realTimeFirst) {
            s.realTimeFirst = false;
            s.realTimePrevious = now;
            s.stopCountCopy = ps->getStopCount();
        }
        delta = (now - s.realTimePrevious) * d;
        s.realTimePrevious = now;
        // A changed stop count means playback was halted in between, so the clock time that passed
        // is kept out of the step total.
        if (ps->getStopCount() != s.stopCountCopy) {
            s.stopCountCopy = ps->getStopCount();
            delta = 0.0f;
        }
    }
    UTgetPlayState()->addToStepTotal(delta);

    int mode = s.playbackType->getInt();
    // While the start is held, looping backward ends there instead of wrapping to the range end.
    if (myHoldAtStart > 0 && mode == SI_LOOP && d < 0)
        mode = SI_PLAY_ONCE;

    // The start is tried first, then the end with the frame that gives: a
    // range typed backwards (start above end) can meet both.
    int jumped = 0;
    if (next < S) {
        jumped = passRangeEnd(next, d, mode, S, E, -1);
        // Without a new anchor the clock would place the following frame outside the range again.
        if (realTime)
            setAnchor(next);
    }
    if (next > E) {
        // The call stands first in the expression so that it runs even when the start has already
        // caused a jump.
        jumped = passRangeEnd(next, d, mode, E, S, 1) || jumped;
        if (realTime)
            setAnchor(next);
    }
    // A play-once end has just stopped playback; storing the local direction then would bring it
    // back to life.
    if (myDirection != 0)
        myDirection = d;

    // The players are given a direction only at normal real-time speed or under the caller's own
    // clock. In other cases they get direction 0 and just the time of each frame.
    const int musicDir =
        ((realTime && std::fabs(s.realTimeFactor->getFloat() - 1.0f) <
                          0.00001f) ||
         myClock)
            ? myDirection
            : 0;
    musicDirection(musicDir);
    musicTime((next - 1.0f) / frameRate(), jumped);
    // The frame is cut to a whole number after the players have been given their time, so they
    // keep the fractional position.
    if (s.integerFrames->getInt())
        next = std::trunc(next);
    setFrame(next, 1);
    updatePopControl();
    if (frameSlider())
        setThumbLook(SIgetLook(5, nullptr));
    // Read back after setFrame, so that the test at the top does not mistake this advance's own
    // change for somebody else's.
    if (s.timeValue)
        s.lastTime = s.timeValue->getFloat();
}

// Commands ---------------------------------------------------------------------------

void SI_Playback::runStop()
{
    PlaybackShared &s = playbackShared();
    UTgetInputEvents()->setPlaying(0);
    UTgetPlayState()->setState(SI_STATE_STOPPED);
    // The control value may already say stop, for instance when this runs from its handler; a
    // second notice is then left out.
    if (s.playbackControl->getInt() != SI_STOP) {
        s.playbackControl->setValue(int(SI_STOP));
        s.playbackControl->changed(this);
    }
    myDirection = 0;
    musicDirection(0);
    // The chain ends here rather than at its next handler, so that a play
    // before that handler runs cannot leave two chains stepping.
    if (myManager)
        myManager->removeTimer(this);
    cancelEvents(UI_APP_SPECIFIC, this);
    cancelEvents(UI_TIMER, this);
}

void SI_Playback::stop() { runStop(); }

void SI_Playback::play(int d)
{
    PlaybackShared &s = playbackShared();
    UTgetInputEvents()->setPlaying(1);
    myScrubbing = 0;
    // Asking for the direction already in use only reports the state again at the end.
    if (d != myDirection) {
        const int ctl = s.playbackControl->getInt();
        if (d > 0 && ctl != SI_PLAY_FORWARD) {
            s.playbackControl->setValue(int(SI_PLAY_FORWARD));
            s.playbackControl->changed(this);
        } else if (d < 0 && ctl != SI_PLAY_BACKWARD) {
            s.playbackControl->setValue(int(SI_PLAY_BACKWARD));
            s.playbackControl->changed(this);
        }
        const int previous = myDirection;
        myDirection = d;
        // The anchor must be fresh before runAdvance, or the time spent stopped would count as
        // played.
        if (isRealTime())
            setAnchor(getCurrentFrame());
        // Only a start from standstill posts a link. A change of direction rides on the chain
        // already running, since a second one would advance the frame twice as often.
        if (previous == 0) {
            runAdvance();
            // The first advance can already reach the end of a play-once range and stop.
            if (myDirection != 0)
                postChain(UI_APP_SPECIFIC,
                          playbackHandler(&SI_Playback::relayTick));
        }
    }
    UTgetPlayState()->setState(d > 0 ? SI_STATE_FORWARD : SI_STATE_BACKWARD);
}

void SI_Playback::step(int d)
{
    PlaybackShared &s = playbackShared();
    float S, E;
    range(S, E);
    // With a range of 1 to 10 and a step of 1, stepping on from 10 gives 11, which becomes 1 in
    // loop mode and 10 in play-once or bounce mode.
    float next = getCurrentFrame() + d * s.frameStep->getFloat();
    UTgetPlayState()->addToStepTotal(float(d));
    int mode = s.playbackType->getInt();
    // While the start is held, a step back from it stays there instead of wrapping to the end.
    if (myHoldAtStart > 0 && mode == SI_LOOP && d == -1)
        mode = SI_PLAY_ONCE;
    int jumped = 0;
    if (next < S) {
        if (mode == SI_LOOP)
            next = E;
        else if (mode == SI_PLAY_ONCE || mode == SI_BOUNCE)
            next = S;
        jumped = 1;
    }
    if (next > E) {
        if (mode == SI_LOOP) {
            next = S;
        } else if (mode == SI_PLAY_ONCE || mode == SI_BOUNCE) {
            next = E;
            runStop();
        }
        jumped = 1;
    }
    if (s.integerFrames->getInt())
        next = std::trunc(next);
    setFrame(next, 1);
    musicTime((next - 1.0f) / frameRate(), jumped);
    updatePopControl();
}

void SI_Playback::jumpToKey(int d)
{
    // Works in seconds, and compares times within the channel manager's tolerance because they
    // come from divided frame numbers. The result is announced as a time, and the frame follows
    // from that.
    PlaybackShared &s = playbackShared();
    CH_Manager *m = channels();
    const float tol = m ? m->getTimeTolerance() : 0.0f;
    float S, E;
    range(S, E);
    const float f = fps();
    const float startT = (S - 1.0f) / f, endT = (E - 1.0f) / f;
    const float t = s.timeValue ? s.timeValue->getFloat()
                                : (getCurrentFrame() - 1.0f) / f;
    float r = t;
    const int stepType = s.steptype->getInt();
    // A jump from the very end of the range wraps round without asking for a key.
    if (d == 1 && std::fabs(t - endT) < tol) {
        r = startT;
    } else if (d == -1 && std::fabs(t - startT) < tol) {
        r = myHoldAtStart > 0 ? startT : endT;
    } else {
        if (myKeySource)
            r = d == 1 ? myKeySource->nextKeyTime(stepType, s.stepChannels)
                       : myKeySource->previousKeyTime(stepType,
                                                      s.stepChannels);
        if (d == 1) {
            // An answer lying behind the present time counts as no key found.
            if (r < t - tol)
                r = t;
            // A key past the range stops the jump at the end, or wraps it to the start if the time
            // is already at or past the end.
            if (r > endT + tol)
                r = t < endT ? endT : startT;
            // No movement means there is no further key, or no key source, so the jump goes to the
            // range end; from a time before the range it goes to the start.
            if (std::fabs(r - t) < tol)
                r = r < startT ? startT : endT;
        } else {
            if (r > t + tol)
                r = t;
            // Mirrors the forward case, except that a held start prevents the wrap to the end.
            if (r < startT - tol)
                r = t > startT ? startT : (myHoldAtStart > 0 ? startT : endT);
            if (std::fabs(r - t) < tol)
                r = r <= endT ? startT : endT;
        }
    }
    announceTime(r);
}

void SI_Playback::gotoRangeEnd(int which)
{
    SI_Playback *p = getCurrent();
    PlaybackShared &s = playbackShared();
    float r[2] = {0, 0};
    s.subRange->getValues(r, 2);
    // This also works when no transport exists; the shared rate then converts the frame.
    const float f = p ? p->fps() : s.frameRate->getFloat();
    const float frame = which == 1 ? r[1] : r[0];
    if (s.timeValue) {
        s.timeValue->setValue((frame - 1.0f) / f);
        s.timeValue->changed(nullptr);
    }
}

void SI_Playback::setControl(int control)
{
    PlaybackShared &s = playbackShared();
    // With no event, onTime reads the channel manager's evaluation time, so the command starts
    // from the frame the manager is at.
    onTime(nullptr);
    s.playbackControl->setValue(control);
    s.playbackControl->changed(nullptr);
    UTgetPlayState()->setState(control == SI_PLAY_FORWARD ? SI_STATE_FORWARD
                               : control == SI_PLAY_BACKWARD
                                   ? SI_STATE_BACKWARD
                                   : SI_STATE_STOPPED);
}

void SI_Playback::setLoopMode(int mode)
{
    PlaybackShared &s = playbackShared();
    s.playbackType->setValue(mode);
    s.playbackType->changed(nullptr);
}

void SI_Playback::handleArrowKey(const UI_Event *event)
{
    if (!event)
        return;
    PlaybackShared &s = playbackShared();
    const int key = event->state.value & 0x1ff;
    const unsigned mods = event->state.modifiers;
    const bool ctrl = (mods & SI_MOD_CTRL) != 0;
    const bool alt = (mods & SI_MOD_ALT) != 0;
    float S, E;
    range(S, E);
    const int ctl = s.playbackControl->getInt();
    switch (key) {
    case SI_KEY_UP:
    case SI_KEY_DOWN:
        if (ctrl) {
            runStop();
            // Going to a key stops playback first, as the chain would otherwise carry the frame
            // away again.
            jumpToKey(-1);
        } else if (key == SI_KEY_UP ? ctl == SI_PLAY_FORWARD
                                    : ctl == SI_PLAY_BACKWARD) {
            // The arrow for the direction already playing acts as a stop.
            runStop();
        } else {
            play(key == SI_KEY_UP ? 1 : -1);
        }
        break;
    case SI_KEY_LEFT:
    case SI_KEY_RIGHT: {
        const int d = key == SI_KEY_RIGHT ? 1 : -1;
        if (ctrl) {
            // One bar: the bar's seconds at the transport's rate, counted
            // in frames (120 bpm at 30 fps is 60 frames on, not 61: a
            // length gets no frame-number offset) and cleaned to five
            // digits like every time-to-frame conversion. A bar of a
            // fractional number of frames stays fractional; with whole
            // frames the current-frame handler takes the whole number.
            const double barSeconds =
                UTgetMidiBeatState()->getBarLength();
            const float bar =
                CHroundToDigits(float(barSeconds * frameRate()), 5);
            if (myDirection != 0) {
                // The running chain applies the offset at its next advance. Presses made before
                // then add up, so two bars of 60 frames move it by 120.
                s.pendingOffset += d * bar;
            } else {
                myCurrentFrame->setValue(getCurrentFrame() + d * bar);
                myCurrentFrame->changed(nullptr);
            }
        } else if (alt) {
            runStop();
            // With Alt held, the right arrow goes to the range end and the left arrow to its
            // start.
            announceTime(((d > 0 ? E : S) - 1.0f) / fps());
        } else {
            runStop();
            step(d);
        }
        break;
    }
    default:
        break;
    }
}

// Synchronisation ------------------------------------------------------------------

void SI_Playback::syncFromChannelManager()
{
    CH_Manager *m = channels();
    if (!m)
        return;
    PlaybackShared &s = playbackShared();
    const float f = m->getFramesPerSecond();
    float first, last;
    globalFrames(*m, first, last);
    float lim[2];
    myFrameLimits->getValues(lim, 2);
    // Each setting is compared before it is written, so a sync that finds nothing new sends none
    // of these notices.
    if (lim[0] != first || lim[1] != last) {
        myFrameCount = last - first + 1.0f;
        const float v[2] = {first, last};
        myFrameLimits->setValues(v, 2);
        myFrameLimits->changed(this);
    }
    float sub[2];
    s.subRange->getValues(sub, 2);
    const float ps = m->getPlaybackStartFrame(), pe = m->getPlaybackEndFrame();
    if (sub[0] != ps || sub[1] != pe) {
        const float v[2] = {ps, pe};
        s.subRange->setValues(v, 2);
        s.subRange->changed(this);
        UTgetPlayState()->setRange(ps, pe);
    }
    const int intBit = m->getIntegerFrames();
    if (s.integerFrames->getInt() != intBit) {
        s.integerFrames->setValue(intBit);
        s.integerFrames->changed(this);
        setFieldTypes(intBit ? 2 : 1);
        resyncRange(1);
    }
    const int rtBit = m->getRealTimePlayback();
    if (s.realTimeFlag->getInt() != rtBit) {
        s.realTimeFlag->setValue(rtBit);
        s.realTimeFlag->changed(this);
    }
    // The anchor is set before the factor changes. Otherwise the new factor would also be applied
    // to the clock time that passed under the old one.
    if (s.realTimeFactor->getFloat() != m->getRealTimeFactor()) {
        setAnchor(getCurrentFrame());
        s.realTimeFactor->setValue(m->getRealTimeFactor());
        s.realTimeFactor->changed(this);
    }
    if (s.frameStep->getFloat() != m->getPlaybackStep()) {
        s.frameStep->setValue(m->getPlaybackStep());
        s.frameStep->changed(this);
    }
    if (s.frameRate->getFloat() != f) {
        s.frameRate->setValue(f);
        s.frameRate->changed(this);
        // This handler resyncs the range itself, so only the other branch has to ask for it.
        onFrameRate(nullptr);
    } else {
        resyncRange(0);
    }
}

void SI_Playback::resyncRange(int adjustFrame)
{
    CH_Manager *m = channels();
    if (!m)
        return;
    PlaybackShared &s = playbackShared();
    float first, last;
    globalFrames(*m, first, last);
    const float lim[2] = {first, last};
    myFrameLimits->setValues(lim, 2);
    myFrameLimits->changed(this);
    myFrameCount = m->getNumFrames();

    float S, E;
    range(S, E);
    // The playback range follows the global one if it matched it last time or sticks out at both
    // ends. With a global range growing from 1-240 to 1-480, a playback range of 1-240 grows
    // along, while one of 50-100 is kept.
    const bool follows =
        (S == myLastFullRange[0] && E == myLastFullRange[1]) ||
        (S < first && E > last);
    // With adjustFrame at 0 only the limits and the remembered range are brought up to date.
    if (follows && adjustFrame) {
        s.subRange->setValues(lim, 2);
        float frame = getCurrentFrame();
        const bool moved = frame < first || frame > last;
        if (frame < first)
            frame = first;
        else if (frame > last)
            frame = last;
        if (moved) {
            if (s.integerFrames->getInt())
                frame = std::trunc(frame);
            setFrame(frame, 1);
            musicTime((frame - 1.0f) / frameRate(), 0);
            updatePopControl();
            if (isRealTime())
                setAnchor(frame);
        }
        updateRangeState();
    }
    s.subRange->changed(this);
    myCurrentFrame->sendRedraw();
    // Remembered for the next call, after the test above has used the earlier values.
    myLastFullRange[0] = first;
    myLastFullRange[1] = last;
}

// Value handlers -------------------------------------------------------------------

void SI_Playback::onCommit(UI_Event *) { commitKey(0, 0); }

void SI_Playback::commitKey(int a, int b)
{
    if (myKeySource)
        myKeySource->commit(a, b);
}

void SI_Playback::refreshKeyStatus()
{
    // The status is 1 when a key source exists and has no key at the current time; without a
    // source it is 0.
    const int want = (myKeySource && !myKeySource->hasKeyAtCurrentTime());
    if (myKeyStatus->getType() != UI_Value::INT ||
        myKeyStatus->getInt() != want) {
        myKeyStatus->setValue(want);
        myKeyStatus->changed(this);
    }
}

void SI_Playback::adjustHoldAtStart(int delta)
{
    // Holds are counted, so one caller's release does not undo another's, and surplus releases
    // stop at zero.
    myHoldAtStart = std::max(0, myHoldAtStart + delta);
    updatePopControl();
}

void SI_Playback::setResetHighlight(int on)
{
    const int want = on ? 1 : 0;
    if (myResetControl->getType() != UI_Value::INT ||
        myResetControl->getInt() != want) {
        myResetControl->setValue(want);
        myResetControl->changed(this);
    }
}

void SI_Playback::onFrameLimits(UI_Event *e)
{
    // Only a typed change is taken here; syncFromChannelManager and resyncRange work out the count
    // themselves.
    if (!e || e->data != SI_DATA_TYPED)
        return;
    float lim[2];
    myFrameLimits->getValues(lim, 2);
    myFrameCount = lim[1] - lim[0] + 1.0f;
}

void SI_Playback::onCurrentFrame(UI_Event *e)
{
    PlaybackShared &s = playbackShared();
    const int data = e ? e->data : 0;
    // The frame has been moved from outside the clock formula, so real-time play must continue
    // from the new place.
    if (isRealTime())
        setAnchor(getCurrentFrame());
    updateRangeState();
    // A typed frame ends scrubbing, and a press or drag begins it; other changes leave the state
    // as it was.
    if (data == SI_DATA_TYPED)
        myScrubbing = 0;
    else if (data == SI_DATA_DRAG || data == SI_DATA_PRESS)
        myScrubbing = 1;
    musicTime((getCurrentFrame() - 1.0f) / frameRate(), myScrubbing ? 2 : 1);
    if (s.timeValue) {
        if (s.integerFrames->getInt())
            myCurrentFrame->setValue(std::floor(getCurrentFrame()));
        const float t = (getCurrentFrame() - 1.0f) / fps();
        // A typed frame or a press is announced even if the time is unchanged, whereas a drag that
        // stays on the same frame sends nothing.
        if (data == SI_DATA_TYPED || data == SI_DATA_PRESS ||
            s.timeValue->getFloat() != t) {
            if (CH_Manager *m = channels())
                m->setEvaluateTime(t);
            s.timeValue->setValue(t);
            s.timeValue->changed(this, data, e ? &e->state : nullptr);
            propagateTime();
        }
    }
    updatePopControl();
}

void SI_Playback::onTime(UI_Event *e)
{
    PlaybackShared &s = playbackShared();
    if (e) {
        if (e->data == SI_DATA_TYPED)
            myScrubbing = 0;
        else if (e->data == SI_DATA_DRAG || e->data == SI_DATA_PRESS)
            myScrubbing = 1;
    }
    CH_Manager *m = channels();
    float t;
    // A call without an event takes the time from the channel manager, not from the time value.
    if (e && s.timeValue)
        t = s.timeValue->getFloat();
    else if (m)
        t = m->getEvaluateTime();
    else
        return;
    const float frame = CHroundToDigits(t * fps() + 1.0f, 5);
    // This ends the round trip between the two values: a time that gives the frame already shown
    // changes nothing.
    if (getCurrentFrame() == frame)
        return;
    // Level 0 keeps the time value as its sender left it, even when the frame shown is rounded
    // down from it.
    setFrame(s.integerFrames->getInt() ? std::floor(frame) : frame, 0);
    if (isRealTime())
        setAnchor(getCurrentFrame());
    musicTime((frame - 1.0f) / frameRate(), myScrubbing ? 2 : 1);
    updatePopControl();
    updateRangeState();
}

void SI_Playback::onPlaybackControl(UI_Event *e)
{
    // The notice sent on attaching is not a command, so opening a dialog does not start playback.
    if (e && e->data == SI_DATA_ATTACH)
        return;
    PlaybackShared &s = playbackShared();
    float S, E;
    range(S, E);
    const bool alt = e && (e->state.modifiers & SI_MOD_ALT);
    switch (s.playbackControl->getInt()) {
    case SI_PLAY_BACKWARD:
        play(-1);
        break;
    case SI_STOP:
        runStop();
        break;
    case SI_PLAY_FORWARD:
        play(1);
        break;
    case SI_STEP_BACK:
        runStop();
        step(-1);
        break;
    case SI_STEP_FORWARD:
        runStop();
        step(1);
        break;
    case SI_PREVIOUS_KEY:
        runStop();
        if (alt)
            announceTime((S - 1.0f) / fps());
        else
            jumpToKey(-1);
        break;
    case SI_NEXT_KEY:
        runStop();
        if (alt)
            announceTime((E - 1.0f) / fps());
        else
            jumpToKey(1);
        break;
    case SI_RESET:
        runStop();
        UTgetPlayState()->setFrame(S);
        // The start frame is announced through the time value. The rewound state is set
        // afterwards, because runStop has just reported a plain stop.
        gotoRangeEnd(-1);
        UTgetPlayState()->setState(SI_STATE_REWOUND);
        break;
    default:
        break;
    }
}

void SI_Playback::onSubRange(UI_Event *e)
{
    if (!e || e->data != SI_DATA_TYPED)
        return;
    float S, E;
    range(S, E);
    if (CH_Manager *m = channels())
        m->setPlaybackRange(std::min(S, E), std::max(S, E));
    updateRangeState();
    myCurrentFrame->sendRedraw();
}

void SI_Playback::onPlaybackType(UI_Event *e)
{
    if (e && e->data == SI_DATA_ATTACH)
        return;
    PlaybackShared &s = playbackShared();
    const int mode = s.playbackType->getInt();
    if (mode != SI_LOOP && mode != SI_PLAY_ONCE)
        return;
    // Bouncing may have turned the direction against the control value; playing again in the
    // control's direction puts the two back in agreement.
    const int ctl = s.playbackControl->getInt();
    if (ctl == SI_PLAY_FORWARD)
        play(1);
    else if (ctl == SI_PLAY_BACKWARD)
        play(-1);
}

void SI_Playback::onRealTimeFlag(UI_Event *)
{
    PlaybackShared &s = playbackShared();
    const int flag = s.realTimeFlag->getInt();
    if (CH_Manager *m = channels())
        m->setRealTimePlayback(flag & 1);
    UTgetPlayState()->setRealTime(flag);
    // The old anchor may be far in the past, and real-time play would jump by all the time since
    // then.
    setAnchor(getCurrentFrame());
}

void SI_Playback::onIntegerFrames(UI_Event *)
{
    PlaybackShared &s = playbackShared();
    const int on = s.integerFrames->getInt();
    setFieldTypes(on ? 2 : 1);
    if (CH_Manager *m = channels())
        m->setIntegerFrames(on != 0);
    resyncRange(1);
}

void SI_Playback::onFrameRate(UI_Event *)
{
    PlaybackShared &s = playbackShared();
    if (s.frameRate->getFloat() < 0.1f) {
        s.frameRate->setValue(0.1f);
        s.frameRate->changed(this);
    }
    if (CH_Manager *m = channels()) {
        // The old range is saved before the rate changes, since it is the reference for rescaling
        // the channels.
        const float oldEnd = m->getGlobalEnd();
        const float start = m->getGlobalStart();
        m->setFramesPerSecond(s.frameRate->getFloat());
        // Channels are rescaled only if the new rate moved the end time, the environment variable
        // is not set and the manager is the project's own.
        if (!UTgetEnv("KELVO_NO_FPS_SCALE") && m->getGlobalEnd() != oldEnd)
            if (OP_RootNetwork *root = SIproject())
                if (m == SIprojectChannels())
                    m->rescaleChannels(root->getChannels(), start, oldEnd);
    }
    // Listeners to this value, including the transports through onRateChange, resync their ranges.
    getRateNotifier()->changed(this);
    resyncRange(1);
    if (isRealTime())
        setAnchor(getCurrentFrame());
}

void SI_Playback::onRateChange(UI_Event *) { resyncRange(1); }

void SI_Playback::onRealTimeFactor(UI_Event *)
{
    PlaybackShared &s = playbackShared();
    setAnchor(getCurrentFrame());
    // The lower limit keeps the factor above zero, so real-time play can neither stand still nor
    // run against its direction.
    if (s.realTimeFactor->getFloat() < 0.001f) {
        s.realTimeFactor->setValue(0.001f);
        s.realTimeFactor->changed(this);
    }
    if (CH_Manager *m = channels())
        m->setRealTimeFactor(s.realTimeFactor->getFloat());
}

void SI_Playback::onFrameStep(UI_Event *)
{
    PlaybackShared &s = playbackShared();
    // Whole frames need a step of at least 1; fractional ones may go down to 0.1.
    const float least = s.integerFrames->getInt() ? 1.0f : 0.1f;
    if (s.frameStep->getFloat() < least) {
        s.frameStep->setValue(least);
        s.frameStep->changed(this);
    }
    if (CH_Manager *m = channels())
        m->setPlaybackStep(s.frameStep->getFloat());
}

void SI_Playback::setStepType(int type)
{
    UI_Value *v = playbackShared().steptype.get();
    v->setValue(type);
    v->changed(nullptr);
}

void SI_Playback::setStepChannels(const char *patterns)
{
    UI_Value *v = playbackShared().stepchannels.get();
    v->setValue(patterns ? patterns : "");
    v->changed(nullptr);
}

const std::vector<CH_Channel *> &SI_Playback::getStepChannels() const
{
    // The list is shared and rebuilt when the channel text changes, so a caller should not keep
    // the reference's contents across such a change. The channels are not owned by it.
    return playbackShared().stepChannels;
}

void SI_Playback::onStepType(UI_Event *)
{
    PlaybackShared &s = playbackShared();
    s.stepchannels->sendEnable(s.steptype->getInt() == theChannelStepType);
    s.stepchannels->sendRedraw();
}

// Channel paths ("/..." patterns, expanded from the current network) and
// channel group names (every other word, matched with blanks and commas
// as separators and "^" excluding) give the channels the key commands
// step through.
void SI_Playback::onStepChannels(UI_Event *)
{
    PlaybackShared &s = playbackShared();
    // The list is rebuilt from nothing, so channels the text no longer names drop out.
    s.stepChannels.clear();
    UT_String text(s.stepchannels->getString());
    std::vector<char *> words(theMaxStepWords);
    const int n = text.parseArgs(words.data(), theMaxStepWords);
    OP_RootNetwork *root = SIproject();
    OP_Node *net = root ? root->getCurrentNetwork() : nullptr;
    std::string groups;
    // Null entries and repeats are left out, so a channel found both by path and by group appears
    // once, at its first place.
    auto addChannel = [&s](CH_Channel *c) {
        if (c && std::find(s.stepChannels.begin(), s.stepChannels.end(), c) ==
                     s.stepChannels.end())
            s.stepChannels.push_back(c);
    };
    for (int i = 0; i < n; i++) {
        if (!words[size_t(i)])
            break;
        if (words[size_t(i)][0] == '/') {
            // A path needs a current network to expand from; without one the word is skipped, and
            // group names still count.
            if (!net)
                continue;
            UT_PtrArray found;
            net->findChannels(words[size_t(i)], found);
            for (int k = 0; k < int(found.count()); k++)
                addChannel(static_cast<CH_Channel *>(found[unsigned(k)]));
        } else {
            // The group words are joined into one pattern, so that a word with "^" can exclude
            // what another word matches.
            groups += words[size_t(i)];
            groups += ' ';
        }
    }
    CH_Manager *m = channels();
    if (groups.empty() || !m || !root)
        return;
    for (int g = 0; g < m->getNumGroups(); g++) {
        CH_Group *group = m->getGroup(g);
        UT_String name(group ? group->getName() : "");
        if (!group || !name.multiMatch(groups.c_str(), 1, " ,"))
            continue;
        UT_PtrArray found;
        group->collectChannels(root->getChannels(), found, 0);
        for (int k = 0; k < int(found.count()); k++)
            addChannel(static_cast<CH_Channel *>(found[unsigned(k)]));
    }
}

// Time value and minimising --------------------------------------------------------

void SI_Playback::setTimeValue(UI_Value *value)
{
    PlaybackShared &s = playbackShared();
    // The interest in the old value goes first, so that it no longer calls this transport. A null
    // value leaves the transports without a time value.
    if (s.timeValue)
        s.timeValue->removeInterest(this);
    s.timeValue = value;
    if (value)
        value->addInterest(this, playbackHandler(&SI_Playback::onTime));
}

void SI_Playback::minimiseCallback(void *data, int state)
{
    static_cast<SI_Playback *>(data)->minimised(state);
}

void SI_Playback::minimised(int state)
{
    if (state) {
        // The direction is saved before runStop sets it to zero. On restoring, playback resumes
        // only if it was running when the window was minimised.
        mySavedDirection = myDirection;
        runStop();
    } else if (mySavedDirection != 0) {
        play(mySavedDirection);
    }
}
