#include "sys/SYS_Tablet.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

std::mutex theLock;
std::vector<SYS_TabletPen> thePens;
std::deque<SYS_TabletPacket> theQueue;
int theWanted = 0;
int theOpcode = -1;
// More packets than a few seconds of pen motion mean nobody reads them.
const size_t theQueueCapacity = 1024;

const char *const theLabels[SYS_PEN_AXES] = {
    "Abs X", "Abs Y", "Abs Pressure", "Abs Tilt X", "Abs Tilt Y", "Abs Wheel", "Abs Z"};

bool nameHas(const std::string &name, const char *word)
{
    std::string low;
    for (char c : name)
        low += (char)std::tolower((unsigned char)c);
    return low.find(word) != std::string::npos;
}

int32_t clampInt(double v)
{
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return (int32_t)std::lround(v);
}

} // namespace

int SYStabletAxisOfLabel(const char *label)
{
    if (!label)
        return -1;
    for (int i = 0; i < SYS_PEN_AXES; i++)
        if (std::strcmp(label, theLabels[i]) == 0)
            return i;
    return -1;
}

int SYStabletConvert(const void *event, SYS_TabletPen &pen, SYS_TabletPacket *out)
{
    const auto *e = static_cast<const XIDeviceEvent *>(event);
    if (!e || !out)
        return 0;
    if (e->evtype != XI_Motion && e->evtype != XI_ButtonPress &&
        e->evtype != XI_ButtonRelease)
        return 0;
    double value[SYS_PEN_AXES];
    bool have[SYS_PEN_AXES] = {};
    // The event's values list holds one number per set bit of its mask.
    const unsigned char *mask = e->valuators.mask;
    const int bits = mask ? e->valuators.mask_len * 8 : 0;
    int k = 0;
    for (int v = 0; v < bits; v++) {
        if (!(mask[v >> 3] & (1 << (v & 7))))
            continue;
        const double x = e->valuators.values ? e->valuators.values[k] : NAN;
        k++;
        for (int a = 0; a < SYS_PEN_AXES; a++)
            if (pen.valuator[a] == v && std::isfinite(x)) {
                value[a] = x;
                have[a] = true;
            }
    }
    SYS_TabletPacket p = pen.last;
    p.cursor = pen.cursor;
    if (have[SYS_PEN_X])
        p.x = clampInt(value[SYS_PEN_X]);
    if (have[SYS_PEN_Y])
        p.y = clampInt(value[SYS_PEN_Y]);
    if (have[SYS_PEN_Z])
        p.z = clampInt(value[SYS_PEN_Z]);
    if (have[SYS_PEN_PRESSURE]) {
        const double lo = pen.min[SYS_PEN_PRESSURE], hi = pen.max[SYS_PEN_PRESSURE];
        double f = hi > lo ? (value[SYS_PEN_PRESSURE] - lo) / (hi - lo) : 0.0;
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        p.pressure = (uint32_t)std::lround(f * SYS_TABLET_PRESSURE_MAX);
    }
    if (have[SYS_PEN_WHEEL]) {
        const double w = value[SYS_PEN_WHEEL];
        p.tangentPressure = w <= 0 ? 0u : w >= 4294967295.0 ? 0xFFFFFFFFu
                                                            : (uint32_t)std::lround(w);
    }
    if (have[SYS_PEN_TILT_X] || have[SYS_PEN_TILT_Y]) {
        // The tilt as a direction and an angle from upright: azimuth
        // clockwise from the top of the tablet, altitude 900 upright.
        double tx = have[SYS_PEN_TILT_X] ? value[SYS_PEN_TILT_X] : 0.0;
        double ty = have[SYS_PEN_TILT_Y] ? value[SYS_PEN_TILT_Y] : 0.0;
        double m = std::sqrt(tx * tx + ty * ty);
        if (m > 90)
            m = 90;
        double az = std::atan2(tx, -ty) * 1800.0 / M_PI;
        if (az < 0)
            az += 3600;
        p.azimuth = m > 0 ? clampInt(az) % 3600 : 0;
        p.altitude = clampInt(900 - m * 10);
    } else if (pen.valuator[SYS_PEN_TILT_X] < 0 && pen.valuator[SYS_PEN_TILT_Y] < 0) {
        // A pen without tilt stands upright.
        p.azimuth = 0;
        p.altitude = 900;
    }
    p.buttons = 0;
    if (e->evtype != XI_Motion && e->detail >= 1 && e->detail <= 32) {
        const uint32_t change = e->evtype == XI_ButtonPress ? 2u : 1u;
        p.buttons = (change << 16) | (uint32_t)(e->detail - 1);
    }
    pen.last = p;
    *out = p;
    return 1;
}

