#include "chop/CHOP_PipeProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
bool pipeStartsNumber(const char *w)
{
    if (*w == '+' || *w == '-')
        ++w;
    if (*w == '.')
        ++w;
    return *w >= '0' && *w <= '9';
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

void CHOPsplitPipeWords(const char *text, std::vector<std::string> &words)
{
    size_t n = 0;
    const char *p = text ? text : "";
    for (;;) {
        while (*p && pipeBlank(*p))
            ++p;
        if (!*p)
            break;
        const char *s = p;
        while (*p && !pipeBlank(*p))
            ++p;
        if (n < words.size())
            words[n].assign(s, size_t(p - s));
        else
            words.emplace_back(s, size_t(p - s));
        ++n;
    }
    words.resize(n);
}

float CHOPpipeFloat(const char *word)
{
    if (!word || !pipeStartsNumber(word))
        return 0.0f;
    const double v = std::strtod(word, nullptr);
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX)
        return 0.0f;
    return (float)v;
}

int CHOPpipeInt(const char *word)
{
    if (!word)
        return 0;
    errno = 0;
    const long long v = std::strtoll(word, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < -INT_MAX)
        return -INT_MAX;
    return (int)v;
}

void CHOPclearPipeClip(CL_Clip &clip)
{
    clip.recycleTracks();
    clip.setRate(60.0f);
    clip.setStart(0.0f);
    clip.setTrackLength(1, 0);
}

CHOP_PipeAction CHOPapplyPipeMessage(CL_Clip &clip, const std::vector<std::string> &words,
                                     long long sampleBudget)
{
    if (words.empty())
        return CHOP_PIPE_APPLIED;
    const std::string &cmd = words[0];
    const size_t n = words.size();
    const long long tracks = clip.getNumTracks();
    if (cmd == "clear") {
        CHOPclearPipeClip(clip);
    } else if (cmd == "rate") {
        if (n != 2)
            return CHOP_PIPE_IGNORED;
        clip.setRate(std::max(CHOPpipeFloat(words[1].c_str()), 0.0001f));
    } else if (cmd == "start") {
        if (n != 2)
            return CHOP_PIPE_IGNORED;
        clip.setStart(CHOPpipeFloat(words[1].c_str()));
    } else if (cmd == "names") {
        const long long added = (long long)n - 1;
        if (tracks + added > CHOP_PIPE_MAX_TRACKS ||
            (tracks + added) * clip.getTrackLength() > sampleBudget)
            return CHOP_PIPE_IGNORED;
        for (size_t i = 1; i < n; i++)
            pipeAddChannel(clip, words[i].c_str(), 0.0f);
    } else if (cmd == "slice") {
        if (std::max(tracks, (long long)n - 1) > CHOP_PIPE_MAX_TRACKS)
            return CHOP_PIPE_IGNORED;
        clip.setTrackLength(1, 0);
        for (size_t k = 0; k + 1 < n; k++) {
            const float v = CHOPpipeFloat(words[k + 1].c_str());
            CL_Track *t = clip.getTrack((int)k);
            if (!t)
                t = pipeAddChannel(clip, "chan1", v);
            if (t)
                (*t)(0) = v;
        }
    } else if (cmd == "block") {
        if (n <= 2)
            return CHOP_PIPE_IGNORED;
        const long long length = CHOPpipeInt(words[1].c_str());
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
        for (long long i = 0; i < values; i++) {
            const int track = (int)(i / length);
            const int sample = (int)(i % length);
            const float v = CHOPpipeFloat(words[(size_t)(i + 2)].c_str());
            CL_Track *t = clip.getTrack(track);
            if (!t)
                t = pipeAddChannel(clip, "chan1", v);
            if (t)
                (*t)(sample) = v;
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
    char buf[32];
    const int k = std::snprintf(buf, sizeof(buf), "%g", (double)v);
    myBytes.append(buf, (size_t)std::max(0, std::min(k, (int)sizeof(buf) - 1)));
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
