// CH_Expression: the handle by which segments and the channel manager own
// one compiled expression (its text, evaluation, dependency flags and
// stored form); CH_RenameReport and CH_RenameHook, which carry a node
// rename through every expression that refers to the node.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "sys/SYS_ThreadLocal.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

struct EXPR_Expression;
struct EXPR_Context;

// Expression flag bits read by the channel classes.
enum : uint32_t {
    CH_EXPR_TIME_DEPENDENT = 0x00008000u,
    CH_EXPR_USES_VALUES = 0x00020000u,
    CH_EXPR_USES_SLOPES = 0x00040000u,
    CH_EXPR_USES_ACCELS = 0x00080000u,
    CH_EXPR_USES_DEP100000 = 0x00100000u,
    CH_EXPR_UNCACHEABLE = 0x00400000u,
    CH_EXPR_CURVE = 0x00800000u,
    CH_EXPR_NODE_DEPENDENT = 0x02000000u,
    CH_EXPR_EVALUATED = 0x10000000u
};

class CH_RenameReport;

class CH_Expression {
public:
    explicit CH_Expression(const char *text);
    ~CH_Expression();

    CH_Expression(const CH_Expression &) = delete;
    CH_Expression &operator=(const CH_Expression &) = delete;

    // The source text (never null).
    const char *getText() const;
    uint32_t getFlags() const;
    // Null is ignored; otherwise replaces the text, drops the program and
    // clears the flags.
    void setText(const char *text);

    // Evaluates for the context (see CH_EvalContext); the forms without
    // one evaluate for the current manager's (CHcurrentEvalContext).
    float evaluate(const EXPR_Context &ctx);
    float evaluate();
    // A new malloc'ed text; the caller frees it.
    char *evaluateString(const EXPR_Context &ctx);
    char *evaluateString();

    // Marks the evaluation in progress as time dependent (ignored when no
    // evaluation started here is running). Inline: every read of $F, $FF
    // or $T whose value is not at hand goes through it.
    static void markTimeDependent()
    {
        if (ourEvaluationDepth > 0)
            ourTimeMarker = 1;
    }
    // The marker itself (0 outside a marking evaluation).
    static int getTimeMarker();

    int isUnevaluated() const;
    int usesValues();
    int usesSlopes();
    int usesAccelerations();
    int usesDep100000();
    int hasProgram() const;
    int isUncacheable() const;
    int isTimeDependent() const;

    int refersTo(const char *name) const;
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report);

    // Text form: one word or quoted text. Binary form: "CH_Expression"
    // packets up to code 0.
    void load(std::istream &is, int binary);
    // The text load() would set: 1 and the text when the read succeeded,
    // 0 (with the error reported) when it did not. A loader that has no
    // expression yet makes one from the text, without a placeholder.
    static int readSaved(std::istream &is, int binary, std::string &text);

    // The compiled expression, made from the text at the first call.
    EXPR_Expression *getExpression() const;

    // 1 when the text came from untrusted content (set while the current
    // manager says content is untrusted, at construction, setText or load).
    // It is never cleared: the expression then always evaluates as
    // untrusted content.
    int isUntrusted() const { return myUntrusted; }
    // Copies carry the mark of their original.
    void markUntrusted() { myUntrusted = 1; }

private:
    // Raised while an evaluation started here runs and something reads a
    // time variable; saved and restored around each evaluation so that
    // nested evaluations mark only their own expression.
    static SYS_THREAD_POD int ourTimeMarker;
    // How many evaluations started here are running; marks outside them
    // are ignored so that no stale mark is left behind.
    static SYS_THREAD_POD int ourEvaluationDepth;

    int usesFlag(uint32_t flag);
    void noteTrust();

    // A short text (a curve function such as "linear()", a number) is kept
    // here and the expression object is made only when something evaluates
    // or asks for it: a long channel loads without one allocation per
    // segment. Longer texts make their expression object at once.
    static constexpr size_t kShortText = 15;
    mutable EXPR_Expression *myExpr = nullptr;
    char myShort[kShortText] = {};
    unsigned char myUntrusted = 0;
};

// Content evaluations in progress: channel and parameter expressions of
// nodes. While one runs, commands that would delete or replace what it
// uses are refused or wait; untrusted ones make the commands they reach run
// as untrusted content.
class CH_EvaluationScope {
public:
    explicit CH_EvaluationScope(bool untrusted);
    ~CH_EvaluationScope();
    CH_EvaluationScope(const CH_EvaluationScope &) = delete;
    CH_EvaluationScope &operator=(const CH_EvaluationScope &) = delete;

private:
    bool myUntrusted;
};
// How many content evaluations are running, and how many of them are of
// untrusted content.
int CHgetEvaluationDepth();
int CHgetUntrustedEvaluationDepth();
// fn is called each time the outermost content evaluation returns after
// CHrequestEvaluationDone was called during it (the command layer runs the
// commands it put off then).
// (null puts back the inert default).
void CHsetEvaluationDoneHook(void (*fn)());
int CHisEvaluationDoneHookInert();
void CHrequestEvaluationDone();

// A serial that rises whenever an expression's text is set and whenever a
// collection gains or loses a channel, so that caches of which collections
// hold which texts can tell when they are stale.
uint64_t CHgetTextSerial();
void CHbumpTextSerial();

class CH_RenameReport {
public:
    CH_RenameReport();
    virtual ~CH_RenameReport();

    CH_RenameReport(const CH_RenameReport &) = delete;
    CH_RenameReport &operator=(const CH_RenameReport &) = delete;

    void addVisited(void *object);
    int findVisited(void *object) const;

    void setRenamerFlag(int f) { myRenamer = f; }
    int getRenamerFlag() const { return myRenamer; }
    void setValue(int v) { myValue = v; }
    int getValue() const { return myValue; }

    // The texts are copied: the texts handed in are usually freed right
    // after the change (null clears).
    void setOldText(const char *t);
    void setNewText(const char *t);
    // path = text, item = " ", label = path + "/" + " ".
    void setPath(const char *path);
    // item = text, label = path + "/" + item.
    void setItem(const char *item);

    const UT_String &getOldText() const { return myOldText; }
    const UT_String &getNewText() const { return myNewText; }
    const UT_String &getPath() const { return myPath; }
    const UT_String &getItem() const { return myItem; }
    const UT_String &getLabel() const { return myLabel; }

private:
    void rebuildLabel();

    int myRenamer;
    int myValue;
    UT_String myOldText;
    UT_String myNewText;
    UT_String myPath;
    UT_String myItem;
    UT_String myLabel;
    UT_PtrArray myVisited;
};

class CH_RenameHook {
public:
    virtual ~CH_RenameHook();
    // Non-zero lets the change in the report happen.
    virtual int approve(int kind, int flags, CH_RenameReport &report) = 0;
};

void CHsetRenameHook(CH_RenameHook *hook);
CH_RenameHook *CHgetRenameHook();
