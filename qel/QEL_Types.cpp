/*
 * Translates type and storage codes to names, letters and sizes, reports errors and warnings, and
 * keeps the shared table of reference-counted strings. What changes at run time lives in the one
 * QEL_State that QELstate returns: handlers, error count, string table, thread claim and limits.
 * Errors and warnings are composed the same way, then go to the installed handler or to standard
 * error; the string table warns through that path when its budget is reached. A reference taken
 * with QELstringAdd is given back with QELstringFree.
 */
#include "qel/QEL_Types.h"

#include "qel/QEL_InputSource.h"
#include "qel/QEL_Macro.h"

#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"
#include "util/UT_Thread.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// This table and the three after it are indexed by QEL_Type, so their order must follow the enum.
const char *const theTypeNames[QEL_NUM_TYPES] = {
    "undef", "vector4", "vector", "float", "int", "string", "matrix3", "matrix"};
const char theTypeLetters[QEL_NUM_TYPES] = {0, 'P', 'V', 'F', 'I', 'S', '3', '4'};
// A string counts 4 bytes whatever its length; the numeric types take 4 bytes a component, so a
// vector4 is 4 * 4 = 16.
const int theTypeSizes[QEL_NUM_TYPES] = {1, 16, 12, 4, 4, 4, 36, 64};
const int theTypeComponents[QEL_NUM_TYPES] = {0, 4, 3, 1, 1, 1, 9, 16};
// Indexed by QEL_Storage. Case matters: "uniform" is 5 and "Uniform" is 7, so lookups must stay
// case-sensitive.
const char *const theStorageNames[QEL_NUM_STORAGES] = {
    "undef", "parm", "local", "export", "const", "uniform",
    "variable", "Uniform", "Variable", "eUniform", "eVariable"};

// The bytes a composed message may take, its end included.
const size_t theMessageBytes = 8192;

const char *const theErrorTexts[6] = {
    "\tUndefined op code", "\tUndefined symbol", "\tUndefined label",
    "\tIncorrect arguments", "\tPath not found", "\tSyntax error"};

} // namespace

QEL_State &QELstate()
{
    // Built on the first call, so code running during static initialisation can already use it.
    static QEL_State state;
    return state;
}

const char *QELtypeName(int type)
{
    return type >= 0 && type < QEL_NUM_TYPES ? theTypeNames[type] : "undef";
}

char QELtypeLetter(int type)
{
    return type >= 0 && type < QEL_NUM_TYPES ? theTypeLetters[type] : 0;
}

int QELtypeFromName(const char *name)
{
    // The scan starts at 0, so "undef" gives 0 and not -1; a null name gives -1.
    for (int i = 0; name && i < QEL_NUM_TYPES; i++)
        if (!strcmp(name, theTypeNames[i]))
            return i;
    return -1;
}

int QELtypeFromLetter(char c)
{
    // Starts at 1 because the letter of undef is 0: a NUL character would otherwise match it
    // instead of giving -1.
    for (int i = 1; i < QEL_NUM_TYPES; i++)
        if (theTypeLetters[i] == c)
            return i;
    return -1;
}

int QELtypeSize(int type)
{
    return type >= 0 && type < QEL_NUM_TYPES ? theTypeSizes[type] : 1;
}

int QELtypeComponents(int type)
{
    return type >= 0 && type < QEL_NUM_TYPES ? theTypeComponents[type] : 0;
}

const char *QELstorageName(int storage)
{
    return storage >= 0 && storage < QEL_NUM_STORAGES ? theStorageNames[storage]
                                                       : "undef";
}

int QELstorageFromName(const char *name)
{
    for (int i = 0; name && i < QEL_NUM_STORAGES; i++)
        if (!strcmp(name, theStorageNames[i]))
            return i;
    return -1;
}

