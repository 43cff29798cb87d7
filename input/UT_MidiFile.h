// A standard MIDI file ("MThd"/"MTrk" chunks) read into one list of events
// ordered by time, every time converted from ticks to nanoseconds through
// the file's division and its tempo map. Files are made and routed to by
// the MIDI manager.
//
// Timing follows the file format's tempo map: before its first tempo event a
// file plays division ticks a second (one quarter note a second); in a
// format 1 file the tempo events of the first track apply to every track; in
// format 0 and 2 a track starts at the tempo the track before it left and
// follows its own tempo events. Negative divisions give frame-based (SMPTE)
// timing.
//
// A file cut short keeps the events read before the cut and is marked as
// damaged (see isDamaged and getError): a track that ends inside an event
// (its chunk is shorter than its events, or the file ends inside it), a
// track chunk that runs past the end of the file, a file that ends inside a
// chunk header. Such a file is refused only when not one complete event
// was read before the cut. Other damage refuses the file with a message: a
// tempo of 0, over-long variable-length numbers, data bytes without a
// running status. Chunks that are not tracks are skipped; one that runs
// past the end of the file ends the reading as a cut does.
//
// Damage is told, not passed over: a cut file read quietly would play as if
// its first part were the whole song, with nothing to tell the user why it
// stops, and a file with no complete event would open as an empty song. A
// tempo of 0 would divide the timing by zero, and after an over-long number
// or data without a status the reader cannot tell where the next event
// starts, so what it read on would be noise.
#pragma once

#include "input/UT_MidiEvent.h"
#include "util/UT_PtrArray.h"

#include <cstddef>
#include <cstdint>
#include <string>

class UT_IntArray;
class UT_MidiManager;

// One message read from the file; owned by its file.
class UT_MidiFileEvent {
public:
    UT_MidiFileEvent();
    ~UT_MidiFileEvent();
    UT_MidiFileEvent(const UT_MidiFileEvent &) = delete;
    UT_MidiFileEvent &operator=(const UT_MidiFileEvent &) = delete;

    // Channel 0-15 of a channel message, -1 for system and meta events.
    int getChannel() const { return status < 0xF0 ? (status & 15) : -1; }
    bool isMeta() const { return status == 0xFF; }
    bool isEndOfTrack() const { return status == 0xFF && data1 == 0x2F; }
    bool isSetTempo() const { return status == 0xFF && data1 == 0x51; }
    uint64_t getTime() const { return time; }

    unsigned char status;
    unsigned char data1;   // the meta type for meta events
    unsigned char data2;
    uint32_t tempo;        // microseconds per quarter note (Set Tempo)
    int dataCapacity;
    int dataLength;        // system exclusive: message length + 1
    unsigned char *data;   // malloc'd; system exclusive only, from 0xF0
    int pendingSync;       // 1 when read
    float syncValue;       // 0 when read
    uint64_t time;         // nanoseconds from the start of the file
};

class UT_MidiFile {
public:
    // Limits on what a file may make us allocate.
    enum {
        MAX_FILE_SIZE = 64 * 1024 * 1024,
        MAX_EVENTS = 1024 * 1024
    };

    explicit UT_MidiFile(UT_MidiManager *owner);
    ~UT_MidiFile();
    UT_MidiFile(const UT_MidiFile &) = delete;
    UT_MidiFile &operator=(const UT_MidiFile &) = delete;

    // Reads the file at path, keeping the events whose time lies in
    // [startSeconds, endSeconds] and every Set Tempo. mode 0 reads nothing.
    // Returns 1 when the file was read and has at least one track, else 0
    // (see getError). A damaged file is also reported to the error manager:
    // as an error when refused, as a warning when its events up to the
    // damage are kept.
    int load(const char *path, int mode, float startSeconds,
             float endSeconds);
    int load(const char *path, float startSeconds, float endSeconds);
    // The same over bytes in memory; nothing is reported to the error
    // manager.
    int loadFromMemory(const unsigned char *bytes, size_t size,
                       float startSeconds, float endSeconds);

    // Why the last load failed, or the damage a successful load read
    // around (empty after a clean load).
    const char *getError() const { return myError.c_str(); }
    // 1 when the last load found the file damaged, whether it was refused
    // or kept up to the damage.
    int isDamaged() const { return myDamaged ? 1 : 0; }

    // Whether an event not later than time waits at the next index: meta
    // events are skipped, system events always count, channel events count
    // when their channel is in the filter (all channels for a null filter).
    int hasEvents(uint64_t time, const UT_IntArray *channels);
    // Appends every event of the file, from the first, skipping meta events
    // and filtering channel events as hasEvents does; time is not used.
    // Afterwards the next index is the number of events.
    void getEvents(uint64_t time, UT_MidiEventList &events,
                   const UT_IntArray *channels);
    void reset();
    // The time of the last event, 0 when there is none.
    uint64_t getEndTime() const;

    unsigned getFormat() const { return myFormat; }
    // Ticks per quarter note (0 in the file reads as 120); for frame-based
    // timing the raw negative header value.
    int getDivision() const { return myDivision; }
    int getTicksPerSecond() const { return myTicksPerSecond; }
    int getNextIndex() const { return myNextIndex; }
    int getEventCount() const { return int(myEvents.count()); }
    const UT_MidiFileEvent *getEvent(int i) const;

    // Nanoseconds of a tick count at the current tempo.
    uint64_t ticksToNanoseconds(uint64_t ticks) const;

private:
    class Reader;
    friend class Reader;

    void clearEvents();
    int fail(const char *message);

    unsigned short myFormat;
    int myTicksPerSecond;
    int myDivision;
    uint64_t myCurrentTime;
    int myNextIndex;
    unsigned char myRunningStatus;
    double myTickRemainder;
    UT_MidiManager *myOwner;
    UT_PtrArray myEvents;
    UT_PtrArray myTracks;
    uint32_t myTempo;
    std::string myError;
    bool myDamaged;
};

// A format 0 standard MIDI file of the messages, in list order (their
// times in nanoseconds must not decrease): one track that begins with a
// Set Tempo of tempo microseconds per quarter note, each message at its
// time rounded to the nearest tick of division ticks per quarter note, and
// an End of Track. System-exclusive messages are written from their data
// (the 0xF0 and the bytes after it, ending in 0xF7 when they do); real-time
// messages (0xF8 to 0xFE) are single bytes. Running status is not used.
std::string UTformatMidiFile(const UT_MidiEventList &events, int division,
                             uint32_t tempo);
