/*
 * Holds the shared MIDI and beat values and tells registered listeners about changes. Setters only
 * store; a writer calls notifyListeners itself when others should hear of it. Listeners live in
 * two maps, split by interest but numbered from one counter, and an index by pair finds the number
 * to remove. Notification merges both maps by number.
 */
#include "input/UT_MidiBeatState.h"

#include "input/UT_MidiBeatChange.h"

#include <new>

namespace {

inline bool
validIndex(int i)
{
    return i >= 0 && i < UT_MidiBeatState::TABLE_SIZE;
}

} // namespace

UT_MidiBeatState::UT_MidiBeatState()
    : myBank(0), myListen(0), myTap(0), myBeatsTied(0), myMapMode(0),
      myTempo(120.0f), myBeatPosition(0.0f), myBeatFrame(0.0f), myPhase(0.0f),
      myTapController(0), myListenController(0), myMapperDevice("", 1)
{
    for (int i = 0; i < TABLE_SIZE; ++i) {
        myMappedChanged[i] = 0;
        myOutputChanged[i] = 0;
        myMapped[i] = 0.0f;
        myOutput[i] = 0.0f;
        myButton[i] = 0.0f;
        myLastButtonStore[i] = BUTTON_UNSTORED;
    }
}

UT_MidiBeatState::~UT_MidiBeatState() = default;

void
UT_MidiBeatState::setMappedValue(int i, float v)
{
    if (!validIndex(i))
        return;
    myMapped[i] = v;
    myMappedChanged[i] = 1;
    // From here getLatestButtonValue reads the mapped table at this index, until setButtonValue
    // stores there.
    myLastButtonStore[i] = BUTTON_IN_MAPPED;
}

int
UT_MidiBeatState::getMappedValue(int i, float *v) const
{
    if (!validIndex(i))
        return 0;
    *v = myMapped[i];
    // The value is written even when the flag is 0, so a 0 answer means either a bad index or an
    // entry not yet set.
    return myMappedChanged[i];
}

void
UT_MidiBeatState::setOutputValue(int i, float v)
{
    if (!validIndex(i))
        return;
    myOutput[i] = v;
    myOutputChanged[i] = 1;
}

int
UT_MidiBeatState::getOutputValue(int i, float *v) const
{
    if (!validIndex(i))
        return 0;
    *v = myOutput[i];
    return myOutputChanged[i];
}

void
UT_MidiBeatState::setButtonValue(int i, float v)
{
    if (!validIndex(i))
        return;
    myButton[i] = v;
    myLastButtonStore[i] = BUTTON_IN_BUTTON;
}

int
UT_MidiBeatState::getButtonValue(int i, float *v) const
{
    if (!validIndex(i))
        return 0;
    // Button values keep no changed flags: every one always has a value.
    *v = myButton[i];
    return 1;
}

int
UT_MidiBeatState::getLatestButtonValue(int i, float *v) const
{
    if (!validIndex(i))
        return 0;
    switch (myLastButtonStore[i]) {
    case BUTTON_IN_MAPPED:
        *v = myMapped[i];
        return 1;
    case BUTTON_IN_BUTTON:
        *v = myButton[i];
        return 1;
    case BUTTON_UNSTORED:
        break;
    }
    // Button values keep no changed flags: an entry no writer has stored
    // still has its value, the 0 it starts with.
    *v = myButton[i];
    return 1;
}

double
UT_MidiBeatState::getBarLength() const
{
    // A beat lasts 60 / tempo seconds, so the starting tempo of 120 gives a bar of 2 seconds.
    return 240.0 / double(myTempo);
}

void
UT_MidiBeatState::setMapperDeviceName(const UT_String &name)
{
    myMapperDevice.assign(name.buffer());
}

void
UT_MidiBeatState::addListener(void *listener, ListenerFn fn, ListenerInterest interest)
{
    // Numbers only grow and are not reused, so a pair added during a notification sorts after all
    // existing ones.
    const uint64_t number = myNextListener++;
    (interest == HEARS_REPUBLISH ? myRepublishers : myListeners)[number] = {listener, fn};
    myListenerIndex.emplace(std::make_pair(listener, fn), std::make_pair(number, interest));
}

void
UT_MidiBeatState::removeListener(void *listener, ListenerFn fn)
{
    // Equal pairs sit in registration order; lower_bound finds the first.
    const auto key = std::make_pair(listener, fn);
    auto it = myListenerIndex.lower_bound(key);
    // For an absent pair lower_bound stops at the next greater key, so the key itself must be
    // compared too.
    if (it == myListenerIndex.end() || it->first != key)
        return;
    // The stored interest tells which of the two maps holds this number.
    const uint64_t number = it->second.first;
    (it->second.second == HEARS_REPUBLISH ? myRepublishers : myListeners).erase(number);
    myListenerIndex.erase(it);
}

void
UT_MidiBeatState::notify(const void *event, const void *except, bool republish)
{
    // Each step looks up the next pair after the last one called, so that
    // the lists may change under the calls.
    uint64_t after = 0;
    // Numbering starts at 0, so searching above after = 0 at once would skip the first pair; the
    // flag makes the first step start at the beginning.
    bool first = true;
    for (;;) {
        auto a = first ? myListeners.begin() : myListeners.upper_bound(after);
        auto b = myRepublishers.end();
        if (republish)
            b = first ? myRepublishers.begin() : myRepublishers.upper_bound(after);
        const bool haveA = a != myListeners.end(), haveB = b != myRepublishers.end();
        if (!haveA && !haveB)
            return;
        // The smaller number goes first, which restores registration order: with 0 and 2 in
        // myListeners and 1 in myRepublishers, the calls run 0, 1, 2.
        const bool takeA = haveA && (!haveB || a->first < b->first);
        const auto &entry = takeA ? *a : *b;
        after = entry.first;
        first = false;
        // Copied because the call may remove its own pair, which would destroy the map entry that
        // entry refers to.
        const Listener l = entry.second;
        if (except && l.listener == except)
            continue;
        if (l.fn)
            l.fn(l.listener, event);
    }
}

void
UT_MidiBeatState::notifyListeners(const void *event, const void *except)
{
    notify(event, except, true);
}

void
UT_MidiBeatState::notifyListeners(const UT_MidiBeatChange *record, const void *except)
{
    // A null record or a bank word of 0 leaves the republishers out. A goLive record has bank 0,
    // so it reaches only myListeners, whatever the map mode.
    notify(record, except,
           record && record->bank != 0 && (myMapMode == 1 || myMapMode == 2));
}

UT_MidiBeatState *
UTgetMidiBeatState()
{
    static UT_MidiBeatState *theState = new (std::nothrow) UT_MidiBeatState;
    return theState;
}
