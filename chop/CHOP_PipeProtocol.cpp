#include "chop/CHOP_PipeProtocol.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"

namespace {

bool pipeBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal number: sign, digits, point, digits, exponent. Words such as
// "nan" or "inf" are not numbers here.
bool pipeStartsNumber(std::string_view w)
{
    size_t i = 0;
    if (i < w.size() && (w[i] == '+' || w[i] == '-'))
        ++i;
    if (i < w.size() && w[i] == '.')
        ++i;
    return i < w.size() && w[i] >= '0' && w[i] <= '9';
}

// A track named "chan1" (made unique when taken), holding value in every
// sample.
CL_Track *pipeAddChannel(CL_Clip &clip, const char *name, float value)
{
    const std::string use = clip.getTrack(name) ? clip.makeUniqueName(name) : std::string(name);
    const bool unique = clip.getUniqueNames();
    clip.setUniqueNames(false);
    CL_Track *t = clip.addTrack(use.c_str());
    clip.setUniqueNames(unique);
    if (t)
        std::fill(t->getData(), t->getData() + t->getLength(), value);
    return t;
}

} // namespace

void CHOPsplitPipeWords(const char *text, std::vector<std::string_view> &words)
{
    words.clear();
    const char *p = text ? text : "";
    for (;;) {
        while (*p && pipeBlank(*p))
            ++p;
        if (!*p)
            break;
        const char *s = p;
        while (*p && !pipeBlank(*p))
            ++p;
        words.emplace_back(s, size_t(p - s));
    }
}

float CHOPpipeFloat(std::string_view word)
{
    if (!pipeStartsNumber(word))
        return 0.0f;
    const char *b = word.data(), *e = b + word.size();
    if (*b == '+')
        ++b;
    // Decimal only, from the start of the word up to the first character
    // that does not fit; out of range reads as 0.
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
        return 0.0f;
    return (float)v;
}

int CHOPpipeInt(std::string_view word)
{
    const char *b = word.data(), *e = b + word.size();
    if (b != e && *b == '+')
        ++b;
    long long v = 0;
    const std::from_chars_result r = std::from_chars(b, e, v, 10);
    if (r.ec == std::errc::result_out_of_range)
        return b != e && *b == '-' ? -INT_MAX : INT_MAX;
    if (r.ec != std::errc())
        return 0;
    return (int)std::max<long long>(-INT_MAX, std::min<long long>(INT_MAX, v));
}

void CHOPclearPipeClip(CL_Clip &clip)
{
    clip.recycleTracks();
    clip.setRate(60.0f);
    clip.setStart(0.0f);
    clip.setTrackLength(1, 0);
}

CHOP_PipeAction CHOPapplyPipeMessage(CL_Clip &clip, const std::vector<std::string_view> &words,
                                     long long sampleBudget)
{
    if (words.empty())
        return CHOP_PIPE_APPLIED;
    const std::string_view cmd = words[0];
    const size_t n = words.size();
    const long long tracks = clip.getNumTracks();
    if (cmd == "clear") {
        CHOPclearPipeClip(clip);
    } else if (cmd == "rate") {
        if (n != 2)
            return CHOP_PIPE_IGNORED;
        clip.setRate(std::max(CHOPpipeFloat(words[1]), 0.0001f));
    } else if (cmd == "start") {
        if (n != 2)
            return CHOP_PIPE_IGNORED;
        clip.setStart(CHOPpipeFloat(words[1]));
    } else if (cmd == "names") {
        const long long added = (long long)n - 1;
        if (tracks + added > CHOP_PIPE_MAX_TRACKS ||
            (tracks + added) * clip.getTrackLength() > sampleBudget)
            return CHOP_PIPE_IGNORED;
        for (size_t i = 1; i < n; i++)
            pipeAddChannel(clip, std::string(words[i]).c_str(), 0.0f);
    } else if (cmd == "slice") {
        if (std::max(tracks, (long long)n - 1) > CHOP_PIPE_MAX_TRACKS)
            return CHOP_PIPE_IGNORED;
        clip.setTrackLength(1, 0);
        for (size_t k = 0; k + 1 < n; k++) {
            const float v = CHOPpipeFloat(words[k + 1]);
            CL_Track *t = clip.getTrack((int)k);
            if (!t)
                t = pipeAddChannel(clip, "chan1", v);
            if (t)
                (*t)(0) = v;
        }
    } else if (cmd == "block") {
        if (n <= 2)
            return CHOP_PIPE_IGNORED;
        const long long length = CHOPpipeInt(words[1]);
        if (length < 1)
            return CHOP_PIPE_IGNORED;
        const long long values = (long long)n - 2;
        const long long needed = (values + length - 1) / length;
        const long long newLength = std::max(length, (long long)clip.getTrackLength());
        const long long newTracks = std::max(tracks, needed);
        if (newTracks > CHOP_PIPE_MAX_TRACKS || newLength > sampleBudget ||
            newTracks * newLength > sampleBudget)
            return CHOP_PIPE_IGNORED;
        if (clip.getTrackLength() < length)
            clip.setTrackLength((int)length, 0);
        size_t w = 2;
        for (long long track = 0; track < needed; track++) {
            const long long count = std::min(length, values - track * length);
            CL_Track *t = clip.getTrack((int)track);
            if (!t)
                t = pipeAddChannel(clip, "chan1", CHOPpipeFloat(words[w]));
            if (!t)
                return CHOP_PIPE_IGNORED;
            float *data = t->getData();
            for (long long i = 0; i < count; i++)
                data[i] = CHOPpipeFloat(words[w++]);
        }
    } else if (cmd == "script") {
        return CHOP_PIPE_SCRIPT;
    } else if (cmd == "disconnect") {
        return CHOP_PIPE_DISCONNECT;
    } else {
        return CHOP_PIPE_UNKNOWN;
    }
    return CHOP_PIPE_APPLIED;
}

