// What the serial device operators (tracker, glove, puppet device) share:
// the check of the device a node names, and the pacing of their device
// threads.
//
// A device named by synth content is outside data: it is opened only when
// the user listed it in KELVO_SERIAL_DEVICES (paths or patterns such as
// "/dev/ttyUSB*", separated by ':'), and only when it is a character
// device. Terminals, regular files, FIFOs and other device nodes that are
// not listed are refused. Names the user or the program gives (trusted)
// open as they are.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

class OP_Context;
class OP_Node;
class UT_String;

// Whether the device a node names may be opened at the given trust.
// Returns 1 and the path to open in *path (the real path, every link
// resolved, at synth trust; the name itself when trusted), or 0 with a
// one-line reason in *reason. At synth trust a name the user did not list
// as it is written (an entry, or a match of a pattern) gets the same reason
// and nothing is looked at for it; a listed name gets the precise one.
int CHOPcheckDevicePath(const char *name, bool synthTrust, std::string *path,
                        std::string *reason);

// The Port menu's entry whose device is the Port Name parameter.
constexpr int CHOP_OTHER_PORT = 4;

// The device of a Port menu entry (CHOPserialPortMenu): the serial line of
// that number for the four Serial Port entries; null for Other Port (and
// any other index), whose device the Port Name parameter gives.
const char *CHOPserialPortDevice(int menuIndex);

// The device a serial operator names: the Port menu entry's serial line,
// or for Other Port the Port Name parameter (nameParm) expanded at time t
// into text, which keeps its storage from cook to cook. *synthTrust gets
// the trust to check that name at (CHOPdeviceSynthTrust; the Port Name
// text counts only when it is the name).
const char *CHOPserialPortName(OP_Node &node, int menuIndex, int nameParm,
                               float t, const OP_Context &ctx, UT_String &text,
                               bool *synthTrust);

// The device a node names, checked again only when the name or the trust
// changes (a warm cook makes no text).
struct CHOP_DeviceChoice {
    std::string given;   // the name last checked
    bool synth = false;  // it was checked at synth trust
    std::string device;  // what may be opened, empty when refused
    std::string refusal; // why it was refused, empty when it was not

    // Checks name at the trust when either differs from the last check.
    // Returns 1 when it checked.
    int update(const char *name, bool synthTrust);
};

// The trust a device operator's cook runs at: synth when the request's
// data access is a synth's (the node's own, or that of the commands
// running the cook) or the name text came from a synth.
bool CHOPdeviceSynthTrust(bool nameTextUntrusted, const OP_Context &ctx);

// Paces a device thread's requests to the operator's record rate (its
// Sample Rate, records a second), so that a device that answers at once is
// not asked thousands of times a second.
class CHOP_RecordPacer {
public:
    // Seconds between requests at rate records a second: a rate that is not
    // a positive finite number counts as 60, and the rate is held to 1 ..
    // 1000.
    static double intervalFor(double rate);

    // Waits until the next request is due (returning early once stop is
    // set) and counts the request as made now. A thread that fell behind
    // by more than one interval starts afresh instead of catching up.
    void waitTurn(double rate, const std::atomic<int> &stop);

    // The next request may go at once.
    void reset() { myStarted = false; }

private:
    std::chrono::steady_clock::time_point myNext;
    bool myStarted = false;
};
