/*
 * Routes MIDI calls by integer handle and keeps the list of opened files behind those handles. A
 * file is loaded, appended to that list and given a handle made from its position; later calls
 * turn the handle back into a position. Handles outside the device ranges fall through to the file
 * forms, where an unknown one yields 0 or does nothing. Device operations are virtual, with empty
 * bodies here. The monitor, the sysex pattern and the last described time are state kept per
 * manager, while the current manager itself is one global pointer.
 */
#include "input/UT_MidiManager.h"

#include "input/UT_MidiFile.h"
#include "util/UT_Diagnostic.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace {

// Owned by this pointer and null until the first UTgetMidiManager or UTsetMidiManager call.
UT_MidiManager *theManager = nullptr;

bool
inRange(int handle, int first, int last)
{
    return handle >= first && handle <= last;
}

// The array holds plain void pointers, so each must be cast back to UT_MidiFile for its destructor
// to run.
void
deleteFiles(UT_PtrArray &files)
{
    for (unsigned i = 0; i < files.count(); ++i)
        delete static_cast<UT_MidiFile *>(files[i]);
    files.clear();
}

} // namespace

UT_MidiManager::UT_MidiManager()
    : myLastDescribedTime(0), mySysexPattern(nullptr), mySysexCount(-1),
      myMonitor(nullptr), myMonitorData(nullptr)
{
}

UT_MidiManager::~UT_MidiManager()
{
    deleteFiles(myFiles);
    deleteFiles(myFiles2);
}

// The 0 from openDevice means failure just as it does for openFile, because 0 lies outside every
// handle range.
int UT_MidiManager::getDeviceCount(int) { return 0; }
const char *UT_MidiManager::getDeviceName(int, int) { return nullptr; }
int UT_MidiManager::openDevice(int, int) { return 0; }
uint64_t UT_MidiManager::getDeviceTime(int) { return 0; }
void UT_MidiManager::addTimer(void *, int, TimerFn) {}
void UT_MidiManager::removeTimer(void *, TimerFn) {}
uint64_t UT_MidiManager::getDeviceQuery(int) { return 0; }
int UT_MidiManager::hasDeviceEvents(int, uint64_t, const UT_IntArray *) { return 0; }
void UT_MidiManager::getDeviceEvents(int, uint64_t, UT_MidiEventList &, const UT_IntArray *) {}
int UT_MidiManager::sendDevice(int, const UT_MidiEventList &, int) { return 0; }
void UT_MidiManager::resetDevice(int) {}
void UT_MidiManager::closeDevice(int) {}

int
UT_MidiManager::openFile(const char *path, int mode, float startSeconds,
                         float endSeconds)
{
    if (mode == 0)
        return 0;
    // Until openLoadedFile takes it, the unique_ptr owns the file, so a failed load deletes it on
    // return.
    std::unique_ptr<UT_MidiFile> file(new (std::nothrow) UT_MidiFile(this));
    if (!file || !file->load(path, mode, startSeconds, endSeconds))
        return 0;
    return openLoadedFile(std::move(file));
}

int
UT_MidiManager::openLoadedFile(std::unique_ptr<UT_MidiFile> file)
{
    // A handle past the file range could never be routed back here.
    int handle = UT_MIDI_FILE_FIRST + int(myFiles.count());
    // The last usable handle is 16382, which is index 4094, so at most 4095 files can be open in
    // this list.
    if (!file || handle > UT_MIDI_FILE_EVENTS_LAST)
        return 0;
    if (myFiles.append(file.get()) < 0)
        return 0;
    // Ownership passes to the list only once the append has succeeded; releasing earlier would
    // leak the file when the append fails.
    file.release();
    return handle;
}

// Turns a handle into its list entry: 12290 gives index 2. Returns null for a handle outside the
// range up to last, or for an index with no open file, so callers must test the result.
UT_MidiFile *
UT_MidiManager::fileOfHandle(int handle, int last)
{
    if (!inRange(handle, UT_MIDI_FILE_FIRST, last))
        return nullptr;
    unsigned i = unsigned(handle - UT_MIDI_FILE_FIRST);
    if (i >= myFiles.count())
        return nullptr;
    return static_cast<UT_MidiFile *>(myFiles[i]);
}

UT_MidiFile *
UT_MidiManager::getFile(int handle)
{
    return fileOfHandle(handle, UT_MIDI_FILE_EVENTS_LAST);
}

// Covers one handle more at the end of each range than the event calls do. Handles in neither
// range are ignored.
void
UT_MidiManager::close(int handle)
{
    if (inRange(handle, UT_MIDI_DEVICE_FIRST, UT_MIDI_DEVICE_LAST))
        closeDevice(handle);
    else if (inRange(handle, UT_MIDI_FILE_FIRST, UT_MIDI_FILE_LAST))
        closeFile(handle);
}