int SYStabletFindPens(Display *dpy)
{
    std::vector<SYS_TabletPen> pens;
    int event = 0, error = 0, opcode = -1;
    if (dpy && XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)) {
        int major = 2, minor = 0;
        if (XIQueryVersion(dpy, &major, &minor) == Success) {
            int n = 0;
            XIDeviceInfo *info = XIQueryDevice(dpy, XIAllDevices, &n);
            for (int i = 0; info && i < n; i++) {
                if (info[i].use != XISlavePointer)
                    continue;
                SYS_TabletPen pen;
                pen.deviceId = info[i].deviceid;
                pen.name = info[i].name ? info[i].name : "";
                pen.cursor = nameHas(pen.name, "eraser") ? 2u : 1u;
                for (int c = 0; c < info[i].num_classes; c++) {
                    if (info[i].classes[c]->type != XIValuatorClass)
                        continue;
                    auto *vc = reinterpret_cast<XIValuatorClassInfo *>(info[i].classes[c]);
                    char *label = vc->label ? XGetAtomName(dpy, vc->label) : nullptr;
                    const int axis = SYStabletAxisOfLabel(label);
                    if (label)
                        XFree(label);
                    if (axis < 0 || pen.valuator[axis] >= 0)
                        continue;
                    pen.valuator[axis] = vc->number;
                    pen.min[axis] = vc->min;
                    pen.max[axis] = vc->max;
                }
                if (pen.valuator[SYS_PEN_PRESSURE] >= 0)
                    pens.push_back(pen);
            }
            if (info)
                XIFreeDeviceInfo(info);
        } else {
            opcode = -1;
        }
    }
    std::lock_guard<std::mutex> g(theLock);
    theOpcode = opcode;
    thePens = pens;
    return (int)pens.size();
}

void SYStabletSelectWindow(Display *dpy, unsigned long window)
{
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> g(theLock);
        if (theOpcode < 0)
            return;
        for (const SYS_TabletPen &p : thePens)
            ids.push_back(p.deviceId);
    }
    for (int id : ids) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_Motion);
        XISetMask(bits, XI_ButtonPress);
        XISetMask(bits, XI_ButtonRelease);
        XIEventMask m;
        m.deviceid = id;
        m.mask_len = sizeof(bits);
        m.mask = bits;
        XISelectEvents(dpy, window, &m, 1);
    }
}

int SYStabletHandleEvent(Display *dpy, void *cookiePtr)
{
    auto *cookie = static_cast<XGenericEventCookie *>(cookiePtr);
    {
        std::lock_guard<std::mutex> g(theLock);
        if (!cookie || theOpcode < 0 || cookie->extension != theOpcode)
            return 0;
    }
    if (!XGetEventData(dpy, cookie))
        return 0;
    int taken = 0;
    const auto *e = static_cast<const XIDeviceEvent *>(cookie->data);
    {
        std::lock_guard<std::mutex> g(theLock);
        for (SYS_TabletPen &pen : thePens) {
            if (pen.deviceId != e->deviceid)
                continue;
            SYS_TabletPacket p;
            // The pen's last values follow every event; packets wait only
            // while a reader wants them.
            if (SYStabletConvert(e, pen, &p) && theWanted) {
                taken = 1;
                theQueue.push_back(p);
                while (theQueue.size() > theQueueCapacity)
                    theQueue.pop_front();
            }
            break;
        }
    }
    XFreeEventData(dpy, cookie);
    return taken;
}

void SYSgetTabletPens(std::vector<SYS_TabletPen> &out)
{
    std::lock_guard<std::mutex> g(theLock);
    out = thePens;
}

void SYSsetTabletPacketsWanted(int wanted)
{
    std::lock_guard<std::mutex> g(theLock);
    theWanted = wanted ? 1 : 0;
    if (!theWanted)
        theQueue.clear();
}

void SYSqueueTabletPacket(const SYS_TabletPacket &p)
{
    std::lock_guard<std::mutex> g(theLock);
    theQueue.push_back(p);
    while (theQueue.size() > theQueueCapacity)
        theQueue.pop_front();
}

int SYStakeTabletPackets(SYS_TabletPacket *out, int max)
{
    std::lock_guard<std::mutex> g(theLock);
    int n = 0;
    while (n < max && !theQueue.empty()) {
        out[n++] = theQueue.front();
        theQueue.pop_front();
    }
    return n;
}

void SYSresetTablet()
{
    std::lock_guard<std::mutex> g(theLock);
    thePens.clear();
    theQueue.clear();
    theWanted = 0;
    theOpcode = -1;
}
