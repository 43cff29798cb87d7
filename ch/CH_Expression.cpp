/*
 * Holds the text of one expression, evaluates it in a channel context, and renames names in it or
 * loads it from a stream. A short text stays in an inline buffer until an EXPR_Expression is
 * needed; from then on the text, program and flags live there. Evaluation opens a counted content
 * scope, clears a shared time marker, lets a first compile look names up in the right collection,
 * and turns a raised marker into a flag. Renaming and loading both end in setText, so old flags
 * are dropped and the text serial advances.
 */
#include "ch/CH_Expression.h"

#include "ch/CH_EvalContext.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"
#include "io/UT_Packet.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>

SYS_THREAD_POD int CH_Expression::ourTimeMarker = 0;
SYS_THREAD_POD int CH_Expression::ourEvaluationDepth = 0;

namespace {

// Content evaluations (CH_EvaluationScope) running, and the untrusted ones.
// Per thread: evaluations on different threads nest apart.
thread_local int theContentDepth = 0;
// Counts a subset of theContentDepth: a scope raises it only when it was built as untrusted, and
// lowers it under the same test.
thread_local int theUntrustedDepth = 0;
// Set when the hook is asked for while an evaluation runs; the end of the outermost scope consumes
// it.
thread_local bool theDoneRequested = false;

// Inert until the command language puts commands off during evaluations:
// nothing waits for the end of one.
void inertEvaluationDone() {}
void (*theDoneHook)() = inertEvaluationDone;

// Not owned here. Null means renames go ahead without asking.
CH_RenameHook *theRenameHook = 0;

// Variable names are looked up when an expression compiles, which its
// first evaluation does, in the collection that evaluation is for: the
// current manager names that collection while the compile may run, never
// around the run of a compiled expression.
class CompileScope {
public:
    CompileScope(const EXPR_Expression *expr, const EXPR_Context &ctx)
    {
        // An expression with a program has its names resolved already. The kind test also has to
        // precede the cast below, which is valid only for a channel context.
        if (!expr || expr->program || ctx.kind != EXPR_Context::CHANNEL)
            return;
        CH_Collection *collection =
            static_cast<const CH_EvalContext &>(ctx).collection;
        CH_Manager *manager = CH_Manager::getCurrent();
        // Returning here leaves myManager null, which tells the destructor that there is nothing
        // to restore.
        if (!collection || !manager ||
            manager->getEvalCollection() == collection)
            return;
        myManager = manager;
        mySaved = manager->getEvalCollection();
        manager->setEvalCollection(collection);
    }
    ~CompileScope()
    {
        // Tests the manager rather than mySaved, because the saved collection may itself be null
        // and must still be put back.
        if (myManager)
            myManager->setEvalCollection(mySaved);
    }
    CompileScope(const CompileScope &) = delete;
    CompileScope &operator=(const CompileScope &) = delete;

private:
    CH_Manager *myManager = nullptr;
    CH_Collection *mySaved = nullptr;
};

const char *const theEmptyText = "";
const char *const theLoadLabel = "Channel Expression Load";

}  // namespace

// ---------------------------------------------------------------------
// CH_Expression

namespace {
// Advances whenever a text is constructed or set, even to the same characters, so an unchanged
// serial means no text was set in between.
uint64_t theTextSerial = 0;
} // namespace

uint64_t CHgetTextSerial() { return theTextSerial; }
void CHbumpTextSerial() { ++theTextSerial; }

CH_Expression::CH_Expression(const char *text)
{
    if (!text)
        text = theEmptyText;
    const size_t length = std::strlen(text);
    // Strictly less, so that the terminator fits too: the longest inline text has kShortText - 1
    // characters and copies kShortText bytes.
    if (length < kShortText) {
        std::memcpy(myShort, text, length + 1);
    } else {
        myExpr = EXPRnewExpression();
        EXPRsetSource(myExpr, text);
    }
    ++theTextSerial;
    noteTrust();
}

// Moves a short text into an EXPR_Expression on first use. The move is one way: once myExpr
// exists, myShort is no longer read.
EXPR_Expression *
CH_Expression::getExpression() const
{
    if (!myExpr) {
        myExpr = EXPRnewExpression();
        EXPRsetSource(myExpr, myShort);
    }
    return myExpr;
}

// Only ever raises the mark. Setting a later text under another manager state does not lower it
// here.
void
CH_Expression::noteTrust()
{
    CH_Manager *mgr = CH_Manager::getCurrent();
    if (mgr && mgr->isUntrustedContent())
        myUntrusted = 1;
}

CH_Expression::~CH_Expression()
{
    if (myExpr)
        EXPRfreeExpression(myExpr);
}

// The pointer refers to the expression's own storage, so it must not be kept across setText or the
// object's destruction.
const char *
CH_Expression::getText() const
{
    if (!myExpr)
        return myShort;
    return myExpr->source ? myExpr->source : theEmptyText;
}

uint32_t
CH_Expression::getFlags() const
{
    return myExpr ? myExpr->flags : 0;
}

