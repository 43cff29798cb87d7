#include "input/UT_MidiFile.h"

#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_FileUtil.h"
#include "util/UT_IntArray.h"
#include "input/UT_MidiManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace {

const uint64_t NS_MAX = ~uint64_t(0);
const char *const theCutEvent = "a track ends inside an event";
// Tempo of a file before its first Set Tempo event: one quarter note a
// second, so that a file without tempo events plays division ticks a
// second (60 beats a minute, not the 120 of the file format's default).
const uint32_t DEFAULT_TEMPO = 1000000;

uint64_t
addSaturated(uint64_t a, uint64_t b)
{
    return a > NS_MAX - b ? NS_MAX : a + b;
}

uint64_t
secondsToNs(float seconds)
{
    double v = double(seconds) * 1e9;
    if (!(v > 0.0)) // also NaN
        return 0;
    if (v >= 18446744073709551615.0)
        return NS_MAX;
    return uint64_t(v);
}

bool
sameIdNoCase(const unsigned char *p, const char *id)
{
    for (int i = 0; i < 4; ++i) {
        int a = p[i], b = (unsigned char)id[i];
        if (a >= 'a' && a <= 'z')
            a -= 'a' - 'A';
        if (b >= 'a' && b <= 'z')
            b -= 'a' - 'A';
        if (a != b)
            return false;
    }
    return true;
}

// Ticks per second of a metric division at a tempo, in integers: a very
// short tempo gives more ticks than an int holds, so the value saturates.
int
ticksPerSecond(int division, uint32_t tempo)
{
    if (division <= 0 || tempo == 0)
        return 0;
    uint64_t v = uint64_t(division) * 1000000u / tempo;
    return v > uint64_t(INT32_MAX) ? INT32_MAX : int(v);
}

// The timing of a file: either metric (ticks per quarter note, scaled by
// the tempo) or frame-based (a fixed number of ticks per second).
struct Timing {
    int division;     // ticks per quarter note; 0 when frame-based
    uint64_t smpteNum; // frame-based: a tick is smpteNum / smpteDen ns
    uint64_t smpteDen;

    uint64_t ns(uint64_t ticks, uint32_t tempo) const
    {
        unsigned __int128 v;
        if (division > 0)
            v = (unsigned __int128)ticks * tempo * 1000u / unsigned(division);
        else
            v = (unsigned __int128)ticks * smpteNum / smpteDen;
        return v > NS_MAX ? NS_MAX : uint64_t(v);
    }
};

// A point of the tempo map: from this tick on, tempo applies. Times come
// from the exact map, not from a whole number of ticks per second: that
// drifts by up to 0.1% and puts tempo changes of format-1 tracks late.
struct TempoPoint {
    uint64_t tick;
    uint32_t tempo;
};

// The position of the running time within a tempo map.
struct TempoCursor {
    uint64_t segTick = 0;
    uint64_t segNs = 0;
    uint32_t tempo = DEFAULT_TEMPO;

    uint64_t timeAt(const Timing &t, uint64_t tick) const
    {
        return addSaturated(segNs, t.ns(tick - segTick, tempo));
    }
    void change(const Timing &t, uint64_t tick, uint32_t newTempo)
    {
        segNs = timeAt(t, tick);
        segTick = tick;
        tempo = newTempo;
    }
};

} // namespace

UT_MidiFileEvent::UT_MidiFileEvent()
    : status(0), data1(0), data2(0), tempo(0), dataCapacity(0), dataLength(0),
      data(nullptr), pendingSync(1), syncValue(0.0f), time(0)
{
}

UT_MidiFileEvent::~UT_MidiFileEvent()
{
    std::free(data);
}

// Reads the chunks of one file held in memory. Every read is checked
// against the end of its chunk. A file cut short (a track that ends inside
// an event, a chunk that runs past the end of the file) keeps the events
// read before the cut and leaves a warning; other damage leaves a message
// in the file and refuses it.
class UT_MidiFile::Reader {
public:
    Reader(UT_MidiFile &file, const unsigned char *bytes, size_t size,
           uint64_t startNs, uint64_t endNs)
        : myFile(file), myBytes(bytes), mySize(size), myPos(0),
          myStartNs(startNs), myEndNs(endNs), myKept(0)
    {
    }

