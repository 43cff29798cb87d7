// The bridge from the expression language to the command language: the
// functions execute, run and findfile, and the resolver that lets an
// expression read command variables by name.

#include <cstdlib>
#include <string>

#include "ch/CH_CurveFunctions.h"
#include "ch/CH_EvalContext.h"
#include "cmd/CMD_Manager.h"
#include "util/UT_FormatG.h"
#include "expr/EXPR.h"
#include "io/UT_SearchPath.h"

namespace {

// The command manager an evaluation runs under: that of the channels it
// evaluates, else the current one.
CMD_Manager *
managerOf(const EXPR_Context &ctx)
{
    if (auto *m = dynamic_cast<CMD_Manager *>(CHevalContext(ctx).manager))
        return m;
    return CMDgetManager();
}

void
fnExecute(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
          const EXPR_Context &ctx)
{
    const char *command = args[0]->data.s;
    CMD_Manager *mgr = managerOf(ctx);
    if (!command || !mgr) {
        EXPRsetString(result, nullptr);
        return;
    }
    // The caller's evaluation state is kept across the nested commands.
    int savedError = EXPRerrorNumber;
    std::string out = mgr->executeFromExpression(command);
    EXPRerrorNumber = savedError;
    EXPRsetString(result, out.c_str());
}

void
fnFindfile(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
           const EXPR_Context &ctx)
{
    const char *name = args[0]->data.s;
    if (!name) {
        EXPRsetString(result, nullptr);
        return;
    }
    // The caller's data access, else that of the commands running.
    CMD_Manager *mgr = managerOf(ctx);
    const VFS_Access access =
        ctx.access ? *ctx.access
                   : mgr ? mgr->getDataAccess() : VFS_Access::trusted();
    if (access.trust == VFS_Trust::SYNTH) {
        // A synth learns nothing of the disk: only a file of its scratch
        // folder is found. Its archive members are named as they are, as
        // for a name that is not found.
        std::string scratch = CMDfindScratchFile(access.scratchDir, name);
        EXPRsetString(result, scratch.empty() ? name : scratch.c_str());
        return;
    }
    char found[UT_PATH_BUFSIZE];
    if (UTfindPathFile(name, found))
        EXPRsetString(result, found);
    else
        EXPRsetString(result, name);
}

const int theStringArg[] = {EXPR_TYPE_STRING};

EXPR_Function theFunctions[] = {
    {EXPR_FLAG_BUILTIN, "execute", 1, EXPR_TYPE_STRING, theStringArg,
     fnExecute},
    {EXPR_FLAG_BUILTIN, "run", 1, EXPR_TYPE_STRING, theStringArg, fnExecute},
    {EXPR_FLAG_BUILTIN, "findfile", 1, EXPR_TYPE_STRING, theStringArg,
     fnFindfile},
    {0, nullptr, 0, 0, nullptr, nullptr}};

// ---------------------------------------------------------------------
// The "globalVar" resolver: a cell holds the variable's name and reads the
// variable again at every conversion.

bool
isCommandVariable(const char *name)
{
    CMD_Manager *mgr = CMDgetManager();
    if (!mgr || !name)
        return false;
    return mgr->findVariable(name) || mgr->readSynthEnv(name);
}

const char *
commandValue(const char *name)
{
    CMD_Manager *mgr = CMDgetManager();
    if (!mgr || !name)
        return nullptr;
    if (CMD_Variable *v = mgr->findVariable(name))
        return v->value.c_str();
    return mgr->readSynthEnv(name);
}

void
globalInit(EXPR_Value *cell)
{
    cell->data.s = nullptr;
}

void
globalDestroy(EXPR_Value *cell)
{
    std::free(cell->data.s);
    cell->data.s = nullptr;
}

void
globalCopy(EXPR_Value *dest, EXPR_Value *src)
{
    char *text = EXPRstrdup(src->data.s);
    std::free(dest->data.s);
    dest->data.s = text;
}

EXPR_Value *globalFromText(const char *name);

int
globalConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    const char *value = commandValue(src->data.s);
    switch (EXPRtypeId(dest)) {
    case EXPR_TYPE_FLOAT:
        dest->data.f = value ? (float)UTatof(value) : 0.0f;
        return 0;
    case EXPR_TYPE_STRING:
        EXPRsetString(dest, value ? value : "");
        return 0;
    case EXPR_TYPE_VECTOR:
        if (!dest->data.v)
            return -1;
        if (!value) {
            dest->data.v->setSize(1);
            dest->data.v->set(0, 0.0f);
            return 0;
        }
        return dest->data.v->parse(value) ? 0 : -1;
    default:
        return -1;
    }
}

EXPR_Type theGlobalVarType = {
    EXPR_TYPE_GLOBALVAR, "globalVar", globalInit, globalDestroy,
    globalFromText,      globalConvertTo, nullptr, globalCopy,
    nullptr,             nullptr,         nullptr};

EXPR_Value *
globalFromText(const char *name)
{
    if (!isCommandVariable(name))
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_GLOBALVAR);
    if (cell->type != &theGlobalVarType) {
        EXPRfreeValue(cell);
        return nullptr;
    }
    cell->data.s = EXPRstrdup(name);
    return cell;
}

} // namespace

void
CMDinstallExpressionFunctions()
{
    for (EXPR_Function *fn = theFunctions; fn->name; ++fn)
        EXPRaddFunction(fn);
    // Command variables come after the channel variables ($F, $T, ...)
    // and before the environment; installing again keeps that order.
    if (EXPRhasVariableType(&theGlobalVarType))
        return;
    EXPRaddVariableType(&theGlobalVarType, 0);
    EXPRaddVariableType(CHgetLocalVarType(), 0);
}
