// Expression objects, the evaluator that runs compiled programs on a value
// stack, the process-wide error number with its texts, and the typed
// entry points.
#include "EXPR.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Zero means no error. EXPRsetError never puts it back to zero, and while it is nonzero
// EXPRevaluate returns null, even for an error recorded before the call.
int EXPRerrorNumber = 0;

// Entry 0 stands for no error, matching the zero that EXPRsetError ignores, so the order of the
// texts is part of their meaning.
const char *const EXPRerrorTexts[12] = {
    "No error",
    "Syntax error",
    "Bracing error",
    "Unknown function in expression",
    "Unknown operator in expression",
    "Bad data type for function or operation",
    "Invalid number of arguments for function",
    "Unknown error",
    "Expression recursion too deep",
    "Expression stack error",
    "Undefined variable",
    "Division by zero or other bad operation"};

// Told of every error recorded, kept or not (the compiler uses it to
// replay the errors of the dry runs it memoises).
void (*EXPRerrorObserver)(int number) = nullptr;

void
EXPRsetError(int number)
{
    if (number == 0)
        return;
    if (EXPRerrorObserver)
        EXPRerrorObserver(number);
    // The first error wins because later ones are often consequences: an operator whose operand
    // cannot be converted pushes nothing, so run() then finds the stack empty and reports a stack
    // error as well. The observer has already been told of both.
    if (EXPRerrorNumber == 0)
        EXPRerrorNumber = number;
}

