/*
 * Evaluates the conditions of the command language and runs its loops as a source of lines that
 * the caller pulls one at a time. addLine collects the body until the end keyword, start expands
 * the header and hands it to the loop type, and nextLine then returns body lines, asking the type
 * for a new pass whenever the body is used up. Nested loops are body entries that are started
 * afresh each time they are reached. Breaks and continues arrive as counts in the manager, which
 * the loops share and take down one by one.
 */
#include "cmd/CMD_Loop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "cmd/CMD_LineForm.h"
#include "cmd/CMD_Manager.h"
#include "cmd/CMD_Source.h"
#include "util/UT_FormatG.h"

namespace {

// ---------------------------------------------------------------------
// Conditions

enum Op { OP_NONE, OP_AND, OP_OR, OP_EQ, OP_NE, OP_LT, OP_GT, OP_LE, OP_GE,
          OP_OPEN, OP_CLOSE };

// The operator a word of one or two characters names, by its characters.
Op
operatorOf(const char *w)
{
    const char c = w[0];
    // w[2] is read only when w[1] is not the terminator, so a short word is never read past its
    // end.
    if (!c || (w[1] && w[2]))
        return OP_NONE;
    const char d = w[1];
    switch (c) {
    case '&': return d == '\0' || d == '&' ? OP_AND : OP_NONE;
    case '|': return d == '\0' || d == '|' ? OP_OR : OP_NONE;
    case '=': return d == '\0' || d == '=' ? OP_EQ : OP_NONE;
    case '!': return d == '=' ? OP_NE : OP_NONE;
    case '<':
        // "<>" is a second spelling of "!=".
        return d == '\0' ? OP_LT : d == '=' ? OP_LE : d == '>' ? OP_NE
                                                               : OP_NONE;
    case '>': return d == '\0' ? OP_GT : d == '=' ? OP_GE : OP_NONE;
    case '(': return d == '\0' ? OP_OPEN : OP_NONE;
    case ')': return d == '\0' ? OP_CLOSE : OP_NONE;
    default: return OP_NONE;
    }
}

// "&&" and "||" share one level, below the comparisons, and group from the left: "1 || 0 && 0" is
// (1 || 0) && 0, which gives 0.
int
precedence(Op op)
{
    switch (op) {
    case OP_AND:
    case OP_OR:
        return 2;
    case OP_OPEN:
    case OP_CLOSE:
        return 1;
    default:
        return 3;
    }
}

// Optional signs, digits, at most one "." and an optional exponent with an
// optional sign. A word of signs only counts as well.
bool
isNumber(const char *w)
{
    // No digit is required anywhere, so an empty word, "." and "e" pass as numbers too.
    size_t i = 0;
    while (w[i] == '+' || w[i] == '-')
        ++i;
    bool dot = false;
    for (;;) {
        char c = w[i];
        if (c >= '0' && c <= '9') {
            ++i;
        } else if (c == '.' && !dot) {
            dot = true;
            ++i;
        } else {
            break;
        }
    }
    if (w[i] == 'e' || w[i] == 'E') {
        ++i;
        if (w[i] == '+' || w[i] == '-')
            ++i;
        while (w[i] >= '0' && w[i] <= '9')
            ++i;
    }
    return w[i] == '\0';
}

// Truth as an operand of "&&" and "||": "0.5" is false and "-3" is true. The final result of a
// condition is judged by another rule, at the end of CMDevalCondition.
bool
truthOf(const char *w)
{
    // The integer part is not 0 exactly when the magnitude reaches 1; no
    // conversion to an integer type, which a huge number would overflow.
    if (isNumber(w))
        return std::fabs(UTatof(w)) >= 1.0;
    return *w != '\0';
}

// Operands are the words themselves or the texts "1" and "0" of results:
// none is copied.
const char *const theTrue = "1";
const char *const theFalse = "0";

// A stack that lives on the machine stack while it is small.
template <class T>
class ConditionStack {
public:
    bool empty() const { return mySize == 0; }
    size_t size() const { return mySize; }
    T &back() { return data()[mySize - 1]; }
    void pop_back() { --mySize; }
    void push_back(T v)
    {
        // The 17th element moves the stack into myMore. From then on myMore is not empty and
        // data() stays with it, even after pops bring the size below 16 again.
        if (myMore.empty() && mySize < theInline) {
            myInline[mySize++] = v;
            return;
        }
        if (myMore.empty())
            myMore.assign(myInline, myInline + mySize);
        // pop_back only lowers mySize, so a slot freed earlier is used again without growing the
        // vector.
        if (myMore.size() <= mySize)
            myMore.resize(mySize + 1);
        myMore[mySize++] = v;
    }

private:
    static const size_t theInline = 16;
    T *data() { return myMore.empty() ? myInline : myMore.data(); }

