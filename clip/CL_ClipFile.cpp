#include "clip/CL_ClipFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <istream>
#include <string>
#include <vector>

#include "clip/CL_AudioFile.h"
#include "clip/CL_Clip.h"
#include "io/UT_IMemStream.h"
#include "io/UT_Packet.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "util/UT_String.h"

namespace {

// Tokens longer than this continue as the next token.
constexpr int theTokenSize = 4096;

// The magic word of the binary form, and the length word of its older
// first packet (the rate).
constexpr int32_t theClipMagic = 0x62636C70; // "bclp"
constexpr int32_t theOldRatePacket = 12;

enum CL_ClipPacket : short
{
    CL_CLIP_END = 0,
    CL_CLIP_RATE = 1,
    CL_CLIP_START = 2,
    CL_CLIP_LENGTH = 3,
    CL_CLIP_ROTATIONS = 4,
    CL_CLIP_TRACKS = 5
};

enum CL_TrackPacket : short
{
    CL_TRACK_END = 0,
    CL_TRACK_NAME = 1,
    CL_TRACK_SAMPLES = 2,
    CL_TRACK_LEFT = 3,
    CL_TRACK_RIGHT = 4,
    CL_TRACK_DEFAULT = 5
};

short clClipClassId()
{
    static const short id = UTgetClassPacketID("CL_Clip");
    return id;
}

short clTrackClassId()
{
    static const short id = UTgetClassPacketID("CL_Track");
    return id;
}

bool clSevere()
{
    return UTgetErrorSeverity() >= UT_SEVERITY_ERROR;
}

std::string clJoin(const char *a, const char *b)
{
    return std::string(a ? a : "") + (b ? b : "");
}

// The rule code of a rule word, by its first (lower-case) letter; -1 when
// unknown.
int clRuleFromWord(const char *word)
{
    switch (word[0])
    {
    case 'h': return CL_EXTEND_HOLD;
    case 's': return CL_EXTEND_SLOPE;
    case 'c': return CL_EXTEND_CYCLE;
    case 'm': return CL_EXTEND_MIRROR;
    case 'd': return CL_EXTEND_DEFAULT;
    default: return -1;
    }
}

int clOrderFromWord(const char *word)
{
    static const char *const names[] = {"xyz", "xzy", "yxz", "yzx", "zxy"};
    for (int i = 0; i < 5; i++)
        if (std::strcmp(word, names[i]) == 0)
            return i;
    return CL_ROT_ZYX;
}

// Reads an "=" token: exactly one non-blank character.
bool clReadEquals(std::istream &is)
{
    char eq[2];
    CLreadToken(is, eq, 2);
    return std::strcmp(eq, "=") == 0;
}

// Reads the "{" that opens a block; reports Common error 11 when missing.
bool clOpenBlock(std::istream &is, char *token, const char *path)
{
    CLreadToken(is, token, theTokenSize);
    if (std::strcmp(token, "{") == 0)
        return true;
    UTaddCommonError(UT_ERR_MISSING_TOKEN, clJoin("{ ", path).c_str());
    return false;
}

// Reads the next key of a block and its "=": 1 with the key in token, 0
// at the block's end (or the input's), -1 when the "=" is missing
// (reported as Common error 11).
int clNextKey(std::istream &is, char *token, const char *path)
{
    CLreadToken(is, token, theTokenSize);
    if (!token[0] || std::strcmp(token, "}") == 0)
        return 0;
    if (clReadEquals(is))
        return 1;
    UTaddCommonError(UT_ERR_MISSING_TOKEN, clJoin("= ", path).c_str());
    return -1;
}

// What a packet handler asks of the packet loop.
enum class CL_PacketStep
{
    NEXT,  // go on with the next packet
    END,   // the end packet: stop reading
    ABORT  // a failure already reported: stop reading
};

// Reads packets of the class classId until an end packet, a failed
// stream, a failed header or an error severity of 3; packets of another
// class are reported and skipped, and every packet is left at its end
// whatever its handler read. Returns false when a handler aborted.
template <typename Handler>
bool clReadPackets(std::istream &is, short classId, const std::string &label,
                   Handler &&handle)
{
    UT_Packet packet;
    short packetClass, code;
    while (is && packet.beginRead(is, packetClass, code))
    {
        CL_PacketStep step = CL_PacketStep::NEXT;
        if (packetClass != classId)
            UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, label.c_str());
        else
            step = handle(code, packet.getLength() - 8);
        if (step == CL_PacketStep::ABORT)
            return false;
        if (!is)
            break;
        packet.endRead();
        if (step == CL_PacketStep::END || clSevere())
            break;
    }
    return true;
}

} // namespace