void
CH_Expression::setText(const char *text)
{
    if (!text)
        return;
    const size_t length = std::strlen(text);
    // The inline buffer is usable only while no EXPR_Expression exists; afterwards getText reads
    // the source, and a text written to myShort would go unseen.
    if (!myExpr && length < kShortText) {
        std::memcpy(myShort, text, length + 1);
    } else {
        // Setting the source frees the program and clears the flags.
        if (!myExpr)
            myExpr = EXPRnewExpression();
        EXPRsetSource(myExpr, text);
        myExpr->flags = 0;
    }
    ++theTextSerial;
    noteTrust();
}

float
CH_Expression::evaluate()
{
    return evaluate(CHcurrentEvalContext());
}

char *
CH_Expression::evaluateString()
{
    return evaluateString(CHcurrentEvalContext());
}

float
CH_Expression::evaluate(const EXPR_Context &ctx)
{
    // Declared first so that it is destroyed last: if this is the outermost scope, a pending done
    // hook runs after the marker, depth and flags are settled.
    CH_EvaluationScope scope(myUntrusted != 0);
    int saved = ourTimeMarker;
    // Starts from zero so that the test below sees only marks left by this evaluation.
    ourTimeMarker = 0;
    ++ourEvaluationDepth;
    EXPR_Expression *expr = getExpression();
    float value;
    {
        CompileScope compile(expr, ctx);
        value = EXPRevalFloat(expr, ctx);
    }
    --ourEvaluationDepth;
    // The flag is only added, so one time-dependent run marks the expression until its text is set
    // again.
    if (ourTimeMarker)
        expr->flags |= CH_EXPR_TIME_DEPENDENT;
    // Gives an enclosing evaluation its own mark back. If the outer marker was 1 and this
    // expression left 0, the outer one still finds 1 and is flagged.
    ourTimeMarker = saved;
    return value;
}

// Does the same bookkeeping as the float evaluation, in the same order; a change to one belongs in
// the other.
char *
CH_Expression::evaluateString(const EXPR_Context &ctx)
{
    CH_EvaluationScope scope(myUntrusted != 0);
    int saved = ourTimeMarker;
    ourTimeMarker = 0;
    ++ourEvaluationDepth;
    EXPR_Expression *expr = getExpression();
    char *value;
    {
        CompileScope compile(expr, ctx);
        value = EXPRevalString(expr, ctx);
    }
    --ourEvaluationDepth;
    if (ourTimeMarker)
        expr->flags |= CH_EXPR_TIME_DEPENDENT;
    ourTimeMarker = saved;
    return value;
}

int
CH_Expression::getTimeMarker()
{
    return ourTimeMarker;
}

// ---------------------------------------------------------------------
// Content evaluations

CH_EvaluationScope::CH_EvaluationScope(bool untrusted) : myUntrusted(untrusted)
{
    ++theContentDepth;
    if (myUntrusted)
        ++theUntrustedDepth;
}

CH_EvaluationScope::~CH_EvaluationScope()
{
    if (myUntrusted)
        --theUntrustedDepth;
    // With two nested scopes the count goes 2, 1, 0, and the hook runs only at 0.
    if (--theContentDepth == 0 && theDoneRequested) {
        // Cleared before the call, so that an evaluation started by the hook does not run it again
        // on ending.
        theDoneRequested = false;
        theDoneHook();
    }
}

int CHgetEvaluationDepth() { return theContentDepth; }
int CHgetUntrustedEvaluationDepth() { return theUntrustedDepth; }
void CHsetEvaluationDoneHook(void (*fn)())
{
    // Null restores the inert function, so theDoneHook can be called without a test.
    theDoneHook = fn ? fn : inertEvaluationDone;
}
int CHisEvaluationDoneHookInert() { return theDoneHook == inertEvaluationDone; }

// Requests made during one outermost evaluation merge into a single hook call; outside an
// evaluation the hook runs at once.
void
CHrequestEvaluationDone()
{
    if (theContentDepth > 0)
        theDoneRequested = true;
    else
        theDoneHook();
}

int
CH_Expression::isUnevaluated() const
{
    return (getFlags() & CH_EXPR_EVALUATED) == 0;
}

// The flags come from evaluating, so an expression not yet evaluated is run here first, in the
// current manager's context and with whatever effects that has.
int
CH_Expression::usesFlag(uint32_t flag)
{
    if (isUnevaluated())
        evaluate();
    return (getFlags() & flag) != 0;
}

int
CH_Expression::usesValues()
{
    return usesFlag(CH_EXPR_USES_VALUES);
}

int
CH_Expression::usesSlopes()
{
    return usesFlag(CH_EXPR_USES_SLOPES);
}

int
CH_Expression::usesAccelerations()
{
    return usesFlag(CH_EXPR_USES_ACCELS);
}

int
CH_Expression::usesDep100000()
{
    return usesFlag(CH_EXPR_USES_DEP100000);
}

int
CH_Expression::hasProgram() const
{
    return myExpr && myExpr->program != 0;
}

