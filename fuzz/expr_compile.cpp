// Compiles and evaluates arbitrary texts as expressions with the standard
// types, operators and functions installed: every text must end in a
// value or an error number, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        EXPRinitFloat();
        EXPRinitString();
        EXPRinitVector();
        EXPRinitVariableTypes();
    }
    // The language reads NUL-terminated texts; cut at the first NUL.
    std::string text(reinterpret_cast<const char *>(data), size);

    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, text.c_str());
    EXPRclearError();
    EXPRevalFloat(expr);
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