    // 1 read (see getWarning), 0 nothing to read (a track count of 0),
    // -1 damaged.
    int run();
    // What cut the file short, or null when it was read whole.
    const char *getWarning() const { return myWarning; }

private:
    int header();
    // 1 read, 0 cut short (the reading goes on after the track's chunk),
    // -1 damaged.
    int track(UT_PtrArray &list, int trackIndex, size_t end);
    // Variable-length number of at most four bytes, within end: 1 read,
    // 0 cut short, -1 damaged.
    int readVarLen(size_t end, uint32_t &value);
    int damaged(const char *message)
    {
        myFile.myError = message;
        return -1;
    }
    // The track ends at end with what was read; the first cut is the one
    // reported.
    int cut(size_t end, const char *message)
    {
        myPos = end;
        if (!myWarning)
            myWarning = message;
        return 0;
    }

    UT_MidiFile &myFile;
    const unsigned char *myBytes;
    size_t mySize;
    size_t myPos;
    uint64_t myStartNs;
    uint64_t myEndNs;
    unsigned myKept;
    int myTrackCount = 0;
    unsigned myCompleteEvents = 0;
    const char *myWarning = nullptr;
    Timing myTiming = {0, 0, 1};
    std::vector<TempoPoint> myTempoMap; // of the first track
};

int
UT_MidiFile::Reader::readVarLen(size_t end, uint32_t &value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (myPos >= end)
            return cut(end, theCutEvent);
        unsigned char b = myBytes[myPos++];
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80))
            return 1;
    }
    return damaged("a variable-length number is longer than four bytes");
}

int
UT_MidiFile::Reader::header()
{
    if (mySize < 8 || !sameIdNoCase(myBytes, "MThd"))
        return damaged("not a standard MIDI file (no \"MThd\" header)");
    uint32_t length = UTgetBigEndian32(myBytes + 4);
    myPos = 8;
    if (length < 6)
        return damaged("the header chunk is shorter than 6 bytes");
    if (length > mySize - myPos)
        return damaged("the header chunk runs past the end of the file");
    const unsigned char *p = myBytes + myPos;
    myFile.myFormat = UTgetBigEndian16(p);
    myTrackCount = int16_t(UTgetBigEndian16(p + 2));
    int division = int16_t(UTgetBigEndian16(p + 4));
    myPos += length;

    if (division < 0) {
        // Frame-based: frames per second in the high byte (negated), ticks
        // per frame in the low byte; 29 stands for 29.97 frames.
        int fps = -int(int8_t(uint8_t(uint16_t(division) >> 8)));
        int perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
            return damaged("the header has an invalid frame-based division");
        myTiming.division = 0;
        if (fps == 29) {
            myTiming.smpteNum = 1000000000ull * 1001;
            myTiming.smpteDen = 30000ull * unsigned(perFrame);
        } else {
            myTiming.smpteNum = 1000000000ull;
            myTiming.smpteDen = uint64_t(fps) * unsigned(perFrame);
        }
        myFile.myDivision = division;
        myFile.myTicksPerSecond = fps * perFrame;
    } else {
        if (division == 0)
            division = 120;
        myTiming.division = division;
        myFile.myDivision = division;
        myFile.myTicksPerSecond = ticksPerSecond(division, DEFAULT_TEMPO);
    }
    myFile.myTempo = DEFAULT_TEMPO;
    return 1;
}