int
CH_Expression::isUncacheable() const
{
    return (getFlags() & CH_EXPR_UNCACHEABLE) != 0;
}

// Unlike the uses queries, this does not evaluate: before a first evaluation it answers 0 whatever
// the text says.
int
CH_Expression::isTimeDependent() const
{
    return (getFlags() & CH_EXPR_TIME_DEPENDENT) != 0;
}

int
CH_Expression::refersTo(const char *name) const
{
    UT_String text(getText());
    return text.findWord(name) != 0;
}

// Returns the number of words changed, or 0 with the text untouched when nothing matches or the
// hook refuses.
int
CH_Expression::renameReferences(const char *oldName, const char *newName,
                                CH_RenameReport &report)
{
    if (!oldName || !*oldName)
        return 0;
    // Most expressions do not hold the name at all: say so before building
    // a rewritten copy.
    const char *text = getText();
    // Only a sieve: it also hits inside longer names, such as "tx" in "tx2", and the count from
    // changeWord decides.
    if (!text || !std::strstr(text, oldName))
        return 0;
    UT_String changed(getText(), 1);
    int count = changed.changeWord(oldName, newName ? newName : "", 1);
    if (count <= 0)
        return 0;
    // The report keeps its own copies: both texts are freed here.
    report.setOldText(getText());
    report.setNewText(changed.buffer());
    CH_RenameHook *hook = CHgetRenameHook();
    if (hook && !hook->approve(0, 0, report))
        return 0;
    setText(changed.buffer());
    return count;
}

// The text is replaced only after a successful read; on an error the previous one stays.
void
CH_Expression::load(std::istream &is, int binary)
{
    std::string text;
    if (readSaved(is, binary, text))
        setText(text.c_str());
}

int
CH_Expression::readSaved(std::istream &is, int binary, std::string &text)
{
    text.clear();
    // An error already pending before the call also stops the read, with text left empty.
    if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
        return 0;

    if (!binary) {
        UT_String::loadText(is, text, 0);
    } else {
        static const short exprClass = UTgetClassPacketID("CH_Expression");
        UT_Packet packet;
        short classId = 0;
        short code = 0;
        // Each packet is read whole, so the text can never be read from
        // beyond the packet that holds it.
        while (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
            std::istream *body = packet.beginBufferedRead(is, classId, code);
            if (!body)
                break;
            // Code 0 of this class ends the list and code 1 carries the text; a later code 1
            // replaces an earlier one. Other packets give a warning and are skipped, including
            // code 0 of another class.
            int done = (classId == exprClass && code == 0);
            if (classId == exprClass && code == 1) {
                UT_String read;
                if (read.load(*body, 1, 0) && read.buffer())
                    text.assign(read.buffer());
            } else if (classId == exprClass && code != 0) {
                UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, theLoadLabel);
            } else if (classId != exprClass) {
                UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, theLoadLabel);
            }
            // The packet is closed before the loop is left, so the end packet is finished as well.
            packet.endBufferedRead();
            if (done)
                break;
        }
    }
    // A word that ends the text stream is complete.
    UTcheckInStream(is, theLoadLabel, binary ? 0 : 1);
    return UTgetErrorSeverity() < UT_SEVERITY_ERROR;
}

// ---------------------------------------------------------------------
// CH_RenameReport

CH_RenameReport::CH_RenameReport()
    : myRenamer(0), myValue(0)
{
}

CH_RenameReport::~CH_RenameReport()
{
}

void
CH_RenameReport::addVisited(void *object)
{
    myVisited.append(object);
}

int
CH_RenameReport::findVisited(void *object) const
{
    return myVisited.find(object);
}

static void
setCopy(UT_String &dest, const char *text)
{
    if (text) {
        dest.assign(text);
    } else {
        dest.clear();
    }
}

void
CH_RenameReport::setOldText(const char *t)
{
    setCopy(myOldText, t);
}

void
CH_RenameReport::setNewText(const char *t)
{
    setCopy(myNewText, t);
}

// Resets the item, so it has to come before setItem. Path "/a/b" gives the label "/a/b/ ", and
// setItem("tx") then makes it "/a/b/tx".
void
CH_RenameReport::setPath(const char *path)
{
    myPath = path;
    myItem = " ";
    rebuildLabel();
}

void
CH_RenameReport::setItem(const char *item)
{
    // A copy: callers build the item text in a buffer of their own.
    if (item)
        myItem.assign(item);
    else
        myItem = item;
    rebuildLabel();
}

// A null path or item counts as empty text, so the slash is present in either case.
void
CH_RenameReport::rebuildLabel()
{
    myLabel.assign(myPath.buffer() ? myPath.buffer() : "");
    myLabel += "/";
    myLabel += myItem.buffer() ? myItem.buffer() : "";
}

// ---------------------------------------------------------------------
// Rename hook

CH_RenameHook::~CH_RenameHook()
{
}

void
CHsetRenameHook(CH_RenameHook *hook)
{
    theRenameHook = hook;
}

CH_RenameHook *
CHgetRenameHook()
{
    return theRenameHook;
}