// The loading of one clip: the budget checks shared by both forms.
struct CL_ClipLoader
{
    CL_Clip &clip;
    const char *path;

    // The samples the load may hold: its own budget, within the memory
    // budget. A track costs its samples and its record (counted in
    // samples).
    int64_t allowed() const { return clip.getLoadSamplesAllowed(); }
    static constexpr int64_t theTrackCost =
        int64_t(sizeof(CL_Track) / sizeof(float));
    // Whether count more tracks of the clip's length fit the budget
    // (divisions, so that no product can overflow).
    bool tracksFit(int64_t count) const
    {
        int64_t perTrack = std::max(clip.myTrackLength, 1) + theTrackCost;
        return count >= 0 &&
               count <= CL_MAX_LOAD_TRACKS - clip.getNumTracks() &&
               count <= allowed() / perTrack - clip.getNumTracks();
    }
    bool lengthFits(int64_t length) const
    {
        return length >= 0 &&
               length <= allowed() / std::max<int64_t>(clip.getNumTracks(), 1);
    }
    void tooMuch() const
    {
        UTaddCommonError(UT_ERR_LOAD_FAILED,
                         clJoin(path, " (more samples than a load allows)")
                             .c_str());
    }
    // A new track named "temp", appended without renaming or recycling.
    // It starts without samples: they are allocated as they are read, so
    // that a declared length never allocates more than the file holds.
    // The tracks take the clip's length when the load ends.
    CL_Track *newTrack()
    {
        const int length = clip.myTrackLength;
        clip.myTrackLength = 0;
        clip.myTracks.emplace_back(new CL_Track(&clip, "temp"));
        clip.myTrackLength = length;
        return clip.myTracks.back().get();
    }
    void reset()
    {
        clip.clearAndDestroy();
        clip.myRate = 60.0f;
        clip.myStart = 0.0f;
        clip.myRotationOrder = CL_ROT_XYZ;
    }
    // A track block read whole holds the clip's length (zeros where it
    // gave no samples); one that failed keeps only what it read.
    void readTrack(std::istream &is, int binary)
    {
        CL_Track *track = newTrack();
        if (track->load(is, binary, path) && !clSevere())
            track->setLength(clip.myTrackLength, 0);
    }
    int finish(std::istream &is)
    {
        // A failed load is not padded here (the caller cuts it to what was
        // read).
        if (clSevere())
            return -1;
        if (!is)
        {
            UTcheckInStream(is, "Clip Load", 0, 0);
            return -1;
        }
        // A rate or start that is no finite number places no sample in
        // time (every index and time taken from it is none): the file is
        // refused, and the clip keeps the reset rate and start.
        if (!std::isfinite(clip.myRate) || !std::isfinite(clip.myStart))
        {
            UTaddCommonError(UT_ERR_LOAD_FAILED,
                             clJoin(path, " (a rate or start that is no finite number)")
                                 .c_str());
            clip.myRate = 60.0f;
            clip.myStart = 0.0f;
            return -1;
        }
        // Tracks read before a later "tracklength" follow the final length.
        clip.setTrackLength(clip.myTrackLength, 1);
        // An error raised while loading (a load starts below that
        // severity) fails the load.
        if (clip.validateRotations() != 0 || clSevere())
            return -1;
        return UTcheckInStream(is, "Clip Load", 0, 0) ? 0 : -1;
    }
    int loadText(std::istream &is);
    int loadBinary(std::istream &is);
};