    T myInline[theInline];
    std::vector<T> myMore;
    size_t mySize = 0;
};

// Replaces the two topmost operands by the result of op. The right one was pushed last and so
// comes off first.
bool
apply(Op op, ConditionStack<const char *> &operands)
{
    if (operands.size() < 2)
        return false;
    const char *right = operands.back();
    operands.pop_back();
    const char *left = operands.back();
    operands.pop_back();
    bool r;
    if (op == OP_AND || op == OP_OR) {
        bool a = truthOf(left), b = truthOf(right);
        r = op == OP_AND ? (a && b) : (a || b);
    } else {
        int c;
        // Numbers compare as floats, so 16777217 equals 16777216. If either word is no number,
        // both compare as text: "10" is less than "9a".
        if (isNumber(left) && isNumber(right)) {
            float a = (float)UTatof(left);
            float b = (float)UTatof(right);
            c = a < b ? -1 : (a > b ? 1 : 0);
        } else {
            c = std::strcmp(left, right);
        }
        switch (op) {
        case OP_EQ: r = c == 0; break;
        case OP_NE: r = c != 0; break;
        case OP_LT: r = c < 0; break;
        case OP_GT: r = c > 0; break;
        case OP_LE: r = c <= 0; break;
        default: r = c >= 0; break;
        }
    }
    // The results are themselves number words, so they can be operands of the next operator.
    operands.push_back(r ? theTrue : theFalse);
    return true;
}

} // namespace

// Operands and operators wait on two stacks, and wantOperand makes them alternate. For "3 > 2 &&
// 0", the "&&" binds less tightly than the waiting ">", so "3 > 2" is applied first and leaves
// "1"; at the end "1 && 0" leaves "0" and the result is 0. No words at all is a syntax error.
int
CMDevalCondition(int argc, const char *const *argv)
{
    ConditionStack<const char *> operands;
    ConditionStack<Op> ops;
    bool wantOperand = true;
    for (int i = 0; i < argc; ++i) {
        const char *w = argv[i] ? argv[i] : "";
        Op op = operatorOf(w);
        if (op == OP_NONE) {
            if (!wantOperand)
                return -1;
            operands.push_back(w);
            wantOperand = false;
        } else if (op == OP_OPEN) {
            if (!wantOperand)
                return -1;
            ops.push_back(op);
        } else if (op == OP_CLOSE) {
            if (wantOperand)
                return -1;
            bool matched = false;
            // Applies everything back to the matching "(", which is dropped; wantOperand stays
            // false, since the group now stands as one operand.
            while (!ops.empty()) {
                Op top = ops.back();
                ops.pop_back();
                if (top == OP_OPEN) {
                    matched = true;
                    break;
                }
                if (!apply(top, operands))
                    return -1;
            }
            if (!matched)
                return -1;
        } else {
            if (wantOperand)
                return -1;
            // ">=" rather than ">" is what groups operators of equal precedence from the left. An
            // open parenthesis shields the operators before it.
            while (!ops.empty() && ops.back() != OP_OPEN &&
                   precedence(ops.back()) >= precedence(op)) {
                if (!apply(ops.back(), operands))
                    return -1;
                ops.pop_back();
            }
            ops.push_back(op);
            wantOperand = true;
        }
    }
    if (wantOperand)
        return -1;
    while (!ops.empty()) {
        Op top = ops.back();
        ops.pop_back();
        // A "(" still waiting here was never closed.
        if (top == OP_OPEN)
            return -1;
        if (!apply(top, operands))
            return -1;
    }
    if (operands.size() != 1)
        return -1;
    const char *v = operands.back();
    // A final number must be above 0, so "0.5" alone is true and "-3" alone is false.
    if (isNumber(v))
        return UTatof(v) > 0.0 ? 1 : 0;
    return *v ? 1 : 0;
}

// ---------------------------------------------------------------------
// Loop types

int
CMD_ForeachLoop::init(int argc, const char *const *argv)
{
    myValues.clear();
    myNameValid = -1;
    // The parentheses must be words of their own. "foreach i ( )" has four words and is accepted
    // with no values, so it makes no pass.
    if (argc < 4 || std::strcmp(argv[2], "(") || std::strcmp(argv[argc - 1], ")"))
        return 0;
    myVariable = argv[1];
    // The values are copied, since the words live only as long as the call to start. Later changes
    // to variables do not alter the list.
    for (int i = 3; i < argc - 1; ++i)
        myValues.push_back(argv[i]);
    return 1;
}

