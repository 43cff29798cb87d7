// The channel pipe: text messages over a TCP stream that carry a clip from
// a Pipe Out (the server) to its Pipe In clients. A message is a line of
// blank-separated words ended by one NUL byte; its first word is the
// command ("clear", "rate", "start", "names", "slice", "block", "script",
// "disconnect"). Numbers are written with "%g".
//
// Everything read from the wire is untrusted: a message longer than the
// receiver's buffer is dropped with the rest of its read (the stream
// resynchronises at the next NUL), words expand as bounded name patterns,
// numbers that do not read as finite values read as 0, and "names" and
// "block" never grow the clip past the receiver's track and sample budgets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CL_Clip;
class CL_Track;
class UT_PatternList;

// The receiver's message buffer; a message with its terminator holds at
// most CHOP_PIPE_MESSAGE_MAX - 1 bytes.
constexpr int CHOP_PIPE_MESSAGE_MAX = 8192;
// The most tracks a receiver's clip grows to. The sender is a network peer:
// taken as sent, a "names" message of a bracketed range would add millions
// of tracks in one message; past this count the message is ignored.
constexpr int CHOP_PIPE_MAX_TRACKS = 4096;

// What applying one message asks of the connection.
enum CHOP_PipeAction {
    CHOP_PIPE_APPLIED = 0,    // the clip took the message (or it had no effect)
    CHOP_PIPE_IGNORED = 1,    // wrong word count, or over a budget
    CHOP_PIPE_SCRIPT = 2,     // a "script" message: the caller decides
    CHOP_PIPE_DISCONNECT = 3, // "disconnect"
    CHOP_PIPE_UNKNOWN = 4     // an unknown command: disconnect too
};
static_assert(CHOP_PIPE_UNKNOWN == 4, "pipe actions keep their values");

// Splits text into words as a name pattern is split: at blanks (space,
// tab, line ends), quotes grouping, and a word with a bracketed set or
// numeric range (a[1-3], t[xyz]) expanded into several words, as many as
// a pattern list gives at most. The words point into text, or for a text
// that quotes or expands into list, which must outlive them.
void CHOPsplitPipeWords(const char *text, std::vector<std::string_view> &words,
                        UT_PatternList &list);
// The decimal number at the start of a word; 0 when none or not finite
// as a float.
float CHOPpipeFloat(std::string_view word);
// The decimal integer at the start of a word, saturating at +-2^31-1.
int CHOPpipeInt(std::string_view word);

// Writes v as C's "%g" would (six significant digits, the shorter of the
// fixed and exponent forms, trailing zeros dropped) into out (32 bytes);
// the length.
int CHOPformatPipeNumber(float v, char *out);

// Applies the message words to clip. The sample budget bounds the clip's
// tracks x length after a "block" or "names".
CHOP_PipeAction CHOPapplyPipeMessage(CL_Clip &clip, const std::vector<std::string_view> &words,
                                     long long sampleBudget);
// The clip as a new connection and "clear" leave it: rate 60, start 0,
// length 1, no tracks (recycled).
void CHOPclearPipeClip(CL_Clip &clip);

// Frames the bytes of a stream into messages. The buffer survives
// between feeds, so a message split over reads is handled once.
class CHOP_PipeReceiver {
public:
    CHOP_PipeReceiver() : myBuffer(CHOP_PIPE_MESSAGE_MAX) {}
    virtual ~CHOP_PipeReceiver() {}

    // Feeds bytes. Answers 0 when every byte was taken; 1 when a message
    // overflowed the buffer (it and the rest of the feed are dropped; the
    // stream starts again after the next terminator); 2 when a message
    // asked to disconnect (the rest are dropped with the connection); 3
    // when a message asked to pause: *used (when given) receives the bytes
    // taken, and the caller feeds the rest later.
    int feed(const char *bytes, int count, int *used = nullptr);
    // Forgets a partial message.
    void resetMessage()
    {
        myFill = 0;
        mySkipping = false;
    }
    int getFill() const { return myFill; }

protected:
    // One complete message (NUL-terminated, length bytes); answers 0 to go
    // on, 1 to stop feeding (the connection goes), 2 to pause after it.
    virtual int handleMessage(const char *text, int length) = 0;

private:
    std::vector<char> myBuffer;
    int myFill = 0;
    bool mySkipping = false;
};

// Builds the sender's messages: each appended whole, terminator included.
// A message that passes the receiver's buffer can never be read, so its
// filling stops there: it is longer than CHOP_PIPE_MESSAGE_MAX - 1 bytes
// (longest() tells) and holds no more than a number past that.
class CHOP_PipeWriter {
public:
    void clear() { myBytes.clear(); }
    const std::string &bytes() const { return myBytes; }
    // "clear".
    void clearClip();
    // "rate %g " / "start %g ".
    void rate(float rate);
    void start(float start);
    // "names" and " name" per track.
    void names(const CL_Clip &clip);
    // "slice" and " %g" per value.
    void slice(const float *values, int count);
    // "block %d" then " %g" of every sample, track after track.
    void block(const CL_Clip &clip);
    // "script " and the text.
    void script(const char *text);
    // The length of the longest message appended since clear().
    size_t longest() const { return myLongest; }
    void resetLongest() { myLongest = 0; }

private:
    void number(float v);
    // Whether the message begun at begin has passed the receiver's buffer.
    bool full(size_t begin) const;
    void end(size_t begin);

    std::string myBytes;
    size_t myLongest = 0;
};
