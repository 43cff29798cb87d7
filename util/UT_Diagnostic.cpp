#include "util/UT_Diagnostic.h"
#include "util/UT_FontText.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// Writers on several threads keep their lines whole.
std::mutex &diagnosticLock()
{
    static std::mutex theLock;
    return theLock;
}

void writeFormatted(std::ostream &os, const char *format, va_list args)
{
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (n >= int(sizeof small)) {
        text.resize(size_t(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(size_t(n));
    } else if (n > 0) {
        text.assign(small, size_t(n));
    }
    va_end(again);
    std::lock_guard<std::mutex> guard(diagnosticLock());
    os.write(text.data(), std::streamsize(text.size()));
    os.flush();
}

} // namespace

std::ostream &UTerrorStream()
{
    return std::cerr;
}

std::ostream &UTmessageStream()
{
    return std::cout;
}

void UTprintError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeFormatted(UTerrorStream(), format, args);
    va_end(args);
}

void UTprintMessage(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeFormatted(UTmessageStream(), format, args);
    va_end(args);
}

std::string UTprintableText(const char *text, bool keepLines)
{
    std::string out = text ? text : "";
    for (size_t i = 0; i < out.size(); i++) {
        const unsigned char u = static_cast<unsigned char>(out[i]);
        if (u < 0x20 || u == 0x7f) {
            if (!(keepLines && (u == '\n' || u == '\t')))
                out[i] = ' ';
            continue;
        }
        if (u < 0x80)
            continue;
        // A whole character stays, but U+0080 to U+009F (c2 80 .. c2 9f)
        // goes as both its bytes.
        const size_t n = UTutf8SequenceAt(out.data(), out.size(), i);
        if (n == 2 && u == 0xc2 &&
            static_cast<unsigned char>(out[i + 1]) < 0xa0) {
            out[i] = out[i + 1] = ' ';
            i++;
        } else if (n > 0) {
            i += n - 1;
        } else if (u < 0xa0) {
            // A byte of no whole character (a stray continuation, the tail
            // of a cut, overlong or otherwise invalid sequence) stands for
            // itself: from 0x80 to 0x9f an 8-bit terminal's C1 control.
            out[i] = ' ';
        }
    }
    return out;
}
