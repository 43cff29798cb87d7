// The print group: cout, printf and sprintf, and the value formatter they
// share. The formatter knows a few conversions (general, fixed and
// hexadecimal, with a width from the format or from an argument) and
// prints vectors and matrices in braces. All three ops write through one
// output buffer of 4096 bytes and write it out when they end.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

using namespace qellib;

namespace qelprint {

constexpr int kMaxWidth = 500;
constexpr int kMaxPrintArgs = 511;
constexpr int kUnset = INT_MIN;
// The format bytes printf walks in a run, over all its elements: 64 for
// every byte it may print.
constexpr size_t kMaxFormatWalk = 64 * QEL_MAX_STRING;

// What the group knows of each type: the number of float components it
// prints (int and string are printed by their own rules) and the stride
// of a varying value.
constexpr int kComponents[QEL_NUM_TYPES] = {0, 4, 3, 1, 0, 0, 9, 16};
constexpr int kStride[QEL_NUM_TYPES] = {0, 16, 12, 4, 4, 0, 36, 64};
static_assert(QEL_NUM_TYPES == 8 && QEL_TYPE_MATRIX3 == 6 && QEL_TYPE_STRING == 5,
              "the tables follow the type codes");

int components(int type) { return type >= 0 && type < QEL_NUM_TYPES ? kComponents[type] : 0; }
int stride(int type) { return type >= 0 && type < QEL_NUM_TYPES ? kStride[type] : 0; }

// The output buffer every print op writes through. Programs run on one
// thread only (QELcheckThread), so it needs no lock; each op ends by
// writing it out, so it is empty between ops.
//
// room is what the running operation may still print: a short format
// repeating a long string, a wide field or many values would otherwise
// write without end from one instruction. Past it the text is cut, with
// the warning of a cut string. Outside an operation there is no bound.
struct OutputBuffer {
    char bytes[QEL_PRINT_BUFFER_SIZE];
    int count = 0;
    size_t room = SIZE_MAX;
    bool cut = false;