char *CLreadToken(std::istream &is, char *buffer, int size)
{
    int n = 0;
    if (size < 1)
        return buffer;
    for (;;)
    {
        int c = is.get();
        // Blanks before the token.
        while (c != EOF && std::isspace(c))
            c = is.get();
        if (c == EOF)
            break;
        if (c == '#')
        {
            while (c != EOF && c != '\n' && c != '\r')
                c = is.get();
            continue;
        }
        for (;;)
        {
            if (n < size - 1)
                buffer[n++] = char(c);
            if (n >= size - 1)
                break;
            c = is.get();
            if (c == EOF || std::isspace(c))
                break;
        }
        break;
    }
    buffer[n] = '\0';
    if (is.eof() && n > 0)
        is.clear(is.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
    return buffer;
}

namespace {

// Reads n run-length samples, handing each run (first index, count,
// value) to put.
template <typename Put>
int clReadRunLength(std::istream &is, int n, Put put)
{
    char token[theTokenSize];
    int filled = 0;
    while (filled < n)
    {
        CLreadToken(is, token, theTokenSize);
        if (!token[0])
            return 0;
        if (token[0] == '@')
        {
            long count = std::strtol(token + 1, nullptr, 10);
            CLreadToken(is, token, theTokenSize);
            if (!token[0])
                return 0;
            float value = float(std::atof(token));
            if (count < 0)
                count = 0;
            if (count > long(n - filled))
                return 0; // a run past the track length
            put(filled, int(count), value);
            filled += int(count);
        }
        else
            put(filled++, 1, float(std::atof(token)));
    }
    return 1;
}

} // namespace

int CLloadRunLengthData(std::istream &is, int n, float *out)
{
    return clReadRunLength(is, n, [out](int at, int count, float value) {
        std::fill(out + at, out + at + count, value);
    });
}

void CL_Track::putSamples(int at, int count, float value, int length)
{
    const size_t end = size_t(at) + size_t(count);
    if (end > mySamples.size())
    {
        // Grown as the samples come, never past the track length.
        if (end > mySamples.capacity())
            mySamples.reserve(std::min(
                size_t(length), std::max(end, 2 * mySamples.capacity())));
        mySamples.resize(end);
        countHeld();
    }
    std::fill(mySamples.begin() + at, mySamples.begin() + long(end), value);
}

int CL_Track::load(std::istream &is, int binary, const char *path)
{
    if (clSevere())
        return 0;
    myLeft = myRight = CL_EXTEND_HOLD;
    myDefault = 0.0f;
    return binary ? loadBinary(is, path) : loadText(is, path);
}

int CL_Track::loadText(std::istream &is, const char *path)
{
    char token[theTokenSize];
    if (!clOpenBlock(is, token, path))
        return 0;
    // Samples are stored as they are read (a track made by a clip load
    // starts empty).
    int n = myClip ? myClip->getTrackLength() : getLength();
    for (;;)
    {
        int key = clNextKey(is, token, path);
        if (key < 0)
            return 0;
        if (key == 0)
            break;
        if (std::strcmp(token, "name") == 0)
        {
            CLreadToken(is, token, theTokenSize);
            // A name is one token of the reader's size; a longer one would
            // go on as the next key and fail with a missing "=". Say why.
            if (std::strlen(token) == size_t(theTokenSize - 1) &&
                is.peek() != EOF && !std::isspace(is.peek()))
            {
                UTaddCommonError(
                    UT_ERR_INVALID_TOKEN,
                    clJoin(("track name longer than " +
                            std::to_string(theTokenSize - 1) + " characters ")
                               .c_str(),
                           path).c_str());
                return 0;
            }
            setName(token);
        }
        else if (std::strcmp(token, "lefttype") == 0 ||
                 std::strcmp(token, "righttype") == 0)
        {
            bool left = token[0] == 'l';
            CLreadToken(is, token, theTokenSize);
            int rule = clRuleFromWord(token);
            if (rule < 0)
                UTaddCommonWarning(
                    UT_ERR_INVALID_TOKEN,
                    (std::string(token) + " " + (path ? path : "")).c_str());
            else if (left)
                myLeft = rule;
            else
                myRight = rule;
        }
        else if (std::strcmp(token, "default") == 0)
        {
            CLreadToken(is, token, theTokenSize);
            myDefault = float(std::atof(token));
        }
        else if (std::strcmp(token, "data") == 0)
        {
            for (int i = 0; i < n; i++)
            {
                CLreadToken(is, token, theTokenSize);
                if (!token[0])
                {
                    is.setstate(std::ios::failbit);
                    break;
                }
                putSamples(i, 1, float(std::atof(token)), n);
            }
        }
        else if (std::strcmp(token, "data_rle") == 0)
        {
            if (!clReadRunLength(is, n, [&](int at, int count, float value) {
                    putSamples(at, count, value, n);
                }))
            {
                // The input ended or a run reached past the track.
                UTaddCommonError(UT_ERR_LOAD_FAILED,
                                 clJoin("data_rle ", path).c_str());
                return 0;
            }
        }
        else
            UTaddCommonWarning(
                UT_ERR_INVALID_TOKEN,
                (std::string(token) + " " + (path ? path : "")).c_str());
        if (clSevere() || !is)
            break;
    }
    return UTcheckInStream(is, "Track Load", 0, 0);
}

int CL_Track::loadBinary(std::istream &is, const char *path)
{
    const std::string label = clJoin("Track Load ", path);
    clReadPackets(is, clTrackClassId(), label, [&](short code, int body) {
        switch (code)
        {
        case CL_TRACK_END:
            return CL_PacketStep::END;
        case CL_TRACK_NAME:
        {
            UT_String name;
            if (name.load(is, 1, 0))
                setName(name.buffer());
            break;
        }
        case CL_TRACK_SAMPLES:
        {
            // No more samples than the packet holds, read in blocks so
            // that memory follows what the stream really holds.
            const int length = myClip ? myClip->getTrackLength() : getLength();
            const int count = std::min(length, std::max(body, 0) / 4);
            constexpr int block = 1 << 12;
            for (int at = 0; at < count && is; at += block)
            {
                const int k = std::min(block, count - at);
                putSamples(at, k, 0.0f, length);
                UTread(is, mySamples.data() + at, k);
            }
            break;
        }
        case CL_TRACK_LEFT:
            UTread(is, &myLeft, 1);
            break;
        case CL_TRACK_RIGHT:
            UTread(is, &myRight, 1);
            break;
        case CL_TRACK_DEFAULT:
            UTread(is, &myDefault, 1);
            break;
        default:
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, label.c_str());
            break;
        }
        return CL_PacketStep::NEXT;
    });
    return UTcheckInStream(is, "Track Load", 0, 0);
}

