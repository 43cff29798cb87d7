#include "input/UT_MidiBeatState.h"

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
        myButtonChanged[i] = 0;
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
}

int
UT_MidiBeatState::getMappedValue(int i, float *v) const
{
    if (!validIndex(i))
        return 0;
    *v = myMapped[i];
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
    myButtonChanged[i] = 1;
}

int
UT_MidiBeatState::getButtonValue(int i, float *v) const
{
    if (!validIndex(i))
        return 0;
    *v = myButton[i];
    return myButtonChanged[i];
}

double
UT_MidiBeatState::getBarLength() const
{
    return 240.0 / double(myTempo);
}

void
UT_MidiBeatState::setMapperDeviceName(const UT_String &name)
{
    myMapperDevice.assign(name.buffer());
}

void
UT_MidiBeatState::addListener(void *listener, ListenerFn fn)
{
    if (myListeners.append(listener) < 0)
        return;
    if (myListenerFns.append(reinterpret_cast<void *>(fn)) < 0)
        myListeners.removeLast();
}

void
UT_MidiBeatState::removeListener(void *listener, ListenerFn fn)
{
    void *f = reinterpret_cast<void *>(fn);
    for (unsigned i = 0; i < myListeners.count(); ++i) {
        if (myListeners[i] == listener && myListenerFns[i] == f) {
            myListeners.removeIndex(i);
            myListenerFns.removeIndex(i);
            return;
        }
    }
}

void
UT_MidiBeatState::notifyListeners(const void *event, const void *except)
{
    for (unsigned i = 0; i < myListeners.count(); ++i) {
        void *listener = myListeners[i];
        if (except && listener == except)
            continue;
        ListenerFn fn = reinterpret_cast<ListenerFn>(myListenerFns[i]);
        if (fn)
            fn(listener, event);
    }
}

UT_MidiBeatState *
UTgetMidiBeatState()
{
    static UT_MidiBeatState *theState = new (std::nothrow) UT_MidiBeatState;
    return theState;
}