    // The part of n bytes that may still be printed.
    size_t take(size_t n)
    {
        if (n <= room) {
            room -= n;
            return n;
        }
        n = room;
        room = 0;
        if (!cut) {
            cut = true;
            warnStringCut();
        }
        return n;
    }
};
OutputBuffer theBuffer;

// Bounds what is printed while it lives to limit bytes (or less when an
// outer bound has less room left).
class PrintBound {
public:
    explicit PrintBound(size_t limit) : mySavedRoom(theBuffer.room), mySavedCut(theBuffer.cut)
    {
        theBuffer.room = std::min(limit, mySavedRoom);
        theBuffer.cut = false;
        myStart = theBuffer.room;
    }
    ~PrintBound()
    {
        theBuffer.room = mySavedRoom == SIZE_MAX ? SIZE_MAX : mySavedRoom - used();
        // A cut here cuts the outer bound too when it used up its room.
        theBuffer.cut = mySavedCut || (theBuffer.cut && theBuffer.room == 0);
    }
    PrintBound(const PrintBound &) = delete;
    PrintBound &operator=(const PrintBound &) = delete;
    // The bytes printed under this bound so far.
    size_t used() const { return myStart - theBuffer.room; }
    bool cut() const { return theBuffer.cut; }

private:
    size_t mySavedRoom;
    bool mySavedCut;
    size_t myStart = 0;
};

void writeOut(std::ostream &out)
{
    if (theBuffer.count > 0)
        out.write(theBuffer.bytes, theBuffer.count);
    theBuffer.count = 0;
}

void putChar(std::ostream &out, char c)
{
    if (!theBuffer.take(1))
        return;
    if (theBuffer.count + 1 >= QEL_PRINT_BUFFER_SIZE)
        writeOut(out);
    theBuffer.bytes[theBuffer.count++] = c;
}

void putSpaces(std::ostream &out, size_t n)
{
    for (n = theBuffer.take(n); n; n--) {
        if (theBuffer.count + 1 >= QEL_PRINT_BUFFER_SIZE)
            writeOut(out);
        theBuffer.bytes[theBuffer.count++] = ' ';
    }
}

// One number by "%d", "%x", "%f" or "%g" (conv), with the width when it
// is 1 .. 500 (larger counts as 500) and without one when it is 0 or less.
void putNumber(std::ostream &out, char conv, int width, double v, int32_t iv)
{
    char fmt[4] = {'%', '*', conv, 0};
    // 500 columns, or the longest float in "%f" (39 digits, sign, point
    // and six decimals).
    char buf[kMaxWidth + 64];
    const int w = width <= 0 ? 0 : std::min(width, kMaxWidth);
    const int len = conv == 'd'   ? std::snprintf(buf, sizeof(buf), fmt, w, iv)
                    : conv == 'x' ? std::snprintf(buf, sizeof(buf), fmt, w, (unsigned)iv)
                                  : std::snprintf(buf, sizeof(buf), fmt, w, v);
    if (len > 0)
        QELprintText(out, buf, std::min(len, (int)sizeof(buf) - 1));
}

// "{", the components by conv (f or g) in the width, and "}": before
// component k a space when k is a multiple of the row length (3 for the
// nine of a matrix3, else 4), a comma otherwise.
void putTuple(std::ostream &out, char conv, int width, const float *f, int count)
{
    const int row = count == 9 ? 3 : 4;
    putChar(out, '{');
    for (int k = 0; k < count; k++) {
        if (k)
            putChar(out, k % row == 0 ? ' ' : ',');
        putNumber(out, conv, width, f[k], 0);
    }
    putChar(out, '}');
}

// One value under a conversion: 'g' general, 'f' fixed, 'x' hexadecimal.
void convert(std::ostream &out, char conv, int width, const void *value, int type)
{
    if (!value)
        return;
    switch (type) {
    case QEL_TYPE_INT: {
        int32_t v;
        std::memcpy(&v, value, sizeof(v));
        // The fixed conversion prints an integer in decimal too.
        putNumber(out, conv == 'x' ? 'x' : 'd', width, 0, v);
        return;
    }
    case QEL_TYPE_STRING: {
        const char *s = static_cast<const char *>(value);
        const size_t len = std::strlen(s);
        if (width > 0 && (size_t)width > len)
            putSpaces(out, (size_t)width - len);
        // Chunks of at most 1 GiB keep every length an int.
        constexpr size_t kChunk = (size_t)1 << 30;
        for (size_t at = 0; at < len; at += kChunk)
            QELprintText(out, s + at, (int)std::min(kChunk, len - at));
        return;
    }
    default: break;
    }
    const int count = components(type);
    if (!count)
        return;
    const float *f = static_cast<const float *>(value);
    const char fc = conv == 'f' ? 'f' : 'g';
    if (count == 1)
        putNumber(out, fc, width, f[0], 0);
    else
        putTuple(out, fc, width, f, count);
}

} // namespace qelprint

void QELflushPrintBuffer(std::ostream &out) { qelprint::writeOut(out); }

void QELprintText(std::ostream &out, const char *text, int length)
{
    using qelprint::theBuffer;
    if (!text || length <= 0)
        return;
    length = (int)theBuffer.take((size_t)length);
    if (!length)
        return;
    if (theBuffer.count > 0 && theBuffer.count + length >= QEL_PRINT_BUFFER_SIZE)
        qelprint::writeOut(out);
    if (length >= QEL_PRINT_BUFFER_SIZE) {
        out.write(text, length);
        return;
    }
    std::memcpy(theBuffer.bytes + theBuffer.count, text, (size_t)length);
    theBuffer.count += length;
}

void QELprintInt(std::ostream &out, int width, int value)
{
    qelprint::putNumber(out, 'd', width, 0, value);
}

void QELprintFloatF(std::ostream &out, int width, float value)
{
    qelprint::putNumber(out, 'f', width, value, 0);
}

void QELprintFloatG(std::ostream &out, int width, float value)
{
    qelprint::putNumber(out, 'g', width, value, 0);
}