std::string QELcomposeMessage(int code, const char *format, const char *arg)
{
    std::string msg;
    if (format) {
        // The format holds at most one conversion, for the argument (a text,
        // or none); "%%" stands for a percent sign.
        for (const char *p = format; *p; p++) {
            if (*p != '%') {
                msg += *p;
                continue;
            }
            // Looks at the character after the percent sign, which may be the end of the format.
            ++p;
            if (*p == '%') {
                msg += '%';
            } else if (*p == 's') {
                msg += arg ? arg : "(null)";
            } else if (*p == 'd') {
                // The number arrives already written as text, so it is appended like a string.
                msg += arg ? arg : "0";
            } else if (!*p) {
                // A lone percent sign at the end is dropped. Leaving here matters: the loop's own
                // step would move past the terminator.
                break;
            } else {
                msg += '%';
                msg += *p;
            }
        }
    } else {
        msg = "QEL: Internal error " + std::to_string(code) + "\n";
    }
    // The whole message is held in 8192 bytes with its end: a longer text
    // is cut so that the code's text still ends it.
    const char *codeText = code >= 0 && code < 6 ? theErrorTexts[code] : "\tUnknown error code";
    // For "\tSyntax error", 13 characters, the room is 8192 - 1 - 13 = 8178, so the finished
    // message has at most 8191 characters.
    const size_t room = theMessageBytes - 1 - strlen(codeText);
    if (msg.size() > room)
        msg.resize(room);
    msg += codeText;
    return msg;
}

void QELerror(int code, const char *format, const char *arg)
{
    QEL_State &st = QELstate();
    // Counted before the handler runs, so a handler that asks QELerrorCount sees this error
    // included.
    ++st.errors;
    std::string msg = QELcomposeMessage(code, format, arg);
    if (st.errorHandler)
        st.errorHandler(msg.c_str());
    else
        fprintf(stderr, "%s\n", msg.c_str());
}

// Leaves the error count alone, so a load or run that only warns does not count as failed. As with
// errors, the text passed to the handler lives only until the call returns.
void QELwarning(int code, const char *format, const char *arg)
{
    std::string msg = QELcomposeMessage(code, format, arg);
    if (QELstate().warningHandler)
        QELstate().warningHandler(msg.c_str());
    else
        fprintf(stderr, "%s\n", msg.c_str());
}

void QELprintMessage(const char *message)
{
    fprintf(stderr, "%s\n", message ? message : "");
}

// Passing null removes the handler, and messages then go straight to standard error.
void QELsetErrorHandler(QEL_MessageHandler fn) { QELstate().errorHandler = fn; }
QEL_MessageHandler QELgetErrorHandler() { return QELstate().errorHandler; }
void QELsetWarningHandler(QEL_MessageHandler fn) { QELstate().warningHandler = fn; }
QEL_MessageHandler QELgetWarningHandler() { return QELstate().warningHandler; }
unsigned QELerrorCount() { return QELstate().errors; }

namespace {

// What an entry of n bytes costs the table: its key and its copy.
inline size_t stringCost(size_t n) { return 2 * (n + 1); }

} // namespace

const char *QELstringAdd(const char *text)
{
    if (!text)
        text = "";
    QEL_State &st = QELstate();
    auto it = st.strings.find(text);
    if (it == st.strings.end()) {
        const size_t n = strlen(text);
        // The empty text is exempt from the budget, which is what ends the recursion below: its
        // entry can be made even when the table is full.
        if (n && st.stringBytes + stringCost(n) > QEL_STRING_TABLE_BUDGET) {
            // Remembering the run's serial number limits the warning to one a run, however many
            // strings are dropped.
            if (st.stringBudgetRun != st.runSerial) {
                st.stringBudgetRun = st.runSerial;
                QELwarning(QEL_ERR_ARGUMENTS, "QEL: strings past %s bytes in all: string dropped",
                           "67108864");
            }
            // Goes through the normal path so that the empty entry's count rises, and the caller
            // can free the result like any other.
            return QELstringAdd("");
        }
        it = st.strings.emplace(text, QEL_State::StringEntry()).first;
        // The text has its own heap block, so the pointer handed out stays valid while other
        // entries come and go.
        it->second.text.reset(new char[n + 1]);
        memcpy(it->second.text.get(), text, n + 1);
        // A new text of 3 characters adds 2 * (3 + 1) = 8 bytes; later references to it add
        // nothing.
        st.stringBytes += stringCost(n);
    }
    ++it->second.refs;
    return it->second.text.get();
}