int
UT_MidiFile::Reader::track(UT_PtrArray &list, int trackIndex, size_t end)
{
    const bool sharedMap = myFile.myFormat == 1 && trackIndex > 0;
    const bool buildMap = myFile.myFormat == 1 && trackIndex == 0;
    size_t mapPos = 0;
    TempoCursor cursor;
    // Outside the shared map of format 1, a track starts at the tempo the
    // track read before it left: the sequences of a format 2 file play one
    // after the other, and the tempo holds until a track changes it.
    if (myFile.myFormat != 1)
        cursor.tempo = myFile.myTempo;
    uint64_t ticks = 0;
    // Running status belongs to one track.
    unsigned char running = 0;
    myFile.myCurrentTime = 0;

    while (myPos < end) {
        uint32_t delta;
        int r = readVarLen(end, delta);
        if (r <= 0)
            return r;
        ticks += delta;
        if (myPos >= end)
            return cut(end, theCutEvent);

        unsigned char status = myBytes[myPos];
        bool haveFirst = false;
        unsigned char first = 0;
        if (status & 0x80) {
            myPos++;
            // Only channel messages set the running status; system and
            // meta events cancel it.
            running = status < 0xF0 ? status : 0;
        } else {
            if (!running)
                return damaged("a data byte without a running status");
            haveFirst = true;
            first = myBytes[myPos++];
            status = running;
        }
        myFile.myRunningStatus = status;

        unsigned char data1 = 0, data2 = 0;
        uint32_t tempo = 0;
        const unsigned char *sysex = nullptr;
        uint32_t sysexLength = 0;

        if (status == 0xFF) {
            if (myPos >= end)
                return cut(end, theCutEvent);
            data1 = myBytes[myPos++];
            uint32_t length;
            r = readVarLen(end, length);
            if (r <= 0)
                return r;
            if (length > end - myPos)
                return cut(end, "a meta event runs past the end of its track");
            if (data1 == 0x51) {
                if (length < 3)
                    return damaged("a Set Tempo event is shorter than 3 bytes");
                const unsigned char *p = myBytes + myPos;
                tempo = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                if (tempo == 0)
                    return damaged("a Set Tempo event gives a tempo of 0");
            }
            myPos += length;
        } else if (status == 0xF0 || status == 0xF7) {
            r = readVarLen(end, sysexLength);
            if (r <= 0)
                return r;
            if (sysexLength > end - myPos)
                return cut(end, "a system-exclusive message runs past the end of its track");
            sysex = myBytes + myPos;
            myPos += sysexLength;
        } else {
            int count;
            if (status < 0xF0) {
                int kind = status & 0xF0;
                count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            } else if (status == 0xF2) {
                count = 2; // song position
            } else if (status == 0xF1 || status == 0xF3) {
                count = 1; // time code quarter frame, song select
            } else {
                count = 0; // tune request and real-time messages
            }
            int needed = count - (haveFirst ? 1 : 0);
            if (needed > 0 && size_t(needed) > end - myPos)
                return cut(end, theCutEvent);
            if (count >= 1)
                data1 = haveFirst ? first : myBytes[myPos++];
            if (count >= 2)
                data2 = myBytes[myPos++];
        }

        myCompleteEvents++;

        // Time of the event through the tempo map that applies to it.
        if (sharedMap) {
            while (mapPos < myTempoMap.size() && myTempoMap[mapPos].tick <= ticks) {
                cursor.change(myTiming, myTempoMap[mapPos].tick, myTempoMap[mapPos].tempo);
                mapPos++;
            }
        }
        uint64_t time = cursor.timeAt(myTiming, ticks);
        myFile.myCurrentTime = time;

        bool isTempo = status == 0xFF && data1 == 0x51;
        if (isTempo) {
            if (!sharedMap)
                cursor.change(myTiming, ticks, tempo);
            if (buildMap)
                myTempoMap.push_back(TempoPoint{ticks, tempo});
            myFile.myTempo = tempo;
            if (myTiming.division > 0)
                myFile.myTicksPerSecond = ticksPerSecond(myTiming.division, tempo);
        }

        bool endOfTrack = status == 0xFF && data1 == 0x2F;
        if ((time >= myStartNs && time <= myEndNs) || isTempo) {
            if (myKept >= MAX_EVENTS)
                return damaged("the file holds too many events");
            UT_MidiFileEvent *ev = new (std::nothrow) UT_MidiFileEvent;
            if (!ev)
                return damaged("out of memory");
            ev->status = status;
            ev->data1 = data1;
            ev->data2 = data2;
            ev->tempo = tempo;
            ev->time = time;
            if (sysex) {
                ev->data = static_cast<unsigned char *>(std::malloc(size_t(sysexLength) + 1));
                if (!ev->data) {
                    delete ev;
                    return damaged("out of memory");
                }
                ev->data[0] = 0xF0;
                std::memcpy(ev->data + 1, sysex, sysexLength);
                ev->dataCapacity = int(sysexLength + 1);
                ev->dataLength = int(sysexLength + 1);
            }
            if (list.append(ev) < 0) {
                delete ev;
                return damaged("out of memory");
            }
            myKept++;
        } else if (myFile.myFormat == 0 && time > myEndNs) {
            break; // a single track: nothing later can fall in the window
        }
        if (endOfTrack)
            break;
    }
    // Whatever follows the end of the track inside its chunk is not read.
    myPos = end;
    return 1;
}

