// The operator registry (one list per precedence level), the process-wide
// function table with its name-sorted list, the call cache word and the
// string expander.
#include "expr/EXPR.h"

#include "util/UT_DebugTrace.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_PtrArray.h"
#include "util/UT_SymbolTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The call-site cache data of the running call (the evaluator defines it
// and sets it directly around each handler call).
extern SYS_THREAD_POD void *EXPRcallCacheData;

namespace {

// Each level is a singly linked list threaded through the records' own next fields, newest record
// first. The records are linked in place and not copied, so an operator must stay alive for as
// long as it is registered.
EXPR_Operator *theOperators[EXPR_NUM_LEVELS] = {};

// The table and the sorted list live for the whole run; they are made on
// first use so that registrations from static initialisers find them.
UT_SymbolTable &
functionTable()
{
    static UT_SymbolTable *table = new UT_SymbolTable(1024);
    return *table;
}

UT_PtrArray &
sortedFunctions()
{
    static UT_PtrArray *list = new UT_PtrArray();
    return *list;
}

// Starts true so that the first query builds the list. Adding or removing a function sets it
// again, and refreshSorted clears it once the list matches the table.
bool theSortedStale = true;

EXPR_StringExpander theExpander = nullptr;
EXPR_EnvironmentLookup theEnvironmentLookup = nullptr;

// Traversal callback: data is the list that refreshSorted passes in, and each value is the
// descriptor pointer that EXPRaddFunction stored. The list therefore shares its descriptors with
// the table and owns none of them.
int
appendEntry(UT_SymbolEntry *entry, const char *, void *data)
{
    ((UT_PtrArray *)data)->append(entry->value);
    return 1;
}

// The sort passes the addresses of two array slots, and each slot holds a descriptor pointer,
// hence the double indirection.
int
compareByName(const void *a, const void *b)
{
    const EXPR_Function *fa = *(const EXPR_Function *const *)a;
    const EXPR_Function *fb = *(const EXPR_Function *const *)b;
    // strcmp compares bytes as unsigned char.
    return strcmp(fa->name, fb->name);
}

// Rebuilds the list from the table, but only after a change, so a loop over EXPRgetFunction sorts
// once and not on every index. The list must be emptied first, or the earlier entries would appear
// twice.
void
refreshSorted()
{
    if (!theSortedStale)
        return;
    UT_PtrArray &list = sortedFunctions();
    list.clear();
    functionTable().traverse(appendEntry, &list);
    list.sort(compareByName);
    theSortedStale = false;
}

// Takes an operator record off whichever level list holds it, so that
// registering the same record again cannot make a list a loop.
void
unlinkOperator(EXPR_Operator *op)
{
    // All levels are searched because a record may be registered again at a different level from
    // the one it is on now.
    for (int level = 0; level < EXPR_NUM_LEVELS; level++)
        for (EXPR_Operator **pp = &theOperators[level]; *pp; pp = &(*pp)->next)
            if (*pp == op) {
                *pp = op->next;
                op->next = nullptr;
                return;
            }
}

} // namespace

// ---------------------------------------------------------------------
// Operators.

void
EXPRaddOperator(EXPR_Operator *op, int level)
{
    if (level < 0 || level >= EXPR_NUM_LEVELS) {
        UTprintMessage("PROGRAMMING ERROR: Op %d not in 0 to %d\n", level,
                       EXPR_NUM_LEVELS - 1);
        return;
    }
    if (!op)
        return;
    // This has to come before op->next is overwritten. If op were already the head of this list,
    // linking it again would make it point to itself and every walk would spin.
    unlinkOperator(op);
    // Pushing at the head means that a later operator with the same token and operand types is met
    // before the earlier one when a search starts at the head.
    op->next = theOperators[level];
    theOperators[level] = op;
}

void
EXPRaddOperators(EXPR_OperatorEntry *table)
{
    if (!table)
        return;
    // A token of 0 ends the table. Since each entry goes to the head, a level ends up in reverse
    // table order. The lists point into the table itself, so it must outlive them.
    for (int i = 0; table[i].op.token != 0; i++)
        EXPRaddOperator(&table[i].op, table[i].level);
}

EXPR_Operator *
EXPRgetOperators(int level)
{
    if (level < 0 || level >= EXPR_NUM_LEVELS)
        return nullptr;
    return theOperators[level];
}

