// A small op group for the runtime's tests, built like the library groups:
// each op runs the element loop (a varying result over the active
// elements, a uniform result once unless every element is inactive) and
// returns 1 + its argument count.
#pragma once

#include "qel/QEL_Code.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"

#include <cstring>
#include <utility>
#include <vector>

namespace qeltest {

// The ops cast a symbol's storage to arrays of these types, so each must be exactly its floats
// with nothing added: element i of a Vec3 array starts at float 3 * i.
struct Vec3 { float v[3]; };
struct Vec4 { float v[4]; };
struct Mat3 { float v[9]; };
struct Mat4 { float v[16]; };

// What the keep-flag op "emit@F" saw: (element, value) per active element,
// or (-1, value) for a uniform operand.
inline std::vector<std::pair<int, float>> &emitted()
{
    // A static inside an inline function is one object for the whole program. Entries stay until a
    // caller clears them.
    static std::vector<std::pair<int, float>> sink;
    return sink;
}

// Calls of the code hook of "hooked@FF": placed, released.
inline int *hookCalls()
{
    static int calls[2] = {0, 0};
    return calls;
}

// The caller names R and the input types; F and the indexes are deduced. A stride of 0 keeps a
// uniform input at its first value: for element 7, a varying input reads entry 7 and a uniform one
// entry 0.
template <class R, class... In, class F, size_t... I>
void callAt(F f, R &out, void *const *in, const int *stride, int i, std::index_sequence<I...>)
{
    out = f(static_cast<In *>(in[I])[i * stride[I]]...);
}

// r = f(a, b, ...) over the elements, as the library's element loop does.
template <class R, class... In, class F>
int elementLoop(QEL_Instance &inst, QEL_Mask &m, F f)
{
    // The arrays below have one entry more than there are inputs, so an op without inputs does not
    // give an array of length zero.
    constexpr int nin = sizeof...(In);
    R *r = static_cast<R *>(inst.value(1));
    void *in[nin + 1] = {};
    int stride[nin + 1] = {};
    for (int k = 0; k < nin; k++) {
        // Arguments are numbered from 1 and the result is argument 1, so input k is argument k +
        // 2.
        in[k] = inst.value(k + 2);
        stride[k] = inst.isVarying(k + 2) ? 1 : 0;
    }
    auto seq = std::index_sequence_for<In...>();
    // A nonzero byte in the mask marks an inactive element, and its old result must stay as it
    // was.
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                callAt<R, In...>(f, r[i], in, stride, i, seq);
    } else if (m.inactive < m.n) {
        // One call writes a uniform result, reading element 0 of each input. It also serves a
        // varying result when there is a single element.
        callAt<R, In...>(f, r[0], in, stride, 0, seq);
    }
    // The op's own cell, the result and the inputs: 3 for set@FF, 4 for dot@FVV. The same number
    // is returned when no element was active, since the cells are there all the same.
    return 2 + nin;
}

template <class T> int setOp(QEL_Instance &inst, QEL_Mask &m)
{
    return elementLoop<T, T>(inst, m, [](T a) { return a; });
}

// A string has one value for all elements, so there is no loop, and one active element is enough
// to set it.
inline int setString(QEL_Instance &inst, QEL_Mask &m)
{
    if (m.inactive >= m.n)
        return 3;
    QEL_DataSegment *seg = inst.getData();
    int dst = inst.arg(1).value;
    const char *src = static_cast<const char *>(inst.value(2));
    const char *old = static_cast<const char *>(seg->getValue(dst));
    // The new string is added before the old one is freed. In the other order, setting a symbol to
    // the string it already holds would free that string before adding it.
    seg->setValue(dst, const_cast<char *>(QELstringAdd(src)));
    QELstringFree(old);
    return 3;
}

// r = f(r, b): the in-place updates.
template <class R, class B, class F>
int updateLoop(QEL_Instance &inst, QEL_Mask &m, F f)
{
    R *r = static_cast<R *>(inst.value(1));
    const B *b = static_cast<const B *>(inst.value(2));
    int sb = inst.isVarying(2) ? 1 : 0;
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = f(r[i], b[i * sb]);
    } else if (m.inactive < m.n) {
        r[0] = f(r[0], b[0]);
    }
    return 3;
}

inline int addFF(QEL_Instance &inst, QEL_Mask &m)
{
    return updateLoop<float, float>(inst, m, [](float a, float b) { return a + b; });
}

inline int addVV(QEL_Instance &inst, QEL_Mask &m)
{
    return updateLoop<Vec3, Vec3>(inst, m, [](Vec3 a, Vec3 b) {
        return Vec3{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}};
    });
}

inline int subVV(QEL_Instance &inst, QEL_Mask &m)
{
    return updateLoop<Vec3, Vec3>(inst, m, [](Vec3 a, Vec3 b) {
        return Vec3{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}};
    });
}