void QELprintTuple(std::ostream &out, int width, const float *components, int count)
{
    qelprint::putTuple(out, 'g', width, components, count);
}

size_t QELformat(std::ostream &out, const char *format, int n, const void *const *values,
                 const int *types, size_t limit)
{
    using namespace qelprint;
    if (!format || !*format) {
        writeOut(out);
        return 0;
    }
    PrintBound bound(limit);
    int a = 0;
    for (const char *p = format; *p && !bound.cut(); p++) {
        if (*p != '%') {
            putChar(out, *p);
            continue;
        }
        const bool advance = a < n - 1;
        int width = kUnset;
        char conv = 0;
        for (++p; *p; ++p) {
            const char c = *p;
            if (c == '*') {
                if (a < n && values[a]) {
                    if (types[a] == QEL_TYPE_FLOAT)
                        width = truncToInt(*static_cast<const float *>(values[a]));
                    else if (types[a] == QEL_TYPE_INT)
                        std::memcpy(&width, values[a], sizeof(width));
                }
                ++a;
                continue;
            }
            if (c >= '0' && c <= '9') {
                // Widths stop growing at the largest int: numbers use at
                // most 500 columns, strings their whole width.
                const int d = c - '0';
                width = (width == kUnset || width < 0)
                            ? d
                            : (int)std::min<long long>((long long)width * 10 + d, INT_MAX);
                continue;
            }
            if (std::strchr("CDGPScdgps", c))
                conv = 'g';
            else if (c == 'F' || c == 'f')
                conv = 'f';
            else if (c == 'X' || c == 'x')
                conv = 'x';
            else
                putChar(out, c);
            break;
        }
        // A format ending after "%", a width or "*" ends there.
        if (!*p)
            break;
        if (conv) {
            // A conversion without an argument prints nothing.
            if (a < n)
                convert(out, conv, width, values[a], types[a]);
            if (advance)
                ++a;
        }
    }
    writeOut(out);
    return bound.used();
}

std::string QELformatText(const char *format, int n, const void *const *values,
                          const int *types, size_t limit)
{
    std::ostringstream text;
    QELformat(text, format, n, values, types, limit);
    return text.str();
}

namespace qelprint {

std::ostream &printStream(const QEL_Instance &inst)
{
    std::ostream *os = inst.getPrintStream();
    return os ? *os : std::cout;
}

} // namespace qelprint

int QELcollectPrintArgs(QEL_Instance &inst, const char **values, int *types, int *strides,
                        int firstArgument, int &anyVarying)
{
    using namespace qelprint;
    const int argc = inst.current->count;
    int count = 0;
    anyVarying = 0;
    for (int k = firstArgument + 1; k <= argc && count < kMaxPrintArgs; k++) {
        // An argument that names no value prints as nothing.
        if (!inst.hasValue(k)) {
            values[count] = nullptr;
            types[count] = QEL_TYPE_UNDEF;
            strides[count] = 0;
            ++count;
            continue;
        }
        const int type = argType(inst, k);
        values[count] = static_cast<const char *>(inst.value(k));
        types[count] = type;
        // A string shares one text across the run (no stride), but a
        // varying one still makes the run print element by element.
        strides[count] = inst.isVarying(k) ? stride(type) : 0;
        if (inst.isVarying(k))
            anyVarying = 1;
        ++count;
    }
    return count;
}

namespace qelprint {

// The value arguments after the first fixed ones: pointers, types and
// strides (the element size of a varying argument, else 0).
struct PrintArgs {
    const char *values[kMaxPrintArgs];
    const void *current[kMaxPrintArgs];
    int types[kMaxPrintArgs];
    int strides[kMaxPrintArgs];
    int count = 0;
    bool anyVarying = false;

