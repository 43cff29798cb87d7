// The MIDI manager: the one place through which MIDI sources and sinks are
// reached. Everything is addressed by an integer handle, routed by its range
// either to a device (virtual operations a platform driver overrides; this
// base reports no devices) or to a standard MIDI file the manager opened.
#pragma once

#include "input/UT_MidiEvent.h"
#include "util/UT_PtrArray.h"

#include <cstdint>
#include <memory>

class UT_IntArray;
class UT_MidiFile;

// Handle ranges.
enum {
    UT_MIDI_DEVICE_FIRST = 128,
    UT_MIDI_DEVICE_LAST = 4223,      // close
    UT_MIDI_DEVICE_EVENTS_LAST = 4222, // hasEvents, getEvents, reset
    UT_MIDI_SEND_FIRST = 256,
    UT_MIDI_SEND_LAST = 4350,
    UT_MIDI_FILE_FIRST = 12288,
    UT_MIDI_FILE_LAST = 16383,       // close
    UT_MIDI_FILE_EVENTS_LAST = 16382, // hasEvents, getEvents, reset
    UT_MIDI_FILE2_FIRST = 16384
};

// Directions the monitor is told.
enum {
    UT_MIDI_DIRECTION_IN = 0,  // delivered from a source
    UT_MIDI_DIRECTION_OUT = 1  // sent to an output
};

// Sysex pattern elements other than byte values 0-255.
enum {
    UT_SYSEX_END = -4,       // the match ends here, successfully
    UT_SYSEX_ANY = -3,       // any byte
    UT_SYSEX_VALUE127 = -2,  // any byte; captured as byte / 127
    UT_SYSEX_VALUE = -1      // any byte; captured as the byte
};

class UT_MidiManager {
public:
    typedef void (*MonitorFn)(void *data, UT_MidiEvent *event, int direction);
    typedef void (*TimerFn)(void *data);

    UT_MidiManager();
    // Deletes every open file.
    virtual ~UT_MidiManager();
    UT_MidiManager(const UT_MidiManager &) = delete;
    UT_MidiManager &operator=(const UT_MidiManager &) = delete;

    // Device operations (kind: 0 output, 1 input). The base has no devices.
    virtual int getDeviceCount(int kind);
    virtual const char *getDeviceName(int index, int kind);
    virtual int openDevice(int index, int kind);
    // mode 0 opens nothing; the window is in seconds. Returns the handle
    // (12288 + file index) or 0 on any failure.
    virtual int openFile(const char *path, int mode, float startSeconds,
                         float endSeconds);
    // Takes over a file its caller already loaded (from bytes read where
    // the caller may read) as the next open file: its handle, or 0 when no
    // handle is left (the file is then deleted).
    int openLoadedFile(std::unique_ptr<UT_MidiFile> file);
    virtual uint64_t getDeviceTime(int handle);
    virtual void addTimer(void *data, int milliseconds, TimerFn fn);
    virtual void removeTimer(void *data, TimerFn fn);
    virtual uint64_t getDeviceQuery(int handle);
    virtual int hasDeviceEvents(int handle, uint64_t time,
                                const UT_IntArray *channels);
    virtual void getDeviceEvents(int handle, uint64_t time,
                                 UT_MidiEventList &events,
                                 const UT_IntArray *channels);
    virtual int sendDevice(int handle, const UT_MidiEventList &events,
                           int option);
    virtual void resetDevice(int handle);
    virtual void closeDevice(int handle);

    // Routing by handle range. A channel filter is a list of channels 0-15,
    // or null for all channels.
    void close(int handle);
    void closeFile(int handle);
    int hasEvents(int handle, uint64_t time, const UT_IntArray *channels);
    void getEvents(int handle, uint64_t time, UT_MidiEventList &events,
                   const UT_IntArray *channels);
    int send(int handle, const UT_MidiEventList &events, int option);
    void reset(int handle);

    // File-only forms.
    int hasFileEvents(int handle, uint64_t time, const UT_IntArray *channels);
    void getFileEvents(int handle, uint64_t time, UT_MidiEventList &events,
                       const UT_IntArray *channels);
    void resetFile(int handle);
    uint64_t getFileEndTime(int handle);
    // The open file of a handle, or null.
    UT_MidiFile *getFile(int handle);
    int getFileCount() const { return int(myFiles.count()); }

    // The monitor is called for every event delivered from a file
    // (direction 0) and for every event sent to an output (direction 1); a
    // null fn turns monitoring off.
    void setMonitor(MonitorFn fn, void *data);
    void callMonitor(UT_MidiEvent *event, int direction);

    // Text describing the event for monitor windows, in this manager's
    // buffer: overwritten by its next call.
    const char *describeEvent(const UT_MidiEvent &event);

    // The system-exclusive pattern belongs to the caller and must stay
    // alive while installed. It ends with UT_SYSEX_END; when count >= 0 the
    // pattern is also taken to end after count elements.
    void setSysexPattern(const int *pattern, int count = -1);
    const int *getSysexPattern() const { return mySysexPattern; }
    // Matches bytes against the installed pattern; *value receives the
    // captured value (0 when nothing is captured). Returns 1 or 0.
    int matchSysex(const unsigned char *bytes, int length, float *value);

private:
    char myDescription[128] = {};
    UT_MidiFile *fileOfHandle(int handle, int last);

    uint64_t myLastDescribedTime;
    UT_PtrArray myFiles;
    UT_PtrArray myFiles2;
    const int *mySysexPattern;
    int mySysexCount;
    MonitorFn myMonitor;
    void *myMonitorData;
};

// The current manager; a base manager is made and installed when none is.
UT_MidiManager *UTgetMidiManager();
// Installs m, deleting the manager installed before unless it is m.
void UTsetMidiManager(UT_MidiManager *m);

// Writes a sysex pattern to standard error in its word form.
void UTprintSysexPattern(const int *pattern);

// Splits a channel message into channel, note, controller, program and
// value (each -1 when it does not apply). Returns 1 for Note Off, Note On,
// Control Change and Program Change, 0 otherwise. message must hold three
// bytes.
int UTdecodeMidiMessage(const unsigned char *message, int fields[5]);