// Searches from the given record to the end of its list for the same token with matching operand
// types. Records ahead of first are not considered. For a unary operator leftType is ignored and
// only the right operand counts.
EXPR_Operator *
EXPRfindOperator(EXPR_Operator *first, int leftType, int rightType)
{
    if (!first)
        return nullptr;
    int token = first->token;
    for (EXPR_Operator *op = first; op; op = op->next) {
        if (op->token != token)
            continue;
        if (op->binary) {
            if (op->leftType == leftType && op->rightType == rightType)
                return op;
        } else if (op->rightType == rightType) {
            return op;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------
// Functions.

EXPR_Function::EXPR_Function(uint32_t flags_, const char *name_,
                             int argCount_, int resultType_,
                             const int *argTypes_, EXPR_FunctionFn handler_)
    : handler(handler_), flags(flags_), name(name_),
      source(EXPRstrdup(UTgetRegistrationSource())), argCount(argCount_),
      resultType(resultType_), argTypes(argTypes_), createCache(nullptr),
      freeCache(nullptr)
{
}

// The cast picks the EXPR_FunctionFn overload, so this delegates to the constructor above, and the
// context handler is stored once that one has finished.
EXPR_Function::EXPR_Function(uint32_t flags_, const char *name_,
                             int argCount_, int resultType_,
                             const int *argTypes_,
                             EXPR_ContextFunctionFn handler_)
    : EXPR_Function(flags_, name_, argCount_, resultType_, argTypes_,
                    EXPR_FunctionFn(nullptr))
{
    contextHandler = handler_;
}

// The source text is the descriptor's own copy, made in the constructor. The name and the argument
// types are borrowed pointers and must outlive the descriptor.
EXPR_Function::~EXPR_Function()
{
    free(source);
}

// The last registration of a name wins. Returns 1 when the function is in the table, and 0 for a
// null descriptor, a missing name or a failed insertion.
int
EXPRaddFunction(EXPR_Function *fn)
{
    if (!fn || !fn->name)
        return 0;
    UT_SymbolTable &table = functionTable();
    void *old = nullptr;
    if (table.findSymbol(fn->name, old))
        table.deleteSymbol(fn->name);  // the old descriptor stays alive
    // Set before the insertion, so that the list is rebuilt even if the old entry was removed and
    // the new one could not be added.
    theSortedStale = true;
    return table.addSymbol(fn->name, fn) != nullptr;
}

void
EXPRaddFunctions(EXPR_Function *table)
{
    if (!table)
        return;
    for (int i = 0; table[i].name; i++)
        EXPRaddFunction(&table[i]);
}

void
EXPRremoveFunction(EXPR_Function *fn)
{
    if (!fn || !fn->name)
        return;
    functionTable().deleteSymbol(fn->name);
    theSortedStale = true;
}

EXPR_Function *
EXPRfindFunction(const char *name)
{
    if (!name)
        return nullptr;
    void *value = nullptr;
    if (!functionTable().findSymbol(name, value))
        return nullptr;
    return (EXPR_Function *)value;
}

// The hooks are written into the descriptor now registered under the name, so the function has to
// be registered first. An unknown name changes nothing and returns null.
EXPR_Function *
EXPRsetFunctionCacheFind(const char *name, EXPR_CreateCacheFn create,
                         EXPR_FreeCacheFn freeFn)
{
    EXPR_Function *fn = EXPRfindFunction(name);
    if (fn) {
        fn->createCache = create;
        fn->freeCache = freeFn;
    }
    return fn;
}

void
EXPRsetFunctionCache(const char *name, EXPR_CreateCacheFn create,
                     EXPR_FreeCacheFn freeFn)
{
    EXPRsetFunctionCacheFind(name, create, freeFn);
}

void *
EXPRgetCallCache()
{
    return EXPRcallCacheData;
}

int
EXPRnumFunctions()
{
    refreshSorted();
    return (int)sortedFunctions().count();
}

// The index is a position in name order, not a lasting handle: with abs, cos and sin registered, 1
// gives cos, but adding "ceil" makes 1 give ceil. Out of range gives null.
EXPR_Function *
EXPRgetFunction(int i)
{
    refreshSorted();
    UT_PtrArray &list = sortedFunctions();
    if (i < 0 || (unsigned)i >= list.count())
        return nullptr;
    return (EXPR_Function *)list[(unsigned)i];
}

// ---------------------------------------------------------------------
// String expander.

int
EXPRhasStringExpander()
{
    return theExpander != nullptr;
}

void
EXPRsetStringExpander(EXPR_StringExpander fn)
{
    theExpander = fn;
}

EXPR_StringExpander
EXPRgetStringExpander()
{
    return theExpander;
}

// Passing null brings back the UTgetEnv lookup.
void
EXPRsetEnvironmentLookup(EXPR_EnvironmentLookup fn)
{
    theEnvironmentLookup = fn;
}

const char *
EXPRlookupEnvironment(const char *name)
{
    if (!name)
        return nullptr;
    return theEnvironmentLookup ? theEnvironmentLookup(name) : UTgetEnv(name);
}

// Never returns null: null text is treated as empty, an expander that returns null yields an empty
// string, and running out of memory aborts. No pointer to the result is kept here, so it is the
// caller's to release.
char *
EXPRexpandString(const char *text, const EXPR_Context &ctx)
{
    if (!text)
        text = "";
    char *result = theExpander ? theExpander(text, ctx) : EXPRstrdup(text);
    if (!result)
        result = EXPRstrdup("");
    if (!result)
        abort();
    return result;
}