int CL_ClipLoader::loadText(std::istream &is)
{
    char token[theTokenSize];
    if (!clOpenBlock(is, token, path))
        return -1;
    for (;;)
    {
        int key = clNextKey(is, token, path);
        if (key < 0)
            return -1;
        if (key == 0)
            break;
        if (std::strcmp(token, "rate") == 0)
        {
            CLreadToken(is, token, theTokenSize);
            clip.myRate = float(std::atof(token));
        }
        else if (std::strcmp(token, "start") == 0)
        {
            CLreadToken(is, token, theTokenSize);
            clip.myStart = float(std::atof(token));
        }
        else if (std::strcmp(token, "tracklength") == 0)
        {
            CLreadToken(is, token, theTokenSize);
            long length = std::strtol(token, nullptr, 10);
            if (!lengthFits(length))
            {
                tooMuch();
                return -1;
            }
            clip.myTrackLength = int(length);
        }
        else if (std::strcmp(token, "tracks") == 0)
        {
            CLreadToken(is, token, theTokenSize);
            long count = std::strtol(token, nullptr, 10);
            int64_t left = UTstreamBytesLeft(is);
            // Each track block takes at least "{ }" and a blank.
            if (count < 0 || (left >= 0 && count > left / 4 + 1) ||
                !tracksFit(count))
            {
                tooMuch();
                return -1;
            }
            for (long i = 0; i < count; i++)
            {
                readTrack(is, 0);
                if (clSevere() || !is)
                    break;
            }
        }
        else if (std::strcmp(token, "slerps") == 0 ||
                 std::strcmp(token, "quaternions") == 0)
        {
            CLreadToken(is, token, theTokenSize);
            clip.myRotationOrder = clOrderFromWord(token);
            CLreadToken(is, token, theTokenSize);
            long count = std::strtol(token, nullptr, 10);
            // The triples are gathered as they are read (memory follows
            // the tokens the file holds) and added at once.
            std::vector<int> triples;
            for (long i = 0; i < count && is; i++)
            {
                int v[3];
                for (int &x : v)
                {
                    CLreadToken(is, token, theTokenSize);
                    if (!token[0])
                        is.setstate(std::ios::failbit);
                    x = int(std::max(std::min(std::strtol(token, nullptr, 10),
                                              long(INT32_MAX)),
                                     long(INT32_MIN)));
                }
                if (is)
                    triples.insert(triples.end(), v, v + 3);
            }
            clip.addRotations(triples.data(), int(triples.size() / 3));
        }
        else
            UTaddCommonWarning(UT_ERR_INVALID_TOKEN,
                               clJoin(token, path).c_str());
        if (clSevere() || !is)
            break;
    }
    return finish(is);
}