int
UT_MidiFile::Reader::run()
{
    if (header() < 0)
        return -1;
    // Only a count of 0 refuses the file; a negative count (the field is
    // signed) reads no tracks and opens the file with no events.
    if (myTrackCount == 0) {
        myFile.myError = "the file has no tracks";
        return 0;
    }
    int trackIndex = 0;
    while (trackIndex < myTrackCount && myPos < mySize) {
        if (mySize - myPos < 8) {
            cut(mySize, "the file ends inside a chunk header");
            break;
        }
        const unsigned char *p = myBytes + myPos;
        uint32_t length = UTgetBigEndian32(p + 4);
        bool isTrack = sameIdNoCase(p, "MTrk");
        myPos += 8;
        if (length > mySize - myPos) {
            // A track cut short keeps what is there; anything else that
            // does not fit is not a chunk and ends the reading.
            if (!isTrack) {
                cut(mySize, "a chunk that is not a track runs past the end of the file");
                break;
            }
            cut(myPos, "a track runs past the end of the file");
            length = uint32_t(mySize - myPos);
        }
        if (!isTrack) {
            // Chunks of other kinds are skipped whole.
            myPos += length;
            continue;
        }
        UT_PtrArray *list = new (std::nothrow) UT_PtrArray;
        if (!list)
            return damaged("out of memory");
        if (myFile.myTracks.append(list) < 0) {
            delete list;
            return damaged("out of memory");
        }
        if (track(*list, trackIndex, myPos + length) < 0)
            return -1;
        trackIndex++;
    }
    // A cut with nothing before it leaves nothing to play.
    if (myWarning && !myCompleteEvents)
        return damaged(myWarning);
    return 1;
}

UT_MidiFile::UT_MidiFile(UT_MidiManager *owner)
    : myFormat(0), myTicksPerSecond(0), myDivision(0), myCurrentTime(0),
      myNextIndex(0), myRunningStatus(0), myTickRemainder(0.0), myOwner(owner),
      myTempo(DEFAULT_TEMPO), myDamaged(false)
{
}

UT_MidiFile::~UT_MidiFile()
{
    clearEvents();
}

void
UT_MidiFile::clearEvents()
{
    for (unsigned t = 0; t < myTracks.count(); ++t) {
        UT_PtrArray *list = static_cast<UT_PtrArray *>(myTracks[t]);
        for (unsigned i = 0; i < list->count(); ++i)
            delete static_cast<UT_MidiFileEvent *>((*list)[i]);
        delete list;
    }
    myTracks.clear();
    for (unsigned i = 0; i < myEvents.count(); ++i)
        delete static_cast<UT_MidiFileEvent *>(myEvents[i]);
    myEvents.clear();
    myNextIndex = 0;
    myCurrentTime = 0;
}

int
UT_MidiFile::fail(const char *message)
{
    myError = message;
    return 0;
}

int
UT_MidiFile::load(const char *path, float startSeconds, float endSeconds)
{
    return load(path, 1, startSeconds, endSeconds);
}

int
UT_MidiFile::load(const char *path, int mode, float startSeconds,
                  float endSeconds)
{
    clearEvents();
    myError.clear();
    myDamaged = false;
    if (mode == 0)
        return fail("nothing to read");
    if (!path)
        return fail("no file name");
    // The whole file is read first, so that every length in it can be
    // checked against what is really there. Only a regular file is read.
    std::string bytes;
    UT_DataFileResult read =
        UTreadDataFile(path, size_t(MAX_FILE_SIZE), bytes);
    if (read == UT_DATA_FILE_CANNOT_OPEN)
        return fail("cannot open the file");
    bool tooLarge = read == UT_DATA_FILE_TOO_LARGE;
    bool readError = read == UT_DATA_FILE_READ_ERROR;

    int result;
    if (tooLarge)
        result = fail("the file is too large for a MIDI file");
    else if (readError)
        result = fail("the file cannot be read");
    else
        result = loadFromMemory(reinterpret_cast<const unsigned char *>(bytes.data()),
                                bytes.size(), startSeconds, endSeconds);
    if (!result && (tooLarge || readError || myDamaged)) {
        std::string text = std::string(path) + ": " + myError;
        UTaddCommonError(UT_ERR_LOAD_FAILED, text.c_str());
    } else if (result && myDamaged) {
        // Damaged but playable: what was read before the damage is kept.
        std::string text = std::string(path) + ": " + myError +
                           "; the events before it are kept";
        UTaddCommonWarning(UT_ERR_TEXT, text.c_str());
    }
    return result;
}

