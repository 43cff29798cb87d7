// The print group: cout, printf and sprintf, and the value formatter they
// share. The formatter knows a few conversions (general, fixed and
// hexadecimal, with a width from the format or from an argument) and
// prints vectors and matrices in braces.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace qellib;

namespace qelprint {

constexpr int kMaxWidth = 500;
constexpr int kMaxPrintArgs = 511;
constexpr int kUnset = INT_MIN;

int components(int type)
{
    switch (type) {
    case QEL_TYPE_VECTOR4: return 4;
    case QEL_TYPE_VECTOR: return 3;
    case QEL_TYPE_FLOAT: return 1;
    case QEL_TYPE_MATRIX3: return 9;
    case QEL_TYPE_MATRIX: return 16;
    default: return 0;
    }
}

// The width a conversion uses: 1 .. 500, or none for 0 or less.
inline int usedWidth(int width) { return width == kUnset || width <= 0 ? 0 : std::min(width, kMaxWidth); }

void appendNumber(std::string &out, const char *conv, int width, double v, bool integer,
                  int32_t iv)
{
    char fmt[8] = {'%', '*', 0};
    std::strcat(fmt, conv);
    char buf[kMaxWidth + 400];
    const int w = usedWidth(width);
    int len = integer ? std::snprintf(buf, sizeof(buf), fmt, w, iv)
                      : std::snprintf(buf, sizeof(buf), fmt, w, v);
    if (len > 0)
        out.append(buf, std::min<size_t>((size_t)len, sizeof(buf) - 1));
}

// One value under a conversion: 'g' general, 'f' fixed, 'x' hexadecimal.
// A string is padded to its whole width, but never past limit bytes of
// out (the caller cuts the text there).
void convert(std::string &out, char conv, int width, const void *value, int type,
             size_t limit = QEL_MAX_STRING)
{
    if (!value)
        return;
    switch (type) {
    case QEL_TYPE_INT: {
        const int32_t v = *static_cast<const int32_t *>(value);
        appendNumber(out, conv == 'x' ? "x" : "d", width, 0, true, v);
        return;
    }
    case QEL_TYPE_STRING: {
        const char *s = static_cast<const char *>(value);
        const size_t len = std::strlen(s);
        const size_t w = width == kUnset || width <= 0 ? 0 : (size_t)width;
        if (w > len) {
            const size_t room = out.size() < limit ? limit - out.size() : 0;
            out.append(std::min(w - len, room + 1), ' ');
        }
        out += s;
        return;
    }
    default: break;
    }
    const int count = components(type);
    if (!count)
        return;
    const float *f = static_cast<const float *>(value);
    const char *fc = conv == 'f' ? "f" : "g";
    if (type == QEL_TYPE_FLOAT) {
        appendNumber(out, fc, width, f[0], false, 0);
        return;
    }
    const int row = type == QEL_TYPE_MATRIX3 ? 3 : 4;
    out += '{';
    for (int k = 0; k < count; k++) {
        if (k)
            out += k % row == 0 ? ' ' : ',';
        appendNumber(out, fc, width, f[k], false, 0);
    }
    out += '}';
}

} // namespace qelprint

std::string QELformatText(const char *format, int n, const void *const *values,
                          const int *types, size_t limit)
{
    using namespace qelprint;
    std::string out;
    if (!format)
        return out;
    int a = 0;
    for (const char *p = format; *p; p++) {
        // A text past the limit is cut there: a short format repeating a
        // long string or a wide field would otherwise grow without end.
        if (out.size() >= limit) {
            if (out.size() > limit || *p) {
                out.resize(limit);
                warnStringCut();
            }
            break;
        }
        if (*p != '%') {
            out += *p;
            continue;
        }
        const bool advance = a < n - 1;
        int width = kUnset;
        char conv = 0;
        for (++p; *p; ++p) {
            const char c = *p;
            if (c == '*') {
                if (a < n) {
                    if (types[a] == QEL_TYPE_FLOAT)
                        width = truncToInt(*static_cast<const float *>(values[a]));
                    else if (types[a] == QEL_TYPE_INT)
                        width = *static_cast<const int32_t *>(values[a]);
                }
                ++a;
                continue;
            }
            if (c >= '0' && c <= '9') {
                // Widths grow up to the largest int: numbers use at most
                // 500 columns, strings their whole width.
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
                out += c;
            break;
        }
        // A format ending after "%", a width or "*" ends there.
        if (!*p)
            break;
        if (conv) {
            // A conversion without an argument prints nothing.
            if (a < n)
                convert(out, conv, width, values[a], types[a], limit);
            if (advance)
                ++a;
        }
    }
    if (out.size() > limit) {
        out.resize(limit);
        warnStringCut();
    }
    return out;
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
        strides[count] = inst.isVarying(k) && type != QEL_TYPE_STRING ? QELtypeSize(type) : 0;
        if (inst.isVarying(k))
            anyVarying = 1;
        ++count;
    }
    return count;
}

size_t QELformat(std::ostream &out, const char *format, int n, const void *const *values,
                 const int *types, size_t limit)
{
    const std::string text = QELformatText(format, n, values, types, limit);
    out << text;
    return text.size();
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
    // One instruction prints at most QEL_MAX_STRING bytes a run.
    size_t room = QEL_MAX_STRING;
    forElements(*args, m, [&](const void *const *values) {
        if (!room)
            return;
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
    const std::string text = QELformatText(format, args->count, args->at(0), args->types);
    storeString(inst, 1, text.c_str());
    return argc + 1;
}

int cout(QEL_Instance &inst, QEL_Mask &m)
{
    const int argc = inst.current->count;
    auto args = std::make_unique<PrintArgs>(inst, 0);
    std::string out;
    // At most QEL_MAX_STRING bytes a run, as for printf.
    forElements(*args, m, [&](const void *const *values) {
        for (int k = 0; k < args->count && out.size() <= QEL_MAX_STRING; k++)
            convert(out, 'g', 0, values[k], args->types[k]);
    });
    if (out.size() > QEL_MAX_STRING) {
        out.resize(QEL_MAX_STRING);
        warnStringCut();
    }
    std::ostream &os = printStream(inst);
    os << out;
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
