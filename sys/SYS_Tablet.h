// Pen tablets through the X Input extension 2: the pens are the slave
// pointer devices whose valuators carry a pressure label; their motion and
// button events on the program's top-level windows become packets, which
// wait in a process-wide queue until the main loop takes them.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct _XDisplay;

// One pen packet (see UT_TabletPacket, its alias in the input layer).
struct SYS_TabletPacket
{
    uint32_t cursor;
    uint32_t buttons;
    int32_t x;
    int32_t y;
    int32_t z;
    uint32_t pressure;
    uint32_t tangentPressure;
    int32_t azimuth;
    int32_t altitude;
    int32_t twist;
};
static_assert(sizeof(SYS_TabletPacket) == 40, "a tablet packet is ten words");

// The valuators a pen may report, by their labels.
enum SYS_PenAxis {
    SYS_PEN_X = 0,     // "Abs X"
    SYS_PEN_Y,         // "Abs Y"
    SYS_PEN_PRESSURE,  // "Abs Pressure"
    SYS_PEN_TILT_X,    // "Abs Tilt X" (degrees)
    SYS_PEN_TILT_Y,    // "Abs Tilt Y" (degrees, positive towards the user)
    SYS_PEN_WHEEL,     // "Abs Wheel": the finger wheel (tangential pressure)
    SYS_PEN_Z,         // "Abs Z": the thumb wheel
    SYS_PEN_AXES
};

// The packet's pressure runs 0 .. SYS_TABLET_PRESSURE_MAX over the pen's
// pressure range.
enum { SYS_TABLET_PRESSURE_MAX = 1024 };

struct SYS_TabletPen
{
    int deviceId = 0;
    std::string name;
    // Cursor number of its packets: 1 a stylus, 2 an eraser.
    uint32_t cursor = 1;
    // Valuator number of each axis, -1 when the pen has none.
    int valuator[SYS_PEN_AXES] = {-1, -1, -1, -1, -1, -1, -1};
    double min[SYS_PEN_AXES] = {};
    double max[SYS_PEN_AXES] = {};
    // The last packet, so that valuators an event leaves out keep their
    // values.
    SYS_TabletPacket last = {};
};

// The axis of a pen label, or -1.
int SYStabletAxisOfLabel(const char *label);

// Turns an XI_Motion, XI_ButtonPress or XI_ButtonRelease event of the pen
// (an XIDeviceEvent, passed untyped so that this header needs no X
// headers) into a packet; valuators the event leaves out or gives as
// non-finite numbers keep the pen's last values. 1 when a packet was made.
int SYStabletConvert(const void *xiDeviceEvent, SYS_TabletPen &pen,
                     SYS_TabletPacket *out);

// Looks the pens of the connection up (X Input 2.0 or later); answers
// their number and keeps them for the event reader.
int SYStabletFindPens(_XDisplay *dpy);
// Selects the pens' motion and button events on a top-level window.
void SYStabletSelectWindow(_XDisplay *dpy, unsigned long window);
// A generic event of the connection: 1 when it was a pen event whose
// packet was queued (packets are wanted).
int SYStabletHandleEvent(_XDisplay *dpy, void *xGenericEventCookie);

// The pens found (copies).
void SYSgetTabletPens(std::vector<SYS_TabletPen> &out);
// Packets are queued only while wanted (a tablet reader is open).
void SYSsetTabletPacketsWanted(int wanted);
// Queues a packet (any thread); the oldest are dropped past the queue's
// capacity.
void SYSqueueTabletPacket(const SYS_TabletPacket &p);
// Takes up to max packets, oldest first; their number.
int SYStakeTabletPackets(SYS_TabletPacket *out, int max);
// Forgets the pens and the queue.
void SYSresetTablet();
