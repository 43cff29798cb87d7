// Compiles and evaluates arbitrary texts as expressions with the standard
// types, operators and functions installed: every text must end in a
// value or an error number, never a crash, a hang or a leak. $FZA and $FZB
// are variables read from float addresses, as the channel manager's time
// and frame are: float programs over them run from their register form,
// and their values move between evaluations (through infinities and NaNs,
// which send a run to the variable's conversion, failing or not).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"

namespace {

enum { FUZZ_DIRECT_ID = 60 };

float theA = 0.0f;
float theB = 0.0f;
float theBConverted = 0.0f;  // what $B converts to when its address has a NaN

EXPR_Value *
directFromText(const char *name)
{
    float *where = !strcmp(name, "FZA")   ? &theA
                   : !strcmp(name, "FZB") ? &theB
                                          : nullptr;
    if (!where)
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(FUZZ_DIRECT_ID);
    cell->data.p = where;
    cell->flags |= EXPR_FLAG_TIME;
    return cell;
}

// $FZA converts to its value (so a NaN there fails the conversion); $FZB to
// theBConverted, which it stores at its address.
int
directConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    if (EXPRtypeId(dest) != EXPR_TYPE_FLOAT)
        return -1;
    float v = *(const float *)src->data.p;
    if (src->data.p == &theB && std::isnan(v))
        v = theB = theBConverted;
    if (std::isnan(v))
        return -1;
    dest->data.f = v;
    return 0;
}

const float *
directAddress(const EXPR_Value *cell)
{
    return (const float *)cell->data.p;
}

EXPR_Type theDirectType = {FUZZ_DIRECT_ID, "fuzzDirect", nullptr, nullptr,
                           directFromText, directConvertTo, nullptr,
                           nullptr, nullptr, "", nullptr, directAddress};

// The values the variables take from one evaluation to the next.
const float theValues[] = {0.5f, -0.0f, 3.0f, INFINITY, 1e38f, NAN,
                           -2.25f, 7.0f};
const int theValueCount = (int)(sizeof(theValues) / sizeof(theValues[0]));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        EXPRinitFloat();
        EXPRinitString();
        EXPRinitVector();
        EXPRinitVariableTypes();
        EXPRaddVariableType(&theDirectType, 1);
    }
    // The language reads NUL-terminated texts; cut at the first NUL.
    std::string text(reinterpret_cast<const char *>(data), size);

    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, text.c_str());
    // The first run compiles; the next ones take the compiled program with
    // the variables moving.
    for (int run = 0; run < 4; run++) {
        theA = theValues[(size + run) % theValueCount];
        theB = theValues[(size + 3 * run + 1) % theValueCount];
        theBConverted = theValues[(size + run + 5) % theValueCount];
        EXPRclearError();
        EXPRevalFloat(expr);
    }
    // A second run takes the compiled program (or compiles again after a
    // failure).
    EXPRclearError();
    char *s = EXPRevalString(expr);
    if (!s)
        abort();
    free(s);
    EXPR_Vector v;
    EXPR_Matrix m;
    EXPRclearError();
    EXPRevalVector(expr, v);
    EXPRclearError();
    EXPRevalMatrix(expr, m);
    EXPRfreeExpression(expr);
    EXPRclearError();
    UTgetErrorManager()->clearErrors();
    return 0;
}
