// Scanning runs of characters straight in a stream buffer's get area.
//
// Text readers that take a word or a number at a time spend most of their
// time in per-character buffer calls (sgetc, snextc). UTscanStreamRun looks
// at the characters where the buffer holds them and moves the buffer on
// once per run, refilling it through the ordinary calls when it runs dry; a
// buffer that keeps no get area is read one character at a time. The
// stream's state is not touched: callers set eofbit and failbit as the
// formatted extractors would.
#pragma once

#include <cstdio>
#include <streambuf>

// The protected get-area calls of any stream buffer, reached through
// member pointers formed in a derived class (which the access rules allow).
class UT_StreamGetArea : public std::streambuf {
public:
    static char *begin(std::streambuf *sb) { return (sb->*&UT_StreamGetArea::eback)(); }
    static char *next(std::streambuf *sb) { return (sb->*&UT_StreamGetArea::gptr)(); }
    static char *end(std::streambuf *sb) { return (sb->*&UT_StreamGetArea::egptr)(); }
    // Moves the next character on to p, which lies in [next, end].
    static void moveTo(std::streambuf *sb, char *p)
    {
        (sb->*&UT_StreamGetArea::setg)(begin(sb), p, end(sb));
    }
};

// Takes characters while keep(c) holds (c as an unsigned char value; keep
// may hold state, it is called once per character in order) and hands
// each taken run to take(first, last, final): final is false when the run
// reaches the end of the buffer's memory, which the next refill may reuse,
// so the caller copies a run that is not final before it returns. Returns
// the first character not taken, left in the buffer, or EOF.
template <class Keep, class Take>
int
UTscanStreamRun(std::streambuf *sb, Keep &&keep, Take &&take)
{
    for (;;)
    {
        char *p = UT_StreamGetArea::next(sb), *e = UT_StreamGetArea::end(sb);
        if (p == e)
        {
            const int c = sb->sgetc();
            if (c == EOF)
                return EOF;
            if (UT_StreamGetArea::next(sb) == UT_StreamGetArea::end(sb))
            {
                // No get area: one character at a time.
                if (!keep(c))
                    return c;
                const char one = char(c);
                take(&one, &one + 1, false);
                sb->sbumpc();
            }
            continue;
        }
        char *q = p;
        while (q != e && keep((unsigned char)*q))
            ++q;
        take(static_cast<const char *>(p), static_cast<const char *>(q), q != e);
        UT_StreamGetArea::moveTo(sb, q);
        if (q != e)
            return (unsigned char)*q;
    }
}