int
UT_MidiFile::loadFromMemory(const unsigned char *bytes, size_t size,
                            float startSeconds, float endSeconds)
{
    clearEvents();
    myError.clear();
    myDamaged = false;
    myFormat = 0;
    myRunningStatus = 0;
    myTickRemainder = 0.0;
    if (!bytes)
        size = 0;
    int r;
    {
        Reader reader(*this, bytes, size, secondsToNs(startSeconds), secondsToNs(endSeconds));
        r = reader.run();
        if (r > 0 && reader.getWarning()) {
            myError = reader.getWarning();
            myDamaged = true;
        }
    }
    if (r < 0)
        myDamaged = true;
    if (r <= 0) {
        clearEvents();
        return 0;
    }

    // Merge the tracks by time; on equal times the lower track comes first.
    typedef std::pair<uint64_t, unsigned> Key; // time, track
    std::priority_queue<Key, std::vector<Key>, std::greater<Key>> heap;
    std::vector<unsigned> next(myTracks.count(), 0);
    unsigned total = 0;
    for (unsigned t = 0; t < myTracks.count(); ++t) {
        UT_PtrArray *list = static_cast<UT_PtrArray *>(myTracks[t]);
        total += list->count();
        if (list->count())
            heap.push(Key(static_cast<UT_MidiFileEvent *>((*list)[0])->time, t));
    }
    if (total && !myEvents.resize(total)) {
        clearEvents();
        return fail("out of memory");
    }
    while (!heap.empty()) {
        unsigned t = heap.top().second;
        heap.pop();
        UT_PtrArray *list = static_cast<UT_PtrArray *>(myTracks[t]);
        myEvents.append((*list)[next[t]]);
        (*list)[next[t]] = nullptr;
        if (++next[t] < list->count())
            heap.push(Key(static_cast<UT_MidiFileEvent *>((*list)[next[t]])->time, t));
    }
    for (unsigned t = 0; t < myTracks.count(); ++t)
        delete static_cast<UT_PtrArray *>(myTracks[t]);
    myTracks.clear();
    myNextIndex = 0;
    myCurrentTime = 0;
    return 1;
}

namespace {

// Whether an event passes the channel filter (system events always do).
bool
passes(const UT_MidiFileEvent *ev, const UT_IntArray *channels)
{
    if (ev->status >= 0xF0 || !channels)
        return true;
    return channels->find(ev->status & 15) >= 0;
}

} // namespace

int
UT_MidiFile::hasEvents(uint64_t time, const UT_IntArray *channels)
{
    for (unsigned i = unsigned(myNextIndex < 0 ? 0 : myNextIndex); i < myEvents.count(); ++i) {
        const UT_MidiFileEvent *ev = static_cast<const UT_MidiFileEvent *>(myEvents[i]);
        if (ev->time > time)
            return 0;
        if (ev->isMeta())
            continue;
        if (passes(ev, channels))
            return 1;
    }
    return 0;
}

void
UT_MidiFile::getEvents(uint64_t, UT_MidiEventList &events,
                       const UT_IntArray *channels)
{
    // Every delivery starts from the first message, so a bar match held
    // from an earlier delivery never carries over.
    bool pending = false;
    float pendingValue = 0.0f;
    for (unsigned i = 0; i < myEvents.count(); ++i) {
        UT_MidiFileEvent *ev = static_cast<UT_MidiFileEvent *>(myEvents[i]);
        if (ev->isMeta() || !passes(ev, channels))
            continue;
        int slot = events.insertEmpty(events.count());
        if (slot < 0)
            break;
        UT_MidiEvent &out = events[unsigned(slot)];
        int n = ev->dataLength;
        if (n > UT_MidiEvent::MAX_DATA)
            n = UT_MidiEvent::MAX_DATA;
        if (n < 0 || !ev->data)
            n = 0;
        out.status = ev->status;
        out.data1 = ev->data1;
        out.data2 = ev->data2;
        if (n)
            std::memcpy(out.data, ev->data, size_t(n));
        out.length = n;
        out.time = ev->time;
        out.sync = 0;
        if (myOwner)
            myOwner->callMonitor(&out, UT_MIDI_DIRECTION_IN);
        // A system-exclusive message that matches the bar pattern flags
        // the first timing clock delivered after it with its value. A flag
        // that every clock held from the load until its first delivery
        // would mark each clock of a first pass as a bar, and a match that
        // set only the message's own flag would mark none.
        if (ev->status == 0xF8 && pending) {
            out.sync = 1;
            out.value = pendingValue;
            pending = false;
        }
        if (ev->status == 0xF0 && myOwner) {
            float value = 0.0f;
            if (myOwner->matchSysex(out.data, n, &value)) {
                pending = true;
                pendingValue = value;
            }
        }
    }
    myNextIndex = int(myEvents.count());
}