namespace {

// The expression being evaluated now, or null. EXPRevaluate saves and restores it around each run,
// so nested evaluations unwind to the outer expression.
EXPR_Expression *theCurrent = nullptr;

// Frees a program, or parks it on the retired list while a walk of this
// expression still runs over it.
void
dropProgram(EXPR_Expression *expr)
{
    EXPR_Instruction *program = expr->program;
    expr->program = nullptr;
    if (!program)
        return;
    if (expr->running > 0) {
        EXPR_Instruction *tail = program;
        while (tail->next)
            tail = tail->next;
        tail->next = expr->retired;
        expr->retired = program;
        return;
    }
    EXPRfreeInstructions(program);
}

// Cells are of two kinds: temporaries made during the run, which whoever pops them must free, and
// constants that belong to the program. The temporary flag tells them apart, which is why the code
// below releases both through EXPRfreeTemporary.
struct Stack {
    EXPR_Value *cell[EXPR_STACK_SIZE];
    int count;
};

// Takes over the cell: on a full stack it is freed here, so the caller must not touch it after the
// call.
void
push(Stack &stack, EXPR_Value *cell)
{
    if (stack.count >= EXPR_STACK_SIZE) {
        EXPRsetError(EXPR_ERR_STACK);
        EXPRfreeTemporary(cell);
        return;
    }
    stack.cell[stack.count++] = cell;
}

EXPR_Value *
pop(Stack &stack)
{
    return stack.count > 0 ? stack.cell[--stack.count] : nullptr;
}

// Pushes a compiled constant; a string to be expanded is expanded now,
// so that the expansion is done again on every evaluation.
void
pushConstant(Stack &stack, EXPR_Value *cell, uint32_t &bits)
{
    bits |= cell->flags & EXPR_FLAG_DEPENDENCY;
    // Unlike push(), nothing is freed on overflow, because the cell is part of the compiled
    // program and is needed by the next evaluation.
    if (stack.count >= EXPR_STACK_SIZE) {
        EXPRsetError(EXPR_ERR_STACK);
        return;
    }
    if ((cell->flags & EXPR_FLAG_EXPAND) &&
        EXPRtypeId(cell) == EXPR_TYPE_STRING) {
        const char *text = cell->data.s ? cell->data.s : "";
        char *expanded = EXPRexpandString(text);
        if (strcmp(expanded, text) == 0) {
            EXPRadoptString(cell, expanded);
            cell->flags &= EXPR_FLAG_EXPAND;
        } else {
            // The expansion goes into a temporary, leaving the compiled cell with its unexpanded
            // text for the next evaluation.
            EXPR_Value *fresh = EXPRnewValue(EXPR_TYPE_STRING);
            fresh->flags |= EXPR_FLAG_TEMPORARY;
            EXPRadoptString(fresh, expanded);
            cell = fresh;
        }
    }
    stack.cell[stack.count++] = cell;
}

// Converts a popped operand or argument to the wanted type, replacing it
// (the old one freed when temporary). False when no conversion exists.
bool
convertOperand(EXPR_Value *&cell, int typeId)
{
    if (EXPRtypeId(cell) == typeId)
        return true;
    EXPR_Value *converted = EXPRconvert(cell, typeId);
    // On failure the cell is left as it was and still belongs to the caller, which has to free it.
    if (!converted)
        return false;
    // EXPRconvert may hand back the cell it was given; freeing it then would leave the caller with
    // a dead pointer.
    if (converted != cell) {
        EXPRfreeTemporary(cell);
        cell = converted;
    }
    return true;
}

// Pops the arguments, converts them to the declared types, runs the handler on a fresh temporary
// and pushes that as the result. Without enough values or a possible conversion it pushes nothing.
void
runCall(Stack &stack, EXPR_Instruction *in, uint32_t &bits)
{
    EXPR_Function *fn = in->u.function;
    int n = fn->argCount > 0 ? fn->argCount : 0;
    // One slot more than the stack can hold: n is at most stack.count once the check below has
    // passed, so even a full stack of arguments leaves room for the closing null.
    EXPR_Value *args[EXPR_STACK_SIZE + 1];
    int popped = 0;

    if (n > stack.count) {
        // Fewer values than arguments: the count is what went wrong.
        while (stack.count > 0)
            EXPRfreeTemporary(pop(stack));
        EXPRsetError(EXPR_ERR_STACK);
        EXPRerrorNumber = EXPR_ERR_ARG_COUNT;
        return;
    }
    // The last argument is on top, so filling from the end restores the written order: for f(1, 2)
    // the first pop gives 2 for args[1], the next gives 1 for args[0].
    for (int i = n - 1; i >= 0; i--) {
        args[i] = pop(stack);
        popped++;
    }
    for (int i = 0; i < n; i++) {
        // A function without a type list takes floats throughout.
        int wanted = fn->argTypes ? fn->argTypes[i] : EXPR_TYPE_FLOAT;
        if (!convertOperand(args[i], wanted)) {
            EXPRsetError(EXPR_ERR_BAD_TYPE);
            for (int k = 0; k < popped; k++)
                EXPRfreeTemporary(args[k]);
            return;
        }
    }
    args[n] = nullptr;

    EXPR_Value *result = EXPRnewValue(fn->resultType);
    result->flags |= EXPR_FLAG_TEMPORARY;
    // A handler may itself evaluate an expression whose calls set their own cache, so the previous
    // one is put back afterwards for the outer call still under way.
    void *savedCache = EXPRgetCallCache();
    EXPRsetCallCache(in->cache);
    if (fn->handler)
        fn->handler(fn, result, args);
    EXPRsetCallCache(savedCache);
    bits |= fn->flags & EXPR_FLAG_DEPENDENCY;
    push(stack, result);
    for (int k = 0; k < n; k++)
        EXPRfreeTemporary(args[k]);
}

// The right operand was pushed last and is popped first. A unary operator uses only that one and
// hands its handler a null left.
void
runOperator(Stack &stack, EXPR_Operator *op, uint32_t &bits)
{
    EXPR_Value *right = pop(stack);
    if (!right) {
        EXPRsetError(EXPR_ERR_STACK);
        return;
    }
    if (!convertOperand(right, op->rightType)) {
        EXPRsetError(EXPR_ERR_BAD_TYPE);
        EXPRfreeTemporary(right);
        return;
    }
    EXPR_Value *left = nullptr;
    if (op->binary) {
        left = pop(stack);
        if (!left) {
            EXPRsetError(EXPR_ERR_STACK);
            EXPRfreeTemporary(right);
            return;
        }
        if (!convertOperand(left, op->leftType)) {
            EXPRsetError(EXPR_ERR_BAD_TYPE);
            EXPRfreeTemporary(left);
            EXPRfreeTemporary(right);
            return;
        }
    }
    bits |= op->flags & EXPR_FLAG_DEPENDENCY;
    EXPR_Value *result = EXPRnewValue(op->resultType);
    result->flags |= EXPR_FLAG_TEMPORARY;
    if (op->handler)
        op->handler(result, left, right);
    EXPRfreeTemporary(left);
    EXPRfreeTemporary(right);
    push(stack, result);
}

// Walks the program; returns the final value or null.
EXPR_Value *
run(EXPR_Expression *expr, uint32_t &bits)
{
    // A well-formed program leaves exactly one value. For 2 + 3 the pushes raise the count to 2,
    // the operator pops 3 as right and 2 as left and pushes 5, and the final pop brings the count
    // to 0. An error does not stop the walk; EXPRevaluate discards the result afterwards.
    Stack stack;
    stack.count = 0;
    // While this is above zero dropProgram retires programs instead of freeing them, since a
    // handler may cause this same expression to be changed or evaluated again.
    expr->running++;
    for (EXPR_Instruction *in = expr->program; in; in = in->next) {
        switch (in->kind) {
        case EXPR_INSTR_PUSH:
            pushConstant(stack, in->u.cell, bits);
            break;
        case EXPR_INSTR_CALL:
            runCall(stack, in, bits);
            break;
        case EXPR_INSTR_OPERATOR:
            runOperator(stack, in->u.op, bits);
            break;
        default:
            break;
        }
    }
    expr->running--;

    EXPR_Value *result = pop(stack);
    if (!result)
        EXPRsetError(EXPR_ERR_STACK);
    if (stack.count > 0) {
        EXPRsetError(EXPR_ERR_STACK);
        while (stack.count > 0)
            EXPRfreeTemporary(pop(stack));
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------------
// Expression objects.

EXPR_Expression *
EXPRnewExpression()
{
    EXPR_Expression *expr =
        (EXPR_Expression *)calloc(1, sizeof(EXPR_Expression));
    if (!expr)
        abort();
    return expr;
}

int
EXPRsetSource(EXPR_Expression *expr, const char *text)
{
    if (!expr)
        return -1;
    EXPRfreeProgram(expr);
    // Copied before the old source is freed, so text may point into that source.
    char *copy = EXPRstrdup(text);
    free(expr->source);
    expr->source = copy;
    expr->flags = 0;
    return 0;
}

void
EXPRfreeProgram(EXPR_Expression *expr)
{
    if (!expr)
        return;
    dropProgram(expr);
    // Retired programs can go only when no walk is left that might still be reading them.
    if (expr->running == 0 && expr->retired) {
        EXPRfreeInstructions(expr->retired);
        expr->retired = nullptr;
    }
}

int
EXPRfreeExpression(EXPR_Expression *expr)
{
    if (!expr)
        return -1;
    if (theCurrent == expr)
        theCurrent = nullptr;
    expr->running = 0;
    EXPRfreeProgram(expr);
    free(expr->source);
    free(expr);
    return 0;
}

EXPR_Expression *
EXPRgetCurrentExpression()
{
    return theCurrent;
}

// ---------------------------------------------------------------------
// Evaluation.

EXPR_Value *
EXPRevaluate(EXPR_Expression *expr)
{
    if (!expr) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return nullptr;
    }
    EXPR_Expression *previous = theCurrent;
    theCurrent = expr;
    uint32_t bits = 0;
    EXPR_Value *result = nullptr;

    // depth counts nested entries into this one expression through evaluateNested, so it stops an
    // expression that refers back to itself. A depth equal to EXPR_MAX_DEPTH still runs; one more
    // is refused.
    if (expr->depth > EXPR_MAX_DEPTH) {
        EXPRsetError(EXPR_ERR_RECURSION);
    } else {
        bool ready = expr->program != nullptr;
        // Compiled on first use and kept; a changed source or a failed evaluation clears the
        // program and leads back here.
        if (!ready) {
            expr->flags = 0;
            if (!expr->source) {
                EXPRsetError(EXPR_ERR_UNKNOWN);
            } else {
                char tokens[EXPR_TOKEN_BUFFER];
                if (EXPRtokenize(expr->source, tokens) < 0) {
                    EXPRsetError(EXPR_ERR_UNKNOWN);
                } else {
                    EXPRfixTokens(tokens);
                    if (EXPRcompile(expr, tokens) < 0)
                        EXPRsetError(EXPR_ERR_UNKNOWN);
                    else
                        ready = true;
                }
            }
        }
        if (ready) {
            // Dependency bits are gathered anew by each run, so those of the previous one are
            // masked off first.
            expr->flags &= EXPR_FLAG_KEEP;
            result = run(expr, bits);
            if (EXPRerrorNumber != 0) {
                // Whatever recorded it: no result, and compile afresh
                // next time.
                EXPRfreeTemporary(result);
                result = nullptr;
                dropProgram(expr);
            }
            if (expr->running == 0 && expr->retired) {
                EXPRfreeInstructions(expr->retired);
                expr->retired = nullptr;
            }
        }
    }

    // Set after a failure too: the evaluated flag says that an attempt was made, not that it gave
    // a value.
    expr->flags |= bits | EXPR_FLAG_EVALUATED;
    theCurrent = previous;
    return result;
}

namespace {

// Runs the evaluation one level deeper for the typed entry points.
EXPR_Value *
evaluateNested(EXPR_Expression *expr)
{
    if (!expr) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return nullptr;
    }
    expr->depth++;
    EXPR_Value *result = EXPRevaluate(expr);
    expr->depth--;
    return result;
}

} // namespace

// Gives 0.0f on failure, so only EXPRerrorNumber tells a failure from a true zero.
float
EXPRevalFloat(EXPR_Expression *expr)
{
    EXPR_Value *result = evaluateNested(expr);
    if (!result)
        return 0.0f;
    float value;
    if (EXPRtypeId(result) == EXPR_TYPE_FLOAT) {
        value = result->data.f;
    } else if (result->type && result->type->convertTo) {
        EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_FLOAT);
        if (result->type->convertTo(cell, result) < 0)
            EXPRsetError(EXPR_ERR_BAD_TYPE);
        value = cell->data.f;
        EXPRfreeValue(cell);
    } else {
        value = result->data.f;
    }
    EXPRfreeTemporary(result);
    // An infinite or NaN value, such as a float division by zero can give, becomes 0.0f with an
    // error and never reaches the caller.
    if (std::isnan(value) || std::isinf(value)) {
        EXPRsetError(EXPR_ERR_BAD_OPERATION);
        return 0.0f;
    }
    return value;
}