void
UT_MidiManager::closeFile(int handle)
{
    // The list stays null for handles below the file range, which the test further down turns into
    // a plain return.
    UT_PtrArray *list = nullptr;
    unsigned i = 0;
    if (handle >= UT_MIDI_FILE_FIRST && handle < UT_MIDI_FILE2_FIRST) {
        list = &myFiles;
        i = unsigned(handle - UT_MIDI_FILE_FIRST);
    } else if (handle >= UT_MIDI_FILE2_FIRST) {
        list = &myFiles2;
        i = unsigned(handle - UT_MIDI_FILE2_FIRST);
    }
    if (!list || i >= list->count())
        return;
    delete static_cast<UT_MidiFile *>((*list)[i]);
    list->removeIndex(i);
}

int
UT_MidiManager::hasEvents(int handle, uint64_t time, const UT_IntArray *channels)
{
    // A handle outside the device range needs no further check here, since the file form looks it
    // up and answers 0 when it finds no file.
    if (inRange(handle, UT_MIDI_DEVICE_FIRST, UT_MIDI_DEVICE_EVENTS_LAST))
        return hasDeviceEvents(handle, time, channels);
    return hasFileEvents(handle, time, channels);
}

void
UT_MidiManager::getEvents(int handle, uint64_t time, UT_MidiEventList &events,
                          const UT_IntArray *channels)
{
    if (inRange(handle, UT_MIDI_DEVICE_FIRST, UT_MIDI_DEVICE_EVENTS_LAST))
        getDeviceEvents(handle, time, events, channels);
    else
        getFileEvents(handle, time, events, channels);
}

int
UT_MidiManager::send(int handle, const UT_MidiEventList &events, int option)
{
    if (!inRange(handle, UT_MIDI_SEND_FIRST, UT_MIDI_SEND_LAST))
        return 0;
    // The monitor takes a pointer it may write through, while the list is const. Each event is
    // therefore copied, and what the monitor does to the copy does not reach sendDevice.
    if (myMonitor)
        for (unsigned i = 0; i < events.count(); ++i) {
            UT_MidiEvent sent = events[i];
            callMonitor(&sent, UT_MIDI_DIRECTION_OUT);
        }
    return sendDevice(handle, events, option);
}

void
UT_MidiManager::reset(int handle)
{
    if (inRange(handle, UT_MIDI_DEVICE_FIRST, UT_MIDI_DEVICE_EVENTS_LAST))
        resetDevice(handle);
    else
        resetFile(handle);
}

int
UT_MidiManager::hasFileEvents(int handle, uint64_t time,
                              const UT_IntArray *channels)
{
    UT_MidiFile *file = fileOfHandle(handle, UT_MIDI_FILE_EVENTS_LAST);
    return file ? file->hasEvents(time, channels) : 0;
}

void
UT_MidiManager::getFileEvents(int handle, uint64_t time,
                              UT_MidiEventList &events,
                              const UT_IntArray *channels)
{
    UT_MidiFile *file = fileOfHandle(handle, UT_MIDI_FILE_EVENTS_LAST);
    if (file)
        file->getEvents(time, events, channels);
}

void
UT_MidiManager::resetFile(int handle)
{
    UT_MidiFile *file = fileOfHandle(handle, UT_MIDI_FILE_EVENTS_LAST);
    if (file)
        file->reset();
}

uint64_t
UT_MidiManager::getFileEndTime(int handle)
{
    UT_MidiFile *file = fileOfHandle(handle, UT_MIDI_FILE_EVENTS_LAST);
    return file ? file->getEndTime() : 0;
}

void
UT_MidiManager::setMonitor(MonitorFn fn, void *data)
{
    myMonitor = fn;
    myMonitorData = data;
}

// Does the null test itself, so callers may call it whether or not a monitor is installed.
void
UT_MidiManager::callMonitor(UT_MidiEvent *event, int direction)
{
    if (myMonitor)
        myMonitor(myMonitorData, event, direction);
}