int CL_ClipLoader::loadBinary(std::istream &is)
{
    const std::string label = clJoin("Clip Load ", path);
    int32_t first = 0;
    UTread(is, &first, 1);
    if (!is || (first != theClipMagic && first != theOldRatePacket))
    {
        UTaddCommonWarning(UT_ERR_CANT_READ_FILE, label.c_str());
        return -1;
    }
    if (first == theOldRatePacket)
    {
        short ignored[2];
        UTread(is, ignored, 2);
        UTread(is, &clip.myRate, 1);
    }
    bool ok = clReadPackets(is, clClipClassId(), label, [&](short code,
                                                             int body) {
        switch (code)
        {
        case CL_CLIP_END:
            return CL_PacketStep::END;
        case CL_CLIP_RATE:
            UTread(is, &clip.myRate, 1);
            break;
        case CL_CLIP_START:
            UTread(is, &clip.myStart, 1);
            break;
        case CL_CLIP_LENGTH:
        {
            int32_t length = 0;
            UTread(is, &length, 1);
            if (is && !lengthFits(length))
            {
                tooMuch();
                return CL_PacketStep::ABORT;
            }
            if (is)
                clip.myTrackLength = length;
            break;
        }
        case CL_CLIP_ROTATIONS:
        {
            int32_t order = 0, count = 0;
            UTread(is, &order, 1);
            UTread(is, &count, 1);
            if (!is)
                break;
            clip.myRotationOrder = order;
            // Each triple takes 12 bytes of the packet; they are read in
            // blocks so that memory follows what the stream holds.
            count = std::min(count, std::max(body - 8, 0) / 12);
            std::vector<int> triples;
            constexpr int block = 1 << 12;
            for (int at = 0; at < count && is; at += block)
            {
                const int k = std::min(block, count - at);
                const size_t held = triples.size();
                triples.resize(held + 3 * size_t(k));
                UTread(is, triples.data() + held, 3 * k);
            }
            if (!is)
                break;
            clip.addRotations(triples.data(), count);
            break;
        }
        case CL_CLIP_TRACKS:
        {
            int32_t count = 0;
            UTread(is, &count, 1);
            if (!is)
                break;
            // Each track takes at least its 8-byte end packet.
            if (count < 0 || count > std::max(body - 4, 0) / 8 ||
                !tracksFit(count))
            {
                tooMuch();
                return CL_PacketStep::ABORT;
            }
            for (int i = 0; i < count; i++)
            {
                readTrack(is, 1);
                if (clSevere() || !is)
                    break;
            }
            break;
        }
        default:
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, label.c_str());
            break;
        }
        return CL_PacketStep::NEXT;
    });
    if (!ok)
        return -1;
    return finish(is);
}

int CL_Clip::load(std::istream &is, int binary, const char *path)
{
    if (clSevere())
        return -1;
    CL_ClipLoader loader{*this, path};
    loader.reset();
    int result = binary > 0 ? loader.loadBinary(is) : loader.loadText(is);
    // A failed load leaves what was read, at the length of the longest
    // track read (a declared length the file did not fill allocates
    // nothing).
    if (result != 0)
    {
        int longest = 1;
        for (const auto &t : myTracks)
            longest = std::max(longest, t->getLength());
        myTrackLength = std::min(myTrackLength, longest);
    }
    setTrackLength(myTrackLength, 1);
    return result;
}

