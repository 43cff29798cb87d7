#include "util/UT_Diagnostic.h"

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