// Sets the loop variable as a local of the source that runs the loop. The
// name is checked as the set command checks it (once per run of the loop:
// whether a name is valid never changes); the value is stored as it is,
// whatever quotes it holds.
static void
setLoopVariable(CMD_Manager &mgr, const std::string &name, const char *value,
                int &nameValid)
{
    if (nameValid < 0)
        nameValid = mgr.isValidVariableName(name.c_str());
    if (!nameValid) {
        mgr.err(1) << "Invalid variable name (" << name << ")\n";
        return;
    }
    mgr.setVariable(name.c_str(), value, 1);
}

// iterationCount is raised by CMD_Loop::nextLine after this returns, so here it is the index of
// the value due.
int
CMD_ForeachLoop::next(CMD_Manager &mgr)
{
    if (iterationCount >= (int)myValues.size())
        return 0;
    setLoopVariable(mgr, myVariable, myValues[iterationCount].c_str(),
                    myNameValid);
    return 1;
}

// Form: "for i = 1 to 10 step 2". The step is 1 unless both "step" and a value follow.
int
CMD_ForLoop::init(int argc, const char *const *argv)
{
    myNameValid = -1;
    if (argc < 6 || std::strcmp(argv[2], "=") || std::strcmp(argv[4], "to"))
        return 0;
    myVariable = argv[1];
    myStart = (float)std::atof(argv[3]);
    myEnd = (float)std::atof(argv[5]);
    myStep = 1.0f;
    if (argc >= 8 && !std::strcmp(argv[6], "step"))
        myStep = (float)std::atof(argv[7]);
    // A range that runs against its step is not widened: "1 to 0.9995" would otherwise end at
    // 1.0005 and make a pass.
    bool against = (myEnd < myStart && myStep >= 0.0f) ||
                   (myStart < myEnd && myStep <= 0.0f);
    if (!against)
        myEnd += myStep * 0.001f;  // reach the end despite rounding
    return 1;
}

int
CMD_ForLoop::next(CMD_Manager &mgr)
{
    // Computed from the count rather than by adding the step each time, so rounding errors do not
    // pile up.
    float value = (float)iterationCount * myStep + myStart;
    if ((myStep > 0.0f && value > myEnd) || (myStep < 0.0f && value < myEnd))
        return 0;
    // A whole value is written with all its digits; any other value as
    // the shortest "%g" text that reads back as it. Six significant digits
    // alone would write 1000001 as 1e+06, the text of 1000000.
    char text[64];
    if (value == std::trunc(value) && std::fabs(value) < 1e15f)
        std::snprintf(text, sizeof(text), "%.0f", (double)value);
    else
        UTformatG(text, sizeof(text), (double)value);
    // Nine significant digits are enough for any float, so the search ends there. 1.234567 is
    // already settled at 7 digits.
    for (int digits = 7; digits <= 9 && (float)UTatof(text) != value; ++digits)
        std::snprintf(text, sizeof(text), "%.*g", digits, (double)value);
    setLoopVariable(mgr, myVariable, text, myNameValid);
    return 1;
}

// Joins the words behind "while" into a text that is evaluated anew before each pass. An empty
// word is written as '' so that it is still a word when the text is split again.
int
CMD_WhileLoop::init(int argc, const char *const *argv)
{
    if (argc < 2)
        return 0;
    myCondition.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            myCondition += ' ';
        myCondition += *argv[i] ? argv[i] : "''";
    }
    return 1;
}

// A negative result ends the loop just as 0 does.
int
CMD_WhileLoop::next(CMD_Manager &mgr)
{
    return mgr.evalConditionText(myCondition.c_str()) > 0;
}

// ---------------------------------------------------------------------
// Loops

CMD_Loop::CMD_Loop(CMD_Manager &mgr, CMD_Source *source,
                   std::unique_ptr<CMD_LoopType> type,
                   const std::string &header, int depth)
    : myManager(mgr), mySource(source), myType(std::move(type)),
      myHeader(header), myDepth(depth)
{
    myManager.loopCreated();
}

CMD_Loop::~CMD_Loop()
{
    // Frees the nested loops and the kept forms before this loop's form bytes are reported as
    // freed.
    myBody.clear();
    myManager.lineFormFreed(myFormBytes);
    if (!myRetired)
        myManager.loopDeleted();
}

// Frees nothing: lines already handed out stay valid. myRetired makes each loop leave the live
// count once, whether here or in the destructor.
void
CMD_Loop::retire()
{
    for (BodyLine &b : myBody)
        if (b.nested)
            b.nested->retire();
    if (!myRetired) {
        myRetired = true;
        myManager.loopDeleted();
    }
}

