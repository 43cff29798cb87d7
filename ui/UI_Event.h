// Event records of the UI toolkit: who sent an event, who receives it, which
// handler runs, and a snapshot of the input devices.
#pragma once

#include <stdint.h>

class UI_Object;
class UI_Value;
class UI_Event;

// A member operation of a UI object that receives an event.
typedef void (UI_Object::*UI_EventMethod)(UI_Event *);

// Native window handle as the platform layer gives it (an X window id).
typedef unsigned long UI_NativeWindow;

enum UI_EventType
{
    UI_NO_EVENT = 0,
    UI_FOCUS_OFF = 1,
    UI_FOCUS_ON = 2,
    UI_REDRAW = 9,
    UI_REDRAW_INPLACE = 10,
    UI_REDRAW_OVERLAY = 11,
    UI_REDRAW_ICONIC = 12,
    UI_OPEN = 13,
    UI_CLOSE = 14,
    UI_DELETE = 15,
    UI_QUIT = 16,
    UI_VALUE_CHANGE = 17,
    UI_TIMER = 18,
    UI_PAUSE = 19,
    UI_ENABLE = 20,
    UI_APP_SPECIFIC = 21,
    UI_IPC = 22,
    UI_PASTE = 23,
    UI_CUT = 24,
    UI_COPY = 25,
    UI_RESIZE = 26,
    UI_OVERRIDE = 28,
    UI_INPUT_EVENT = 0x8000,
    UI_BUTTON = 0x8003,
    UI_KEYBOARD = 0x8004,
    UI_KEYUPDOWN = 0x8005,
    UI_FUNCTION_KEY = 0x8006,
    UI_ARROW_KEY = 0x8007,
    UI_MOTION = 0x8008,
    // A wheel notch (value +120 away from the user, -120 towards); it
    // goes only to the input-event hub.
    UI_WHEEL = 0x8009,
    // Pen tablet packets wait in the tablet's queue; they go only to the
    // input-event hub.
    UI_TABLET = 0x800A,
    UI_KEYOTHER = 0x801B
};

// Key numbers of the toolkit (device state key, and value of KEYOTHER).
enum UI_KeyNumber
{
    UI_KEY_A = 1,       // A .. Z are 1 .. 26
    UI_KEY_0 = 27,      // 0 .. 9 are 27 .. 36
    UI_KEY_CANCEL = 37,
    UI_KEY_CAPSLOCK = 39,
    UI_KEY_ALT = 40,
    UI_KEY_RALT = 41,
    UI_KEY_CTRL = 42,
    UI_KEY_RCTRL = 43,
    UI_KEY_SHIFT = 44,  // right Shift
    UI_KEY_LSHIFT = 45,
    UI_KEY_ESCAPE = 46,
    UI_KEY_TAB = 47,
    UI_KEY_ENTER = 49,
    UI_KEY_SPACE = 50,
    UI_KEY_BACKSPACE = 52,
    UI_KEY_PERIOD = 54,
    UI_KEY_COMMA = 55,
    UI_KEY_LEFT = 64,
    UI_KEY_DOWN = 65,
    UI_KEY_RIGHT = 66,
    UI_KEY_UP = 67,
    UI_KEY_F1 = 68,     // F1 .. F12 are 68 .. 79
    UI_KEY_SCROLLLOCK = 81,
    UI_KEY_PAUSE = 82,
    UI_KEY_INSERT = 83,
    UI_KEY_HOME = 84,
    UI_KEY_PAGEUP = 85,
    UI_KEY_DELETE = 86,
    UI_KEY_END = 87,
    UI_KEY_PAGEDOWN = 88,
    UI_KEY_NUMLOCK = 89,
    UI_KEY_KP0 = 90,    // keypad 0 .. 9 are 90 .. 99
    UI_KEY_KPPOINT = 100,
    UI_KEY_KPMINUS = 101,
    UI_KEY_KPSLASH = 103,
    UI_KEY_KPSTAR = 104,
    UI_KEY_OTHER = 105,
    UI_KEY_COUNT = 106
};

// Modifier bits and mouse button bits of a device state.
enum
{
    UI_MOD_ALT = 1,
    UI_MOD_SHIFT = 2,
    UI_MOD_CTRL = 4,
    UI_BUTTON_LEFT = 1,
    UI_BUTTON_MIDDLE = 2,
    UI_BUTTON_RIGHT = 4
};

struct UI_DeviceState
{
    UI_DeviceState()
        : window(0), value(0), buttons(0), x(0), y(0), kind(0), modifiers(0),
          key(0)
    {
    }
    explicit UI_DeviceState(uint16_t k)
        : window(0), value(0), buttons(0), x(0), y(0), kind(0), modifiers(0),
          key(k)
    {
    }

    UI_NativeWindow window;
    int value;
    uint16_t buttons;
    int16_t x;
    int16_t y;     // downward from the top of the client area
    uint16_t kind; // event type while the record waits in the input ring
    uint16_t modifiers;
    uint16_t key;
};

class UI_Event
{
public:
    UI_Event();
    UI_Event(int type, UI_Object *target, UI_Object *source,
             const UI_DeviceState *state = nullptr);
    UI_Event(int type, UI_Object *target, UI_EventMethod handler,
             UI_Object *source);
    UI_Event(UI_Value *value, UI_Object *target, UI_Object *source, int data);
    UI_Event(UI_Value *value, UI_Object *target, UI_EventMethod handler,
             UI_Object *source, int data);

    const char *typeName() const;
    static const char *typeName(int type);

    UI_Object *source;
    UI_Object *target;     // null: the record is void
    UI_EventMethod handler;
    UI_Value *value;
    int type;
    UI_DeviceState state;
    int data;
};

// The flag word of feels and the state word of looks; bit 0 means enabled.
class UI_Flags
{
public:
    UI_Flags() : myBits(0x80000401u) {}
    explicit UI_Flags(uint32_t bits) : myBits(bits) {}
    uint32_t bits() const { return myBits; }
    void setBits(uint32_t bits) { myBits = bits; }
    int isSet(uint32_t mask) const { return (myBits & mask) != 0; }
    void set(uint32_t mask, int on)
    {
        myBits = on ? (myBits | mask) : (myBits & ~mask);
    }

private:
    uint32_t myBits;
};
