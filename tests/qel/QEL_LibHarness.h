// Calls one library op directly: a data segment with one symbol per
// argument (uniform or varying, values given per element), one instruction
// of cells and a run mask. The values are read back after the call.
#pragma once

#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_Op.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qellibtest {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A context holding every built-in group.
inline std::unique_ptr<QEL_Context> newLibContext(const char *name = "Sop")
{
    QELsetVaryingSize(256);
    QELinstallLibrary();
    auto ctx = std::make_unique<QEL_Context>(name);
    ctx->addOpGroups(QEL_GROUP_ALL);
    return ctx;
}

// A line of a reference script: "<op> <input words> = <result words>",
// every word a hexadecimal bit pattern.
inline void parseRefLine(const std::string &line, std::string &op, std::vector<uint32_t> &in,
                         std::vector<uint32_t> &want)
{
    std::istringstream ls(line);
    std::string w;
    ls >> op;
    bool after = false;
    while (ls >> w) {
        if (w == "=") {
            after = true;
            continue;
        }
        (after ? want : in).push_back((uint32_t)std::stoul(w, nullptr, 16));
    }
}

// Silences QEL errors while it lives.
class MessageSink {
public:
    MessageSink() : mySaved(QELgetErrorHandler()) { QELsetErrorHandler([](const char *) {}); }
    ~MessageSink() { QELsetErrorHandler(mySaved); }

private:
    QEL_MessageHandler mySaved;
};

// One argument: its type letter, kind and words (element after element).
struct Arg {
    char letter = 'F';
    bool varying = false;
    bool constant = false; // a "const" symbol rather than a local
    std::vector<uint32_t> words;
    std::string text; // strings
};