// Never returns null: a failure gives an empty string. The caller owns the copy and releases it
// with free.
char *
EXPRevalString(EXPR_Expression *expr)
{
    EXPR_Value *result = evaluateNested(expr);
    const char *text = "";
    EXPR_Value *converted = nullptr;
    if (result) {
        if (EXPRtypeId(result) == EXPR_TYPE_STRING) {
            if (result->data.s)
                text = result->data.s;
        } else {
            converted = EXPRconvert(result, EXPR_TYPE_STRING);
            if (!converted || EXPRtypeId(converted) != EXPR_TYPE_STRING)
                EXPRsetError(EXPR_ERR_BAD_TYPE);
            else if (converted->data.s)
                text = converted->data.s;
        }
    }
    // text may point into result or converted, so it is copied before either is freed.
    char *copy = EXPRstrdup(text);
    if (!copy)
        abort();
    if (converted && converted != result)
        EXPRfreeValue(converted);
    EXPRfreeTemporary(result);
    return copy;
}

// Returns 1 with out filled, or 0 with out untouched.
int
EXPRevalVector(EXPR_Expression *expr, EXPR_Vector &out)
{
    EXPR_Value *result = evaluateNested(expr);
    if (!result)
        return 0;
    int done = 0;
    EXPR_Value *cell = EXPRconvert(result, EXPR_TYPE_VECTOR);
    if (cell && EXPRtypeId(cell) == EXPR_TYPE_VECTOR && cell->data.v) {
        out = *cell->data.v;
        done = 1;
    } else {
        EXPRsetError(EXPR_ERR_BAD_TYPE);
    }
    // A conversion that returned the result itself must not be freed here, as the line below
    // already releases the result.
    if (cell && cell != result)
        EXPRfreeValue(cell);
    EXPRfreeTemporary(result);
    return done;
}

// Follows the same contract as EXPRevalVector; the matrix is copied out before its cell is
// released.
int
EXPRevalMatrix(EXPR_Expression *expr, EXPR_Matrix &out)
{
    EXPR_Value *result = evaluateNested(expr);
    if (!result)
        return 0;
    int done = 0;
    EXPR_Value *cell = EXPRconvert(result, EXPR_TYPE_MATRIX);
    if (cell && EXPRtypeId(cell) == EXPR_TYPE_MATRIX && cell->data.m) {
        out = *cell->data.m;
        done = 1;
    } else {
        EXPRsetError(EXPR_ERR_BAD_TYPE);
    }
    if (cell && cell != result)
        EXPRfreeValue(cell);
    EXPRfreeTemporary(result);
    return done;
}
