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
#include "util/UT_PatternList.h"

namespace {

// The powers of ten a double holds exactly.
const double thePowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^k as a double (exact for 0 <= k <= 22, within a few units in the
// last place beyond).
double pipePower10(int k)
{
    if (k >= 0 && k <= 22)
        return thePowers[k];
    if (k < 0)
        return 1.0 / pipePower10(-k);
    return thePowers[22] * pipePower10(k - 22);
}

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

void CHOPsplitPipeWords(const char *text, std::vector<std::string_view> &words,
                        UT_PatternList &list)
{
    words.clear();
    const char *p = text ? text : "";
    // Quotes and bracket patterns go through the pattern list; any other
    // text splits the same at its blanks, in place.
    if (std::strpbrk(p, "[\"'")) {
        const int n = list.expand(p, nullptr);
        for (int i = 0; i < n; i++)
            words.emplace_back(list.getName(i));
        return;
    }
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
    // The usual case, at most fifteen digits and a small exponent: the
    // digits and the power of ten are exact doubles, so one division or
    // multiplication rounds once, as a full conversion would.
    {
        const char *q = b;
        const bool negative = *q == '-';
        if (negative)
            ++q;
        unsigned long long m = 0;
        int digits = 0, scale = 0;
        for (; q < e && *q >= '0' && *q <= '9' && digits < 19; ++q, ++digits)
            m = m * 10 + (unsigned)(*q - '0');
        if (q < e && *q == '.')
            for (++q; q < e && *q >= '0' && *q <= '9' && digits < 19; ++q, ++digits, --scale)
                m = m * 10 + (unsigned)(*q - '0');
        if (q < e && (*q == 'e' || *q == 'E')) {
            const char *x = q + 1;
            const bool minus = x < e && *x == '-';
            if (x < e && (*x == '-' || *x == '+'))
                ++x;
            if (x < e && *x >= '0' && *x <= '9') {
                int ex = 0;
                for (; x < e && *x >= '0' && *x <= '9'; ++x)
                    ex = ex < 10000 ? ex * 10 + (*x - '0') : ex;
                scale += minus ? -ex : ex;
            }
        }
        // A word with more digits than were read goes the long way.
        const bool whole = q == e || !(*q >= '0' && *q <= '9');
        if (whole && digits <= 15 && scale >= -22 && scale <= 22) {
            double v = (double)m;
            v = scale >= 0 ? v * thePowers[scale] : v / thePowers[-scale];
            if (std::fabs(v) > FLT_MAX)
                return 0.0f;
            return (float)(negative ? -v : v);
        }
    }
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

int CHOP_PipeReceiver::feed(const char *bytes, int count, int *used)
{
    if (used)
        *used = count;
    for (int i = 0; i < count; i++) {
        const char c = bytes[i];
        if (mySkipping) {
            // The rest of an overflowed message: the stream starts again
            // after its terminator.
            mySkipping = c != '\0';
            continue;
        }
        myBuffer[(size_t)myFill++] = c;
        if (myFill >= CHOP_PIPE_MESSAGE_MAX) {
            // A byte in the buffer's last place overflows, a terminator
            // too: the message and the rest of this feed go. A message
            // cut off at the feed's end is skipped up to its terminator
            // in a later feed, so that no tail is read as a message.
            myFill = 0;
            const char *rest = bytes + i + 1;
            const int left = count - i - 1;
            if (left > 0)
                mySkipping = rest[left - 1] != '\0';
            else
                mySkipping = c != '\0';
            return 1;
        } else if (c == '\0') {
            const int length = myFill - 1;
            myFill = 0;
            const int asked = handleMessage(myBuffer.data(), length);
            if (asked == 1)
                return 2;
            if (asked == 2) {
                if (used)
                    *used = i + 1;
                return 3;
            }
        }
    }
    return 0;
}

namespace {

// "%g" of v the long way.
int pipeExactG(float v, char *out)
{
    const std::to_chars_result r =
        std::to_chars(out, out + 31, (double)v, std::chars_format::general, 6);
    return (int)(r.ptr - out);
}

} // namespace

int CHOPformatPipeNumber(float v, char *out)
{
    // Six significant digits: |v| x 10^(5 - X) rounded to an integer, X
    // the decimal exponent. The double product lies within 1e-9 of the
    // exact one, so the rounding is the exact value's except for a tie
    // closer than that, which takes the exact road with the other odd
    // cases.
    if (!std::isfinite(v))
        return pipeExactG(v, out);
    char *o = out;
    if (std::signbit(v))
        *o++ = '-';
    char digits[8] = {};
    int count = 6;
    int exponent = 0;
    const double a = std::fabs((double)v);
    if (a == 0.0) {
        *o++ = '0';
        return (int)(o - out);
    }
    long long n = 0;
    int e2 = 0;
    std::frexp(a, &e2);
    exponent = (int)std::floor((e2 - 1) * 0.30102999566398120);
    if (a >= pipePower10(exponent + 1))
        exponent++;
    for (int pass = 0; pass < 3; pass++) {
        const int k = 5 - exponent;
        const double scaled = k >= 0 ? a * pipePower10(k) : a / pipePower10(-k);
        const double whole = std::floor(scaled);
        const double frac = scaled - whole;
        if (std::fabs(frac - 0.5) < 1e-6)
            return pipeExactG(v, out);
        n = (long long)whole + (frac > 0.5 ? 1 : 0);
        if (n >= 1000000)
            exponent++;
        else if (n < 100000)
            exponent--;
        else
            break;
    }
    if (n < 100000 || n >= 1000000)
        return pipeExactG(v, out);
    for (int i = 5; i >= 0; i--) {
        digits[i] = char('0' + n % 10);
        n /= 10;
    }
    while (count > 1 && digits[count - 1] == '0')
        count--;
    if (exponent >= -4 && exponent < 6) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; i++)
                *o++ = i < count ? digits[i] : '0';
            if (count > exponent + 1) {
                *o++ = '.';
                for (int i = exponent + 1; i < count; i++)
                    *o++ = digits[i];
            }
        } else {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -exponent - 1; i++)
                *o++ = '0';
            for (int i = 0; i < count; i++)
                *o++ = digits[i];
        }
    } else {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            for (int i = 1; i < count; i++)
                *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int a = exponent < 0 ? -exponent : exponent;
        if (a >= 100)
            *o++ = char('0' + a / 100);
        *o++ = char('0' + (a / 10) % 10);
        *o++ = char('0' + a % 10);
    }
    return (int)(o - out);
}

void CHOP_PipeWriter::number(float v)
{
    char buf[32];
    myBytes.append(buf, (size_t)CHOPformatPipeNumber(v, buf));
}

bool CHOP_PipeWriter::full(size_t begin) const
{
    return myBytes.size() - begin >= (size_t)CHOP_PIPE_MESSAGE_MAX;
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
    for (int i = 0; i < clip.getNumTracks() && !full(b); i++) {
        myBytes += ' ';
        myBytes += clip.getTrack(i)->getName();
    }
    end(b);
}

void CHOP_PipeWriter::slice(const float *values, int count)
{
    const size_t b = myBytes.size();
    myBytes += "slice";
    for (int i = 0; i < count && !full(b); i++) {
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
    for (int t = 0; t < clip.getNumTracks() && !full(b); t++) {
        const CL_Track *tr = clip.getTrack(t);
        for (int i = 0; i < tr->getLength() && !full(b); i++) {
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
    const char *s = text ? text : "";
    myBytes.append(s, std::min(std::strlen(s), (size_t)CHOP_PIPE_MESSAGE_MAX));
    end(b);
}