inline uint32_t fw(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float wf(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Uniform values: the components of one element.
inline Arg U(char letter, std::vector<float> comps)
{
    Arg a;
    a.letter = letter;
    for (float f : comps)
        a.words.push_back(fw(f));
    return a;
}
inline Arg UF(float f) { return U('F', {f}); }
inline Arg UI(int32_t i)
{
    Arg a;
    a.letter = 'I';
    a.words.push_back((uint32_t)i);
    return a;
}
inline Arg US(const char *s)
{
    Arg a;
    a.letter = 'S';
    a.text = s;
    return a;
}
// Varying values: the components of every element, one after another.
inline Arg Vy(char letter, std::vector<float> comps)
{
    Arg a = U(letter, comps);
    a.varying = true;
    return a;
}
inline Arg VI(std::vector<int32_t> v)
{
    Arg a;
    a.letter = 'I';
    a.varying = true;
    for (int32_t i : v)
        a.words.push_back((uint32_t)i);
    return a;
}

inline int components(char letter)
{
    switch (letter) {
    case 'V': return 3;
    case 'P': return 4;
    case '3': return 9;
    case '4': return 16;
    default: return 1;
    }
}

// Argument cells that name no value of the data segment, as a hostile
// program could leave them: a label (12 bytes before a block, read as an
// index) and an index far past the segment.
struct NoValueCell {
    const char *what;
    uint32_t flags;
    int value;
};
inline const std::vector<NoValueCell> &noValueCells()
{
    static const std::vector<NoValueCell> cells = {
        {"a label", QEL_CELL_LABEL, -3}, {"an index past the segment", QEL_CELL_SYMBOL, 1 << 20}};
    return cells;
}

class OpCall {
public:
    // n elements; mask bytes (empty: all active).
    OpCall(QEL_Context &ctx, const char *text, std::vector<Arg> args, int n = 1,
           std::vector<uint8_t> mask = {})
        : myArgs(std::move(args)), myMask(n)
    {
        myOp = ctx.findOp(text);
        myMask.clear();
        if ((int)mask.size() == n)
            myMask.setBytes(mask.data());
        myCells.resize(myArgs.size() + 1);
        myCells[0].op = myOp;
        myCells[0].count = (uint16_t)myArgs.size();
        myCells[0].flags = QEL_CELL_INSTRUCTION;
        for (size_t k = 0; k < myArgs.size(); k++) {
            Arg &a = myArgs[k];
            int type = QELtypeFromLetter(a.letter);
            int sym = mySeg.appendSymbol(("a" + std::to_string(k)).c_str(), type,
                                         a.varying    ? QEL_STORE_VARIABLE
                                         : a.constant ? QEL_STORE_CONST
                                                      : QEL_STORE_LOCAL,
                                         nullptr, 0);
            myCells[k + 1].value = sym;
            myCells[k + 1].flags = QEL_CELL_SYMBOL | (a.varying ? QEL_CELL_VARYING : 0);
            if (a.letter == 'S') {
                mySeg.setValue(sym, const_cast<char *>(QELstringAdd(a.text.c_str())));
                myStrings.push_back(sym);
            } else {
                // Room for at least 4 elements, padded, so that a stray
                // access stays inside the buffer and shows as a changed pad.
                size_t need = (size_t)components(a.letter) * (size_t)std::max(n, 1);
                if (a.words.size() < need)
                    a.words.resize(need, fw(-999.0f));
                mySeg.setValue(sym, a.words.data());
            }
        }
        myInst = std::make_unique<QEL_Instance>(nullptr, nullptr);
        myInst->setData(&mySeg);
    }
    ~OpCall()
    {
        for (int sym : myStrings)
            QELstringFree(static_cast<const char *>(mySeg.getValue(sym)));
        for (int sym = 0; sym < mySeg.entries(); sym++)
            mySeg.setValue(sym, nullptr);
    }

    // Runs the masked (default) or unmasked function; returns its cell count.
    int run(bool masked = true)
    {
        if (!myOp)
            return -1; // no such op
        myInst->current = myCells.data();
        return masked ? myOp->getMasked()(*myInst, myMask) : myOp->getUnmasked()(*myInst, myMask);
    }

    // Argument k (0 = the first), element e, component c.
    float f(int k, int e = 0, int c = 0) const
    {
        const Arg &a = myArgs[k];
        return wf(a.words[e * components(a.letter) + c]);
    }
    int32_t i(int k, int e = 0) const { return (int32_t)myArgs[k].words[e]; }
    std::vector<float> comps(int k, int e = 0) const
    {
        std::vector<float> v;
        for (int c = 0; c < components(myArgs[k].letter); c++)
            v.push_back(f(k, e, c));
        return v;
    }
    const char *s(int k) const
    {
        return static_cast<const char *>(mySeg.getValue(myCells[k + 1].value));
    }
    // Runs the op's unmasked dispatch (a 4-wide routine where there is one).
    int runDispatch()
    {
        if (!myOp)
            return -1;
        myInst->current = myCells.data();
        return myOp->unmaskedDispatch(*myInst, myMask, *myOp);
    }
    // Calls the op's code hook (placing: 0, dropping: 1).
    void hook(int release)
    {
        myInst->current = myCells.data();
        if (myOp && myOp->getCodeHook())
            myOp->getCodeHook()(*myInst, release);
    }
    // The words of argument k, to change between runs.
    std::vector<uint32_t> &words(int k) { return myArgs[k].words; }
    // The cell of argument k (0 = the first), to change its kind or index.
    QEL_Cell &cell(int k) { return myCells[size_t(k) + 1]; }
    // The instruction's cells and the data segment they index.
    const std::vector<QEL_Cell> &cells() const { return myCells; }
    const QEL_DataSegment &data() const { return mySeg; }
    QEL_Mask &mask() { return myMask; }
    QEL_Instance &instance() { return *myInst; }
    QEL_Op *op() const { return myOp; }

private:
    std::vector<Arg> myArgs;
    QEL_Mask myMask;
    QEL_Op *myOp = nullptr;
    QEL_DataSegment mySeg;
    std::vector<QEL_Cell> myCells;
    std::vector<int> myStrings;
    std::unique_ptr<QEL_Instance> myInst;
};

} // namespace qellibtest
