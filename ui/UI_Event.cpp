/*
 * Builds event records for plain events, events with a chosen handler and value changes, and names
 * their types. The constructors that take a target let it stand in for a null source. The device
 * state stays zeroed unless one is passed. A record holds bare pointers to its objects and deletes
 * none of them.
 */
#include "ui/UI_Event.h"
#include "ui/UI_Object.h"

UI_Event::UI_Event()
    : source(nullptr), target(nullptr), handler(&UI_Object::handleEvent),
      value(nullptr), type(UI_NO_EVENT), data(0)
{
}

UI_Event::UI_Event(int t, UI_Object *tgt, UI_Object *src,
                   const UI_DeviceState *st)
    : source(src ? src : tgt), target(tgt), handler(&UI_Object::handleEvent),
      value(nullptr), type(t), data(0)
{
    // The state is copied, so the caller's own may change or go away once the event is built.
    if (st)
        state = *st;
}

// A null handler means handleEvent. That method is virtual, so a call through the default pointer
// still reaches the override in the target's class.
UI_Event::UI_Event(int t, UI_Object *tgt, UI_EventMethod h, UI_Object *src)
    : source(src ? src : tgt), target(tgt),
      handler(h ? h : &UI_Object::handleEvent), value(nullptr), type(t),
      data(0)
{
}

// The type is fixed to UI_VALUE_CHANGE, and d travels in data, which the constructors without a
// value leave at 0.
UI_Event::UI_Event(UI_Value *v, UI_Object *tgt, UI_Object *src, int d)
    : source(src ? src : tgt), target(tgt), handler(&UI_Object::handleEvent),
      value(v), type(UI_VALUE_CHANGE), data(d)
{
}

UI_Event::UI_Event(UI_Value *v, UI_Object *tgt, UI_EventMethod h,
                   UI_Object *src, int d)
    : source(src ? src : tgt), target(tgt),
      handler(h ? h : &UI_Object::handleEvent), value(v),
      type(UI_VALUE_CHANGE), data(d)
{
}

const char *UI_Event::typeName() const { return typeName(type); }

const char *UI_Event::typeName(int t)
{
    // Types without a case, such as UI_WHEEL, reach the text after the switch, so the result is
    // never null. The strings are literals and must not be freed.
    switch (t)
    {
    case UI_NO_EVENT: return "NO_EVENT";
    case UI_FOCUS_OFF: return "FOCUS_OFF";
    case UI_FOCUS_ON: return "FOCUS_ON";
    case UI_REDRAW: return "REDRAW";
    case UI_REDRAW_INPLACE: return "REDRAW_INPLACE";
    case UI_REDRAW_OVERLAY: return "REDRAW_OVERLAY";
    case UI_REDRAW_ICONIC: return "REDRAW_ICONIC";
    case UI_OPEN: return "OPEN";
    case UI_CLOSE: return "CLOSE";
    case UI_DELETE: return "DELETE";
    case UI_QUIT: return "QUIT";
    case UI_VALUE_CHANGE: return "VALUE_CHANGE";
    case UI_TIMER: return "TIMER";
    case UI_PAUSE: return "PAUSE";
    case UI_ENABLE: return "ENABLE";
    case UI_APP_SPECIFIC: return "APP_SPECIFIC";
    case UI_IPC: return "IPC";
    case UI_PASTE: return "PASTE";
    case UI_CUT: return "CUT";
    case UI_COPY: return "COPY";
    case UI_RESIZE: return "RESIZE";
    case UI_OVERRIDE: return "OVERRIDE";
    case UI_BUTTON: return "BUTTON";
    case UI_KEYBOARD: return "KEYBOARD";
    case UI_KEYUPDOWN: return "KEYUPDOWN";
    case UI_FUNCTION_KEY: return "FUNCTION_KEY";
    case UI_ARROW_KEY: return "ARROW_KEY";
    case UI_MOTION: return "MOTION";
    case UI_KEYOTHER: return "KEYOTHER";
    }
    return "UNKNOWN EVENT TYPE";
}