void QELstringFree(const char *text)
{
    if (!text)
        return;
    QEL_State &st = QELstate();
    auto &table = st.strings;
    auto it = table.find(text);
    // Only the pointer QELstringAdd returned is accepted. An equal text in another buffer is
    // reported and leaves the count unchanged.
    if (it == table.end() || it->second.text.get() != text) {
        fprintf(stderr, "Internal QEL Error: Can't find string '%s'\n", text);
        return;
    }
    if (--it->second.refs <= 0) {
        // Subtracted before the erase, which destroys the key whose length is needed here and the
        // block that text points to.
        st.stringBytes -= stringCost(it->first.size());
        table.erase(it);
    }
}

void QELstringDump()
{
    for (auto &e : QELstate().strings)
        fprintf(stderr, "%6d  %s\n", e.second.refs, e.second.text.get());
}

int QELstringCount() { return (int)QELstate().strings.size(); }
size_t QELstringBytes() { return QELstate().stringBytes; }

// The type list ends at a 0, and storages runs parallel to it. Name "add" with types 3, 2, 0 and
// storages 5, 4 gives "add@uFcV"; with null storages it gives "add@FV".
std::string QELmangleSignature(const char *name, const int *types, const int *storages)
{
    std::string s = name ? name : "";
    s += '@';
    for (int i = 0; types && types[i]; i++) {
        switch (storages ? storages[i] : -1) {
        case 0: s += 'X'; break;
        case QEL_STORE_PARM: s += 'p'; break;
        case QEL_STORE_CONST: s += 'c'; break;
        case QEL_STORE_UNIFORM: s += 'u'; break;
        case QEL_STORE_VARIABLE: s += 'v'; break;
        default: break;
        }
        char l = QELtypeLetter(types[i]);
        if (l)
            s += l;
    }
    return s;
}

std::string QELprettySignature(const char *qualified)
{
    std::string s;
    const char *at = qualified ? strchr(qualified, '@') : nullptr;
    // A name without a signature part is returned unchanged, and null as an empty text.
    if (!at)
        return qualified ? qualified : "";
    s.assign(qualified, at);
    s += '(';
    bool first = true;
    // Reads storage and type letters in pairs; a single letter left at the end is ignored.
    for (const char *p = at + 1; p[0] && p[1]; p += 2) {
        if (!first)
            s += ", ";
        first = false;
        switch (p[0]) {
        case 'X': break;
        case 'c': s += "const "; break;
        case 'p': s += "parm "; break;
        case 'u': s += "uniform "; break;
        case 'v': s += "varying "; break;
        default: s += "error "; break;
        }
        switch (p[1]) {
        case '3': s += "matrix3"; break;
        case '4': s += "matrix4"; break;
        case 'F': s += "float"; break;
        case 'I': s += "int"; break;
        case 'P': s += "vector4"; break;
        case 'S': s += "string"; break;
        case 'V': s += "vector"; break;
        default: s += "error"; break;
        }
    }
    return s;
}

bool QELcheckThread()
{
    QEL_State &st = QELstate();
    const long me = UTgetThreadId();
    // The first caller claims the QEL role for its thread; the claim holds until QELresetState
    // drops it.
    if (!st.threadSet) {
        st.threadSet = true;
        st.thread = me;
        return true;
    }
    if (st.thread == me)
        return true;
    QELerror(QEL_ERR_SYNTAX, "QEL programs are loaded and run on one thread only");
    return false;
}

void QELresetState()
{
    QEL_State &st = QELstate();
    st.errorHandler = QELprintMessage;
    st.warningHandler = QELprintMessage;
    st.threadSet = false;
    st.masksInUse = 0;
    st.maskStack.clear();
    st.bufferLimit = 1024;
    st.runOpBudget = 200000000;
    st.runTimeBudgetMs = 20000;
    st.optimiseBudget = 30000000;
    st.runBytesBudget = 256ll << 20;
    // Falls back to 256 when no first size has been recorded.
    st.varyingSize = st.firstVaryingSize ? st.firstVaryingSize : 256;
    QELresetInputStream();
    QELresetIllegalMacroCount();
}