    PrintArgs(QEL_Instance &inst, int first)
    {
        int varying = 0;
        count = QELcollectPrintArgs(inst, values, types, strides, first, varying);
        anyVarying = varying != 0;
    }
    // Points the current values at element i.
    const void *const *at(int i)
    {
        for (int k = 0; k < count; k++)
            current[k] = values[k] ? values[k] + (size_t)strides[k] * i : nullptr;
        return current;
    }
};

template <class F> void forElements(PrintArgs &args, QEL_Mask &m, F each)
{
    if (!args.anyVarying || m.n == 1) {
        if (m.inactive < m.n)
            each(args.at(0));
        return;
    }
    for (int i = 0; i < m.n; i++)
        if (!m.bytes[i])
            each(args.at(i));
}

int printfS(QEL_Instance &inst, QEL_Mask &m)
{
    const int argc = inst.current->count;
    const char *format = inst.hasValue(1) ? static_cast<const char *>(inst.value(1)) : "";
    auto args = std::make_unique<PrintArgs>(inst, 1);
    std::ostream &os = printStream(inst);
    // One instruction prints at most QEL_MAX_STRING bytes a run, and walks
    // its format at most kMaxFormatWalk bytes a run: conversions left
    // without a value print nothing, so a long format of them over many
    // elements would otherwise work without end while printing nothing.
    // Past either the text is cut, with the warning of a cut string.
    size_t room = QEL_MAX_STRING;
    const size_t formatLength = std::strlen(format);
    size_t walk = kMaxFormatWalk;
    forElements(*args, m, [&](const void *const *values) {
        if (!room)
            return;
        if (formatLength > walk) {
            room = 0;
            warnStringCut();
            return;
        }
        walk -= formatLength;
        room -= QELformat(os, format, args->count, values, args->types, room);
    });
    os.flush();
    return argc + 1;
}

int sprintfSS(QEL_Instance &inst, QEL_Mask &m)
{
    const int argc = inst.current->count;
    if (m.inactive >= m.n)
        return argc + 1;
    const char *format = inst.hasValue(2) ? static_cast<const char *>(inst.value(2)) : "";
    auto args = std::make_unique<PrintArgs>(inst, 2);
    std::ostringstream text;
    QELformat(text, format, args->count, args->at(0), args->types, QEL_MAX_STRING);
    storeString(inst, 1, text.str().c_str());
    return argc + 1;
}

int cout(QEL_Instance &inst, QEL_Mask &m)
{
    const int argc = inst.current->count;
    auto args = std::make_unique<PrintArgs>(inst, 0);
    std::ostream &os = printStream(inst);
    // At most QEL_MAX_STRING bytes a run, as for printf.
    PrintBound bound(QEL_MAX_STRING);
    forElements(*args, m, [&](const void *const *values) {
        for (int k = 0; k < args->count && !bound.cut(); k++) {
            // A cell that names no value prints nothing.
            if (!values[k])
                continue;
            const int type = args->types[k];
            if (type == QEL_TYPE_FLOAT) {
                QELprintFloatG(os, 0, *static_cast<const float *>(values[k]));
            } else if (type == QEL_TYPE_INT) {
                int32_t v;
                std::memcpy(&v, values[k], sizeof(v));
                QELprintInt(os, 0, v);
            } else if (type == QEL_TYPE_STRING) {
                const char *s = static_cast<const char *>(values[k]);
                QELprintText(os, s, (int)std::min(std::strlen(s), QEL_MAX_STRING));
            } else {
                QELprintTuple(os, 0, static_cast<const float *>(values[k]), components(type));
            }
        }
    });
    writeOut(os);
    os.flush();
    return argc + 1;
}

const int *noRefList(QEL_Op &)
{
    static const int list[] = {QEL_REFLIST_END};
    return list;
}

} // namespace qelprint


void QELaddPrintOps(QEL_Context &ctx)
{
    using namespace qelprint;
    new QEL_Op(ctx, -1, "cout", qelprint::cout, nullptr, nullptr, noRefList, nullptr, QEL_OP_KEEP);
    new QEL_Op(ctx, -2, "printf@S", printfS, nullptr, nullptr, noRefList, nullptr, QEL_OP_KEEP);
    new QEL_Op(ctx, -3, "sprintf@SS", sprintfSS);
}