int CHOP_PipeReceiver::feed(const char *bytes, int count)
{
    int answer = 0;
    for (int i = 0; i < count; i++) {
        const char c = bytes[i];
        if (mySkipping) {
            // The rest of an overflowed message: the stream starts again
            // after its terminator.
            mySkipping = c != '\0';
            continue;
        }
        myBuffer[(size_t)myFill++] = c;
        if (c == '\0') {
            const int length = myFill - 1;
            myFill = 0;
            if (handleMessage(myBuffer.data(), length))
                return 2;
        } else if (myFill >= CHOP_PIPE_MESSAGE_MAX) {
            myFill = 0;
            mySkipping = true;
            answer = 1;
        }
    }
    return answer;
}

void CHOP_PipeWriter::number(float v)
{
    // As "%g": six significant digits, the shorter of fixed and exponent
    // forms, trailing zeros dropped.
    char buf[32];
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof(buf), (double)v, std::chars_format::general, 6);
    myBytes.append(buf, r.ec == std::errc() ? (size_t)(r.ptr - buf) : 0);
}

void CHOP_PipeWriter::end(size_t begin)
{
    myBytes.push_back('\0');
    myLongest = std::max(myLongest, myBytes.size() - begin);
}

void CHOP_PipeWriter::clearClip()
{
    const size_t b = myBytes.size();
    myBytes += "clear";
    end(b);
}

void CHOP_PipeWriter::rate(float rate)
{
    const size_t b = myBytes.size();
    myBytes += "rate ";
    number(rate);
    myBytes += ' ';
    end(b);
}

void CHOP_PipeWriter::start(float start)
{
    const size_t b = myBytes.size();
    myBytes += "start ";
    number(start);
    myBytes += ' ';
    end(b);
}

void CHOP_PipeWriter::names(const CL_Clip &clip)
{
    const size_t b = myBytes.size();
    myBytes += "names";
    for (int i = 0; i < clip.getNumTracks(); i++) {
        myBytes += ' ';
        myBytes += clip.getTrack(i)->getName();
    }
    end(b);
}

void CHOP_PipeWriter::slice(const float *values, int count)
{
    const size_t b = myBytes.size();
    myBytes += "slice";
    for (int i = 0; i < count; i++) {
        myBytes += ' ';
        number(values[i]);
    }
    end(b);
}

void CHOP_PipeWriter::block(const CL_Clip &clip)
{
    const size_t b = myBytes.size();
    char buf[32];
    std::snprintf(buf, sizeof(buf), "block %d", clip.getTrackLength());
    myBytes += buf;
    for (int t = 0; t < clip.getNumTracks(); t++) {
        const CL_Track *tr = clip.getTrack(t);
        for (int i = 0; i < tr->getLength(); i++) {
            myBytes += ' ';
            number((*tr)(i));
        }
    }
    end(b);
}

void CHOP_PipeWriter::script(const char *text)
{
    const size_t b = myBytes.size();
    myBytes += "script ";
    myBytes += text ? text : "";
    end(b);
}