// Builds the text in a stream, then copies it into the manager's fixed buffer. The number shown is
// the time since the event described before, in microseconds: an event at 5000000 ns after one at
// 3000000 ns shows 2000.
const char *
UT_MidiManager::describeEvent(const UT_MidiEvent &event)
{
    uint64_t gap = 0;
    // Times are unsigned, so subtracting a later time would wrap to a huge gap. An event earlier
    // than the last one shows 0 instead, and becomes the new reference.
    if (event.time > myLastDescribedTime)
        gap = event.time - myLastDescribedTime;
    myLastDescribedTime = event.time;

    std::ostringstream os;
    os << "\rMIDI Event: " << gap / 1000;
    switch (event.status) {
    case 0xF0: {
        os << " : System Exclusive :";
        int n = event.length;
        if (n > UT_MidiEvent::MAX_DATA)
            n = UT_MidiEvent::MAX_DATA;
        char hex[8];
        for (int i = 0; i < n; ++i) {
            std::snprintf(hex, sizeof(hex), " %02x", unsigned(event.data[i]));
            os << hex;
        }
        break;
    }
    case 0xF8: os << " : Timing Clock \n\r"; break;
    case 0xFA: os << " : Start"; break;
    case 0xFB: os << " : Continue"; break;
    case 0xFC: os << " : Stop"; break;
    case 0xFE: os << " : Active Sensing"; break;
    default: {
        const char *kind;
        switch (event.status & 0xF0) {
        case 0x80: kind = " : Note Off"; break;
        case 0x90: kind = " : Note On"; break;
        case 0xA0: kind = " : Polyphonic Key Pressure"; break;
        case 0xB0: kind = " : Control Change"; break;
        case 0xC0: kind = " : Program Change"; break;
        case 0xD0: kind = " : Channel Pressure"; break;
        case 0xE0: kind = " : Pitch Bend Change"; break;
        default: kind = " : Other"; break;
        }
        os << kind << " : channel " << ((event.status & 15) + 1) << " : "
           << int(event.data1) << " : " << int(event.data2);
        break;
    }
    }
    std::string text = os.str();
    size_t n = text.size();
    // Keeps one byte for the terminator, so text is cut at 127 characters. With a gap of 2000 a
    // sysex line spends 38 on its heading, leaving room for 29 bytes at three characters each.
    if (n > sizeof(myDescription) - 1)
        n = sizeof(myDescription) - 1;
    std::memcpy(myDescription, text.data(), n);
    myDescription[n] = '\0';
    return myDescription;
}

void
UT_MidiManager::setSysexPattern(const int *pattern, int count)
{
    mySysexPattern = pattern;
    mySysexCount = count;
}

// Compares byte by byte until the pattern ends, a byte differs or the bytes run out; running out
// also returns 1. With the pattern F0, UT_SYSEX_ANY, UT_SYSEX_VALUE127, UT_SYSEX_END, the bytes F0
// 41 40 match and capture 64 / 127, about 0.504. When a pattern has several capture elements the
// last one reached wins, and a later mismatch returns 0 but leaves the captured value in place.
int
UT_MidiManager::matchSysex(const unsigned char *bytes, int length, float *value)
{
    if (value)
        *value = 0.0f;
    if (!bytes || !mySysexPattern)
        return 0;
    for (int i = 0; i < length; ++i) {
        // A pattern of known size ends after its last element.
        if (mySysexCount >= 0 && i >= mySysexCount)
            return 1;
        int b = bytes[i];
        int e = mySysexPattern[i];
        switch (e) {
        case UT_SYSEX_END:
            return 1;
        case UT_SYSEX_ANY:
            break;
        case UT_SYSEX_VALUE127:
            if (value)
                *value = float(b) * 0.007874016f;
            break;
        case UT_SYSEX_VALUE:
            if (value)
                *value = float(b);
            break;
        default:
            if (b != e)
                return 0;
            break;
        }
    }
    return 1;
}

// Creates the manager without throwing, so the result is null when memory runs out.
UT_MidiManager *
UTgetMidiManager()
{
    if (!theManager)
        theManager = new (std::nothrow) UT_MidiManager;
    return theManager;
}

// Takes ownership: m must come from new, as a later call deletes it. Passing null removes the
// current manager, and the next UTgetMidiManager makes a base one.
void
UTsetMidiManager(UT_MidiManager *m)
{
    if (theManager && theManager != m)
        delete theManager;
    theManager = m;
}

void
UTprintSysexPattern(const int *pattern)
{
    if (!pattern)
        return;
    // Printing stops after 128 elements if no UT_SYSEX_END is met, so a shorter array must contain
    // one. F0, UT_SYSEX_ANY, UT_SYSEX_VALUE127, UT_SYSEX_END prints as "f0 * v .".
    for (int i = 0; i < 128; ++i) {
        int e = pattern[i];
        switch (e) {
        case UT_SYSEX_END:
            UTprintError(".\n\r");
            return;
        case UT_SYSEX_ANY: UTprintError("* "); break;
        case UT_SYSEX_VALUE127: UTprintError("v "); break;
        case UT_SYSEX_VALUE: UTprintError("V "); break;
        default: UTprintError("%x ", unsigned(e)); break;
        }
    }
    UTprintError("\n\r");
}

int
UTdecodeMidiMessage(const unsigned char *message, int fields[5])
{
    // Clearing first leaves -1 in whatever the message kind does not set. The bytes 93 3C 64 (hex)
    // give channel 3, note 60, -1, -1 and value 100. The channel is filled in even when the result
    // is 0.
    for (int i = 0; i < 5; ++i)
        fields[i] = -1;
    unsigned status = message[0];
    fields[0] = int(status & 15);
    switch (status & 0xF0) {
    case 0x80:
        fields[1] = message[1];
        // Note Off reports value 0 whatever release velocity the message carries.
        fields[4] = 0;
        return 1;
    case 0x90:
        fields[1] = message[1];
        fields[4] = message[2];
        return 1;
    case 0xB0:
        fields[2] = message[1];
        fields[4] = message[2];
        return 1;
    case 0xC0:
        fields[3] = message[1];
        fields[4] = message[2];
        return 1;
    default:
        return 0;
    }
}