inline int mulVF(QEL_Instance &inst, QEL_Mask &m)
{
    return updateLoop<Vec3, float>(inst, m, [](Vec3 a, float s) {
        return Vec3{{a.v[0] * s, a.v[1] * s, a.v[2] * s}};
    });
}

inline int dotFVV(QEL_Instance &inst, QEL_Mask &m)
{
    return elementLoop<float, Vec3, Vec3>(inst, m, [](Vec3 a, Vec3 b) {
        // Products and sums are taken in double and rounded to float once, at the end.
        return (float)((double)a.v[0] * b.v[0] + (double)a.v[1] * b.v[1] +
                       (double)a.v[2] * b.v[2]);
    });
}

inline int ltIFF(QEL_Instance &inst, QEL_Mask &m)
{
    // Gives 1 or 0 as an int, the form an "if" line takes as its condition. A NaN on either side
    // gives 0.
    return elementLoop<int32_t, float, float>(
        inst, m, [](float a, float b) { return (int32_t)(a < b); });
}

// Always varying, never folded: the element's number.
inline int elemF(QEL_Instance &inst, QEL_Mask &m)
{
    float *r = static_cast<float *>(inst.value(1));
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = (float)i;
    } else if (m.inactive < m.n) {
        // A uniform result gets 0, the number of the first element.
        r[0] = 0.0f;
    }
    return 2;
}

// Keeps: records what it sees.
inline int emitF(QEL_Instance &inst, QEL_Mask &m)
{
    const float *a = static_cast<const float *>(inst.value(1));
    // There is no test of m.n > 1 here, so a varying operand with a single element is recorded as
    // (0, value); -1 is kept for uniform ones.
    if (inst.isVarying(1)) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                emitted().push_back({i, a[i]});
    } else if (m.inactive < m.n) {
        emitted().push_back({-1, a[0]});
    }
    return 2;
}

inline void hookFF(QEL_Instance &, int release) { ++hookCalls()[release ? 1 : 0]; }

// Variable count: r = the sum of the other arguments.
inline int sumF(QEL_Instance &inst, QEL_Mask &m)
{
    // The count includes the result but not the op, so the terms are arguments 2 to argc. "sum@FFF
    // a b b" has argc 3, adds two terms and returns 4; with the result alone the sum is 0.
    int argc = inst.current->count;
    float *r = static_cast<float *>(inst.value(1));
    auto at = [&](int k, int i) {
        const float *p = static_cast<const float *>(inst.value(k));
        return inst.isVarying(k) ? p[i] : p[0];
    };
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = 0; i < m.n; i++) {
            // An inactive element is skipped before its terms are added up.
            if (m.bytes[i])
                continue;
            float s = 0;
            for (int k = 2; k <= argc; k++)
                s += at(k, i);
            r[i] = s;
        }
    } else if (m.inactive < m.n) {
        float s = 0;
        for (int k = 2; k <= argc; k++)
            s += at(k, 0);
        r[0] = s;
    }
    return 1 + argc;
}

// "pair@FFF a b s": a = s and b = s, both written.
inline int pairF(QEL_Instance &inst, QEL_Mask &m)
{
    const float *s = static_cast<const float *>(inst.value(3));
    const bool vs = inst.isVarying(3);
    // Each target is tested for itself, so one may be varying and the other uniform in the same
    // call.
    for (int k = 1; k <= 2; k++) {
        float *r = static_cast<float *>(inst.value(k));
        if (inst.isVarying(k) && m.n > 1) {
            for (int i = 0; i < m.n; i++)
                if (!m.bytes[i])
                    r[i] = s[vs ? i : 0];
        } else if (m.inactive < m.n) {
            r[0] = s[0];
        }
    }
    return 4;
}

// The list names the written arguments counted from 0, so 0 and 1 are a and b, which inst.value()
// knows as 1 and 2. It is static because the caller gets a pointer into it.
inline const int *pairRefList(QEL_Op &)
{
    static const int list[3] = {0, 1, QEL_REFLIST_END};
    return list;
}

// An empty list: emit@F writes none of its arguments. Its effect lies outside the program's
// symbols, which is why it is registered with QEL_OP_KEEP.
inline const int *emitRefList(QEL_Op &)
{
    static const int list[1] = {QEL_REFLIST_END};
    return list;
}