void
UT_MidiFile::reset()
{
    myCurrentTime = 0;
    myNextIndex = 0;
}

uint64_t
UT_MidiFile::getEndTime() const
{
    if (!myEvents.count())
        return 0;
    return static_cast<const UT_MidiFileEvent *>(myEvents[myEvents.count() - 1])->time;
}

const UT_MidiFileEvent *
UT_MidiFile::getEvent(int i) const
{
    if (i < 0 || unsigned(i) >= myEvents.count())
        return nullptr;
    return static_cast<const UT_MidiFileEvent *>(myEvents[unsigned(i)]);
}

uint64_t
UT_MidiFile::ticksToNanoseconds(uint64_t ticks) const
{
    if (myDivision > 0) {
        Timing t = {myDivision, 0, 1};
        return t.ns(ticks, myTempo);
    }
    if (myTicksPerSecond <= 0)
        return 0;
    unsigned __int128 v = (unsigned __int128)ticks * 1000000000u / unsigned(myTicksPerSecond);
    return v > NS_MAX ? NS_MAX : uint64_t(v);
}

namespace {

void
putVariableLength(std::string &out, uint32_t v)
{
    unsigned char buf[5];
    int n = 0;
    buf[n++] = (unsigned char)(v & 0x7F);
    while (v >>= 7)
        buf[n++] = (unsigned char)(0x80 | (v & 0x7F));
    while (n--)
        out += char(buf[n]);
}

void
putBigEndian(std::string &out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Data bytes of a channel message by its status.
int
channelDataBytes(unsigned char status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

} // namespace

std::string
UTformatMidiFile(const UT_MidiEventList &events, int division, uint32_t tempo)
{
    if (division < 1 || division > 0x7FFF)
        division = 480;
    if (tempo < 1 || tempo > 0xFFFFFF)
        tempo = 500000;
    // Nanoseconds of one tick.
    const double tickNs = double(tempo) * 1000.0 / double(division);
    std::string track;
    putVariableLength(track, 0);
    track += char(0xFF);
    track += char(0x51);
    track += char(3);
    putBigEndian(track, tempo, 3);
    uint64_t lastTick = 0;
    for (unsigned i = 0; i < events.count(); ++i) {
        const UT_MidiEvent &e = events[i];
        double t = std::floor(double(e.time) / tickNs + 0.5);
        uint64_t tick = t > 0 ? uint64_t(t) : 0;
        if (tick < lastTick)
            tick = lastTick;
        uint64_t delta = tick - lastTick;
        if (delta > 0x0FFFFFFF)
            delta = 0x0FFFFFFF;
        lastTick += delta;
        if (e.status >= 0x80 && e.status < 0xF0) {
            putVariableLength(track, uint32_t(delta));
            track += char(e.status);
            track += char(e.data1 & 0x7F);
            if (channelDataBytes(e.status) == 2)
                track += char(e.data2 & 0x7F);
        } else if (e.status == 0xF0) {
            int n = e.length;
            if (n > UT_MidiEvent::MAX_DATA)
                n = UT_MidiEvent::MAX_DATA;
            if (n < 1 || e.data[0] != 0xF0)
                continue;
            putVariableLength(track, uint32_t(delta));
            track += char(0xF0);
            putVariableLength(track, uint32_t(n - 1));
            track.append(reinterpret_cast<const char *>(e.data) + 1, size_t(n - 1));
        } else if (e.status >= 0xF8 && e.status <= 0xFE) {
            putVariableLength(track, uint32_t(delta));
            track += char(e.status);
        }
    }
    putVariableLength(track, 0);
    track += char(0xFF);
    track += char(0x2F);
    track += char(0);

    std::string out("MThd", 4);
    putBigEndian(out, 6, 4);
    putBigEndian(out, 0, 2);
    putBigEndian(out, 1, 2);
    putBigEndian(out, uint32_t(division), 2);
    out.append("MTrk", 4);
    putBigEndian(out, uint32_t(track.size()), 4);
    out += track;
    return out;
}