int
CMD_Loop::addLine(const std::string &line)
{
    // Lines go down to the innermost open loop. Its end keyword closes that loop only, so this one
    // still returns 1 and goes on collecting.
    if (myBuilding) {
        if (!myBuilding->addLine(line))
            myBuilding = nullptr;
        return 1;
    }
    size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' ||
                               line[p] == '\r' || line[p] == '\n'))
        ++p;
    if (p == line.size() || line[p] == '#')
        return 1;
    size_t e = p;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t' &&
           line[e] != '\r' && line[e] != '\n')
        ++e;
    // Only the first word is compared, so words behind the end keyword are ignored.
    if (line.compare(p, e - p, myType->endKeyword()) == 0 &&
        std::strlen(myType->endKeyword()) == e - p)
        return 0;
    BodyLine body;
    body.text = line;
    if (myManager.startsLoop(line)) {
        // The refused line is stored as an ordinary one, so the next end keyword closes this loop
        // instead.
        if (myDepth + 1 >= MAX_NESTING) {
            myManager.err(1) << "Warning:  loops nested too deeply\n";
        } else {
            body.nested = myManager.createLoop(line, myDepth + 1);
            myBuilding = body.nested.get();
        }
    }
    // Moving the entry does not move the nested loop it owns, so myBuilding stays valid.
    myBody.push_back(std::move(body));
    return 1;
}

// Resets all state of a run, as a nested loop is started again on every pass of the outer one.
// FORCE_NEXT makes nextLine ask the type for a pass before it reads a body line.
int
CMD_Loop::start(int running)
{
    myRunning = running;
    myType->iterationCount = 0;
    myType->bodyIndex = CMD_LoopType::FORCE_NEXT;
    mySavedIfDepth = -1;
    myCurrent = nullptr;
    // Without running, the header is not expanded and nextLine returns null at once.
    if (!running)
        return 1;
    std::vector<std::string> words;
    std::string first = myHeader.substr(0, 5);
    // The while header is split with "$" and back quotes left as text; expanding them here would
    // freeze the condition at its first value.
    if (first == "while") {
        CMDexpandWords(myHeader.c_str(), words, 4096, nullptr, nullptr,
                       nullptr);
    } else {
        // Variables and expressions of the header are expanded now.
        myManager.expandWords(myHeader.c_str(), words, 4096);
    }
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    if (!myType->init((int)words.size(), argv.data())) {
        myManager.err(1) << " expression or syntax error\n";
        return 0;
    }
    return 1;
}

const char *
CMD_Loop::nextLine(CMD_LineForm **form)
{
    if (form)
        *form = nullptr;
    // Records the if depth at the first call of a run, so that a break or continue from inside an
    // if can put it back.
    if (mySavedIfDepth < 0 && mySource)
        mySavedIfDepth = mySource->getIfDepth();
    if (myCurrent) {
        if (const char *line = myCurrent->nextLine(form))
            return line;
        myCurrent = nullptr;
    }
    for (;;) {
        if (!myRunning || myManager.isBudgetExceeded())
            return nullptr;
        // Each loop takes one off the count and ends. With a count of 2 the inner loop leaves 1,
        // and the outer loop, resuming after it, takes that and ends too.
        if (myManager.pendingBreak() > 0) {
            if (mySource)
                mySource->setIfDepth(mySavedIfDepth);
            --myManager.pendingBreak();
            return nullptr;
        }
        if (myManager.pendingContinue()) {
            // Makes the test below treat the body as used up, which starts the next pass.
            myType->bodyIndex = CMD_LoopType::FORCE_NEXT;
            if (mySource)
                mySource->setIfDepth(mySavedIfDepth);
            --myManager.pendingContinue();
        }
        if (myType->bodyIndex >= (int)myBody.size()) {
            myType->bodyIndex = 0;
            if (!myType->next(myManager))
                return nullptr;
            ++myType->iterationCount;
            if (!myManager.countIteration())
                return nullptr;
            // An empty body still yields one empty line a pass, which gives control back to the
            // caller and avoids indexing an empty vector.
            if (myBody.empty())
                return myEmpty.c_str();
        }
        // The index moves on first, so this loop resumes behind a nested loop once that is over.
        BodyLine &body = myBody[myType->bodyIndex++];
        if (!body.nested) {
            if (form) {
                if (!body.formMade) {
                    // Set even if no form results, so a line without one is not tried again.
                    body.formMade = true;
                    body.form = myManager.makeLineForm(body.text);
                    if (body.form)
                        myFormBytes += body.form->bytes();
                }
                *form = body.form.get();
            }
            return body.text.c_str();
        }
        CMD_Loop *nested = body.nested.get();
        // A nested loop in a branch that is not running is started as not running, so its header
        // is never evaluated.
        int running = !mySource || mySource->isRunning();
        // A refused header skips the nested loop; this one continues with its next line.
        if (!nested->start(running))
            continue;
        if (const char *line = nested->nextLine(form)) {
            myCurrent = nested;
            return line;
        }
    }
}