int CL_Clip::loadFile(const char *path, const VFS_Access &access,
                      bool allowStdin, UT_FrameBudget *frame)
{
    if (!path)
        return -1;
    // The three names of standard input; any other name (a file
    // "stdin_take.clip") is looked up as a file. Standard input is read
    // only for a trusted caller that asks for it (a command line): a
    // synth reads only its archive, and a cook reading a terminal would
    // block the player until someone typed.
    const bool stdinBinary = std::strcmp(path, "stdin.bclip") == 0;
    if (stdinBinary || std::strcmp(path, "stdin.clip") == 0 ||
        std::strcmp(path, "stdin") == 0)
    {
        if (!allowStdin || access.trust != VFS_Trust::TRUSTED)
        {
            UTaddCommonWarning(UT_ERR_CANT_READ_FILE, path);
            return -1;
        }
        return load(std::cin, stdinBinary ? 1 : 0, path);
    }
    if (loadChan(path, access, frame) == 0)
        return 0;
    if (loadAudio(path, 1, access) == 0)
        return 0;
    const char *dot = std::strrchr(path, '.');
    int binary = dot && dot[1] == 'b';
    std::unique_ptr<std::istream> is =
        vfsOpenRead(path, VFS_Purpose::CLIP, access);
    if (!is)
        return -1;
    return load(*is, binary, path);
}

int CL_Clip::loadAudio(const char *path, int checkExtension,
                       const VFS_Access &access)
{
    int kind = CLaudioKind(path);
    if (checkExtension && kind == CL_AUDIO_NONE)
        return -1;
    clearForLoad();
    std::unique_ptr<CL_AudioFile> file =
        CLopenAudioFile(path, "r", nullptr, access);
    if (!file)
    {
        UTaddCommonError(UT_ERR_LOAD_FAILED);
        return -1;
    }
    return loadAudioStreamFile(file.get());
}

int CL_Clip::loadAudioStream(std::istream &is, int kind)
{
    clearForLoad();
    std::unique_ptr<CL_AudioFile> file = CLreadAudio(is, kind);
    if (!file)
    {
        UTaddCommonError(UT_ERR_LOAD_FAILED);
        return -1;
    }
    return loadAudioStreamFile(file.get());
}

int CL_Clip::loadAudioStreamFile(CL_AudioFile *file)
{
    int c = CLgetAudioChannels(file);
    int frames = CLgetAudioFrames(file);
    if (c < 1 || int64_t(c) * std::max(frames, 1) > getLoadSamplesAllowed())
    {
        UTaddCommonError(UT_ERR_LOAD_FAILED, "(more samples than a load allows)");
        return -1;
    }
    myRate = float(CLgetAudioRate(file));
    setTrackLength(frames, 0);
    // The clip is empty: the names chan0 .. are unique as they are, and
    // thousands of channels are added without a search each.
    std::vector<CL_Track *> tracks;
    bool unique = myUniqueNames;
    myUniqueNames = false;
    for (int k = 0; k < c; k++)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "chan%d", k);
        // Zeroed: frames the file does not hold stay 0.
        tracks.push_back(addTrack(name));
    }
    myUniqueNames = unique;
    // Blocks of at most 1024 frames and 65536 values, however many
    // channels the header claims.
    int blockFrames = std::max(1, std::min(1024, 65536 / c));
    std::vector<float> block(size_t(c) * size_t(blockFrames));
    int done = 0;
    while (done < frames)
    {
        int got = CLreadAudioFrames(file, 0, block.data(),
                                    std::min(blockFrames, frames - done));
        if (got < 1)
            break;
        for (int f = 0; f < got; f++)
            for (int k = 0; k < c; k++)
                (*tracks[size_t(k)])(done + f) = block[size_t(c * f + k)];
        done += got;
    }
    return 0;
}

CL_ClipOptions::CL_ClipOptions()
    : myFlag1(1), myFlag2(1), myValue1(0.0f), myValue2(0.0f),
      myTolerance(0.01f), myPattern("*")
{
}

int CL_ClipOptions::load(std::istream &is, int binary)
{
    int version = 0;
    if (binary)
    {
        int32_t v[3];
        float f[3];
        UTread(is, v, 3);
        UTread(is, f, 3);
        if (!is)
            return -1;
        version = v[0];
        if (version != 1 && version != 2)
            return -1;
        myFlag1 = v[1];
        myFlag2 = v[2];
        myValue1 = f[0];
        myValue2 = f[1];
        myTolerance = f[2];
    }
    else
    {
        if (!(is >> version) || (version != 1 && version != 2))
            return -1;
        if (!(is >> myFlag1 >> myFlag2 >> myValue1 >> myValue2 >> myTolerance))
            return -1;
    }
    if (version == 2)
    {
        UT_String pattern;
        if (!pattern.load(is, binary, 0))
            return -1;
        myPattern = pattern.buffer() ? pattern.buffer() : "";
    }
    return 0;
}
