/*
 * Builds ops and registers them with a context, and parses the signature text of library
 * definitions. A QEL_Op holds up to three evaluation functions, each reached through a dispatch
 * function that fetches the op's pointer at the call. A definition with a context mask adds its
 * parsed signature to a list in the shared state, which the index lookups at the end read.
 */
#include "qel/QEL_Op.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_State.h"
#include "util/UT_DebugTrace.h"

#include <cstdio>
#include <cstring>

namespace {

const int theDefaultRefList[2] = {0, QEL_REFLIST_END};

int dispatchMasked(QEL_Instance &inst, QEL_Mask &mask, QEL_Op &op)
{
    return op.getMasked()(inst, mask);
}

int dispatchThreeSample(QEL_Instance &inst, QEL_Mask &mask, QEL_Op &op)
{
    return op.getThreeSample()(inst, mask);
}

int dispatchUnmasked(QEL_Instance &inst, QEL_Mask &mask, QEL_Op &op)
{
    return op.getUnmasked()(inst, mask);
}

// Bytes of one value: '3' is nine 4-byte floats, so 36. A string has no fixed size and gives 0; an
// unknown letter gives -1.
int signatureLetterSize(char c)
{
    switch (c) {
    case '3': return 36;
    case '4': return 64;
    case 'F': case 'I': return 4;
    case 'P': return 16;
    case 'S': return 0;
    case 'V': return 12;
    default: return -1;
    }
}

} // namespace

const int *QEL_Op::defaultRefList() { return theDefaultRefList; }

QEL_Op::QEL_Op(QEL_Context &ctx, int argCount, const char *text, QEL_EvalFn masked,
               QEL_EvalFn threeSample, QEL_EvalFn unmasked, QEL_OpInitFn init,
               QEL_CodeHook hook, unsigned flags, int optClass, QEL_GlobalsFn globals)
    : maskedDispatch(dispatchMasked), threeSampleDispatch(dispatchThreeSample),
      unmaskedDispatch(dispatchUnmasked), myText(text ? text : ""), myMasked(masked),
      myThreeSample(threeSample ? threeSample : masked),
      myUnmasked(unmasked ? unmasked : masked), myHook(hook), myGlobals(globals),
      myOptClass(optClass), myArgCount(argCount), myFlags(flags)
{
    // A negative count skips the check. Every character after "@" counts, and a mismatch is only
    // reported: the op is still registered.
    if (argCount >= 0) {
        const char *at = strchr(myText.c_str(), '@');
        int letters = at ? (int)strlen(at + 1) : 0;
        if (letters != argCount)
            fprintf(stderr, "Please check: %s for arguments\n", myText.c_str());
    }
    ctx.addOp(this);
    // The initialiser's return value is stored last, so it replaces a list set through setRefList
    // during the call.
    myRefList = init ? init(*this) : theDefaultRefList;
}

QEL_Op::~QEL_Op() = default;

QEL_OpDefinition::QEL_OpDefinition(const char *t, QEL_DefEvalFn e, int mask,
                                   QEL_DefInitFn i, QEL_DefCleanupFn c, int lvl)
    : text(t ? t : ""), init(i), eval(e), cleanup(c), contextMask(t ? mask : 0),
      level(lvl)
{
    // The signature keeps its own copy of the definition, so it does not depend on this object's
    // lifetime. Null text forces the mask to 0 and is never listed.
    if (contextMask)
        QELstate().signatures.push_back(std::make_unique<QEL_OpSignature>(
            *this, UTgetRegistrationSource()));
}

QEL_OpSignature::QEL_OpSignature(const QEL_OpDefinition &d, const char *src)
    : def(d), source(src && *src ? src : "<unknown>"), valid(d.contextMask)
{
    const std::string &text = def.text;
    size_t at = text.find('@');
    if (at == std::string::npos) {
        fprintf(stderr, "QEL_Op Error: Invalid signature specification -- missing @ in %s",
                text.c_str());
        valid = 0;
        return;
    }
    std::string work = text.substr(0, at + 1);
    std::vector<int> refs;
    std::vector<int> sz;
    int i = 0;
    for (size_t k = at + 1; k < text.size() && i < 4096; k++) {
        char c = text[k];
        if (c == '&' || c == '*') {
            char next = k + 1 < text.size() ? text[k + 1] : 0;
            if (!next || !strchr("FIVP34S", next)) {
                fprintf(stderr, "QEL_Op Error: Invalid reference specification in %s",
                        text.c_str());
                valid = 0;
            }
            // The offset of one keeps a read-and-written argument 0 apart from a written one:
            // "f@&F*VI" gives refs {0, -2}, plain text "f@FVI" and sizes {4, 12, 4}.
            refs.push_back(c == '&' ? i : -(i + 1));
            ++markers;
            if (!next)
                break;
            c = text[++k];
        } else if (!strchr("FIVP34S", c)) {
            fprintf(stderr, "QEL_Op Error: Invalid mnemonic in signature of %s",
                    text.c_str());
            valid = 0;
        }
        // Bad letters are still recorded, with size -1, so that later arguments keep their
        // positions.
        sz.push_back(signatureLetterSize(c));
        work += c;
        ++i;
    }
    plain = work;
    args = i;
    // A valid signature without arguments also leaves refList empty, without even the end value.
    if (valid && i > 0) {
        refList = refs;
        refList.push_back(QEL_REFLIST_END);
        sizes = sz;
    }
}

int QELgetNumOpDefinitions() { return (int)QELstate().signatures.size(); }

const QEL_OpSignature *QELgetOpSignature(int index)
{
    auto &s = QELstate().signatures;
    return index >= 0 && index < (int)s.size() ? s[index].get() : nullptr;
}

const char *QELgetOpDefinitionText(int index)
{
    const QEL_OpSignature *s = QELgetOpSignature(index);
    return s ? s->def.text.c_str() : nullptr;
}

const char *QELgetOpDefinitionSource(int index)
{
    const QEL_OpSignature *s = QELgetOpSignature(index);
    return s ? s->source.c_str() : nullptr;
}

// The mask is the definition's own, still non-zero when parsing failed; the signature's valid
// field tells that.
int QELgetOpDefinitionContextMask(int index)
{
    const QEL_OpSignature *s = QELgetOpSignature(index);
    return s ? s->def.contextMask : 0;
}