// Registers the fixture group in ctx.
inline void addTestOps(QEL_Context &ctx)
{
    new QEL_Op(ctx, 2, "set@FF", setOp<float>);
    new QEL_Op(ctx, 2, "set@VV", setOp<Vec3>);
    new QEL_Op(ctx, 2, "set@PP", setOp<Vec4>);
    new QEL_Op(ctx, 2, "set@II", setOp<int32_t>);
    new QEL_Op(ctx, 2, "set@33", setOp<Mat3>);
    new QEL_Op(ctx, 2, "set@44", setOp<Mat4>);
    new QEL_Op(ctx, 2, "set@SS", setString);
    new QEL_Op(ctx, 2, "add@FF", addFF, nullptr, nullptr, nullptr, nullptr, QEL_OP_READBACK,
               QEL_OPT_ZERO_IDENTITY);
    new QEL_Op(ctx, 2, "add@VV", addVV, nullptr, nullptr, nullptr, nullptr, QEL_OP_READBACK,
               QEL_OPT_ZERO_IDENTITY);
    new QEL_Op(ctx, 2, "sub@VV", subVV, nullptr, nullptr, nullptr, nullptr, QEL_OP_READBACK,
               QEL_OPT_ZERO_IDENTITY);
    new QEL_Op(ctx, 2, "mul@VF", mulVF, nullptr, nullptr, nullptr, nullptr, QEL_OP_READBACK,
               QEL_OPT_ONE_IDENTITY);
    new QEL_Op(ctx, 3, "dot@FVV", dotFVV);
    new QEL_Op(ctx, 3, "lt@IFF", ltIFF);
    new QEL_Op(ctx, 1, "elem@F", elemF, nullptr, nullptr, nullptr, nullptr,
               QEL_OP_ALWAYS_VARYING, QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 1, "emit@F", emitF, nullptr, nullptr, emitRefList, nullptr, QEL_OP_KEEP);
    new QEL_Op(ctx, 2, "hooked@FF", setOp<float>, nullptr, nullptr, nullptr, hookFF);
    // The count of -1 lets the op take a variable number of arguments, although its name spells
    // out three.
    new QEL_Op(ctx, -1, "sum@FFF", sumF);
    new QEL_Op(ctx, 3, "pair@FFF", pairF, nullptr, nullptr, pairRefList);
}

// A context holding the control ops and the fixture group.
inline QEL_Context *newTestContext(const char *name = "Sop")
{
    QELsetVaryingSize(256);
    QEL_Context *ctx = new QEL_Context(name);
    ctx->addOpGroups(QEL_GROUP_ALL);
    addTestOps(*ctx);
    return ctx;
}

} // namespace qeltest

namespace qeltest {

// A family context with two varying float globals, P (read) and out.
class FamilyContext : public QEL_Context {
public:
    // Unlike newTestContext, this does not set the varying size; a test that depends on it must
    // set it first.
    FamilyContext() : QEL_Context("Sop")
    {
        addOpGroups(QEL_GROUP_ALL);
        addTestOps(*this);
    }
    int getNumGlobals() const override { return 2; }
    const char *getGlobalName(int i) const override { return i ? "out" : "P"; }
    int getGlobalType(int) const override { return QEL_TYPE_FLOAT; }
    int getGlobalStorage(int) const override { return QEL_STORE_GVARIABLE; }
    int getGlobalAccess(int i) const override { return i ? 3 : 1; }
    // Since the globals are declared here, a program's text can name P and out without a _decl
    // line.
    void declareGlobals(QEL_Code &code) override
    {
        for (int i = 0; i < getNumGlobals(); i++)
            code.getData().addSymbol(getGlobalName(i), getGlobalType(i), getGlobalStorage(i),
                                     nullptr, false);
    }
};

// Reads assembly text into a program owned by ctx; null when it fails.
inline QEL_Code *loadText(QEL_Context &ctx, const std::string &text)
{
    auto code = std::make_unique<QEL_Code>(ctx);
    // A program that fails is destroyed on return, so a caller who wants to look at what was read
    // before the failure must build the QEL_Code itself.
    if (!code->loadText(text.c_str()))
        return nullptr;
    return ctx.adoptCode(std::move(code));
}

// Collects QEL errors and warnings while it lives.
class MessageLog {
public:
    MessageLog()
    {
        mySavedError = QELgetErrorHandler();
        mySavedWarning = QELgetWarningHandler();
        QELsetErrorHandler([](const char *m) { errors().push_back(m); });
        QELsetWarningHandler([](const char *m) { warnings().push_back(m); });
        errors().clear();
        warnings().clear();
    }
    ~MessageLog()
    {
        QELsetErrorHandler(mySavedError);
        QELsetWarningHandler(mySavedWarning);
    }
    static std::vector<std::string> &errors()
    {
        static std::vector<std::string> list;
        return list;
    }
    static std::vector<std::string> &warnings()
    {
        static std::vector<std::string> list;
        return list;
    }
    // Errors come before warnings whatever order they were sent in, each on its own line after "E:
    // " or "W: ".
    static std::string all()
    {
        std::string s;
        for (auto &e : errors())
            s += "E: " + e + "\n";
        for (auto &w : warnings())
            s += "W: " + w + "\n";
        return s;
    }

private:
    QEL_MessageHandler mySavedError;
    QEL_MessageHandler mySavedWarning;
};

} // namespace qeltest
