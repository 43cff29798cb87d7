/*
 * Collects error records, raw pointers owned by the manager, together with their highest severity.
 * The adders build a record with makeRecord and pass it to keepRecord, which either holds it or
 * gives it to dropRecord; errors and fatal errors go through printRecord first, which formats and
 * prints the text. Dropped plain records wait in a spare list that makeRecord draws from, so
 * records circulate instead of being allocated anew. Removing a record only marks the severity
 * stale, and it is worked out again when next needed. The free functions at the end act on the
 * calling thread's manager, while repeat scopes use thread-local pointers to silence repeated
 * printing in whichever manager reports.
 */
#include "util/UT_ErrorManager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"
#include "util/UT_PerfMonitor.h"
#include "util/UT_String.h"

namespace {

// Records kept besides those that raised the highest severity.
const unsigned theMaxRecords = 40;
// Spare records kept for reuse: enough for a full set of records and those
// of a manager they were moved from.
const size_t theMaxSpare = 2 * theMaxRecords + 8;

const char *const theCommon = "Common";

// The innermost repeat scope open on this thread: the texts its work
// printed in its previous run, and those of this run (null: none open).
thread_local const std::vector<std::string> *theReportedBefore = nullptr;
thread_local std::vector<std::string> *theReportedNow = nullptr;
// UT_Error::getMessage compares the family with this text and then describes the code through
// strerror instead of a message file.
const char *const theSystem = "System";

// Compares the text, since equal family literals may sit at different addresses. Two null families
// match; a null one never matches a text.
bool sameFamily(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

} // namespace

UT_ErrorManager::UT_ErrorManager()
    : mySeverity(UT_SEVERITY_NONE), myFlags(UNCHANGED)
{
}

// The record array holds plain pointers, so the records are handed to dropRecord here; those it
// keeps as spares are then freed with mySpare.
UT_ErrorManager::~UT_ErrorManager() { clearErrors(); }

int UT_ErrorManager::getNumErrors() const { return (int)myRecords.count(); }

// The manager still owns the returned record. After clearErrors the pointer must not be used: the
// record may be deleted, or refilled later for an unrelated report.
UT_Error *UT_ErrorManager::getError(int index) const
{
    if (index < 0 || (unsigned)index >= myRecords.count())
        return 0;
    return static_cast<UT_Error *>(myRecords[(unsigned)index]);
}

void UT_ErrorManager::setUnchanged(int on)
{
    if (on)
        myFlags |= UNCHANGED;
    else
        myFlags &= ~UNCHANGED;
}

// Turning the flag on makes the next getSeverity or keepRecord scan the records again; turning it
// off keeps the stored severity as it stands.
void UT_ErrorManager::setStale(int on)
{
    if (on)
        myFlags |= STALE;
    else
        myFlags &= ~STALE;
}

void UT_ErrorManager::recomputeSeverity()
{
    int highest = 0;
    for (unsigned i = 0; i < myRecords.count(); ++i) {
        int s = static_cast<UT_Error *>(myRecords[i])->getSeverity();
        if (s > highest)
            highest = s;
    }
    mySeverity = highest;
    myFlags &= ~STALE;
}

// The result is an owning raw pointer, so it has to reach keepRecord, which either stores or
// disposes of it. A spare is released from its unique_ptr before the slot is popped; otherwise the
// pop would delete it.
UT_Error *UT_ErrorManager::makeRecord(const char *family, int code,
                                      const char *argument, int severity)
{
    if (mySpare.empty())
        return new UT_Error(family, code, argument, severity);
    UT_Error *record = mySpare.back().release();
    mySpare.pop_back();
    record->reset(family, code, argument, severity);
    return record;
}

// Takes ownership in every case. typeid sees the dynamic type because UT_Error has virtual
// functions, so a derived record is deleted rather than pooled.
void UT_ErrorManager::dropRecord(UT_Error *record)
{
    // Only records of the base class are reused: a caller's own kind may
    // hold more than reset() sets again.
    if (record && typeid(*record) == typeid(UT_Error) && mySpare.size() < theMaxSpare) {
        // The full capacity of 88 slots is reserved at once, so later drops do not reallocate the
        // list.
        if (mySpare.capacity() < theMaxSpare)
            mySpare.reserve(theMaxSpare);
        mySpare.emplace_back(record);
        return;
    }
    delete record;
}

// Takes ownership whether or not the record is held. A refused record is deleted or becomes a
// spare, so callers must not touch it after this call.
int UT_ErrorManager::keepRecord(UT_Error *record)
{
    if (!record)
        return getSeverity();
    // Compare with the records actually held: after a removal the kept
    // severity may be higher than any of them.
    if (myFlags & STALE)
        recomputeSeverity();

    int severity = record->getSeverity();
    // This test comes before the limit. With 40 warnings held, another warning is refused but a
    // first error is appended as the 41st record; a second error is then no longer above the
    // maximum and is refused.
    if (severity > mySeverity) {
        // A negative result means the record was not stored: it is dropped and the severity stays
        // unchanged, so the severity never refers to a record that is not held.
        if (myRecords.append(record) < 0) {
            dropRecord(record);
        } else {
            mySeverity = severity;
            myFlags &= ~(UNCHANGED | STALE);
        }
    } else if (myRecords.count() < theMaxRecords) {
        if (myRecords.append(record) < 0)
            dropRecord(record);
        else
            myFlags &= ~UNCHANGED;
    } else {
        dropRecord(record);
    }
    if (myFlags & STALE)
        recomputeSeverity();
    return mySeverity;
}

int UT_ErrorManager::printRecord(UT_Error *record, const char *lead,
                                 int toMonitor)
{
    // The text is taken before keepRecord runs, because that call may dispose of the record. A
    // previous severity of 0 with style 1 gives a message-file text its own severity prefix.
    UT_String message;
    record->getMessage(message, 0, 1);
    // The error stream goes to a terminal or a log: an argument's control
    // characters (an escape sequence in a synth's name, C0 or C1) are
    // printed as blanks. Line feeds and tabs belong to texts of several
    // lines.
    const std::string printed = UTprintableText(message.buffer(), true);
    const char *t = printed.c_str();
    if (theReportedNow) {
        // Inside a repeating piece of work: what it reported already is
        // kept without printing.
        auto has = [t](const std::vector<std::string> &texts) {
            for (const std::string &s : texts)
                if (s == t)
                    return true;
            return false;
        };
        const bool now = has(*theReportedNow);
        const bool before = theReportedBefore && has(*theReportedBefore);
        // A text silenced because of the previous run is still noted for this one, otherwise it
        // would print on every second run. If runs 1, 2 and 4 report the same error, run 1 prints
        // it, run 2 only notes it, run 3 leaves the list empty and run 4 prints it again.
        if (!now)
            theReportedNow->push_back(t);
        if (now || before)
            return keepRecord(record);
    }
    UTprintError("%s%s \n\r", lead, t);
    if (toMonitor) {
        UT_PerfMonitor *monitor = UTgetPerfMonitor();
        // Both flags must be set; a monitor that is enabled but not recording errors gets nothing.
        const int want = UT_PerfMonitor::FLAG_ENABLED |
                         UT_PerfMonitor::FLAG_ERRORS;
        if ((monitor->getFlags() & want) == want)
            monitor->logText(t, 0, 1);
    }
    return keepRecord(record);
}

int UT_ErrorManager::addMessage(const char *family, int code,
                                const char *argument)
{
    return keepRecord(
        makeRecord(family, code, argument, UT_SEVERITY_MESSAGE));
}

int UT_ErrorManager::addWarning(const char *family, int code,
                                const char *argument)
{
    return keepRecord(
        makeRecord(family, code, argument, UT_SEVERITY_WARNING));
}

int UT_ErrorManager::addError(const char *family, int code,
                              const char *argument)
{
    return printRecord(makeRecord(family, code, argument, UT_SEVERITY_ERROR),
                       "", 1);
}

int UT_ErrorManager::addFatal(const char *family, int code,
                              const char *argument)
{
    return printRecord(makeRecord(family, code, argument, UT_SEVERITY_FATAL),
                       "FATAL ERROR: ", 0);
}

int UT_ErrorManager::systemError(const char *argument)
{
    // errno is read before anything else, since building and printing the record may change it.
    int code = errno;
    // Texts of this family carry no severity prefix, so the lead is the only label: "SYSTEM ERROR:
    // " followed by the strerror text and the argument in parentheses.
    return printRecord(
        makeRecord(theSystem, code, argument, UT_SEVERITY_ERROR),
        "SYSTEM ERROR: ", 0);
}

int UT_ErrorManager::commonWarning(int code, const char *argument)
{
    return keepRecord(
        makeRecord(theCommon, code, argument, UT_SEVERITY_WARNING));
}

int UT_ErrorManager::commonError(int code, const char *argument)
{
    return printRecord(
        makeRecord(theCommon, code, argument, UT_SEVERITY_ERROR), "", 1);
}

int UT_ErrorManager::addRecord(UT_Error *record) { return keepRecord(record); }

int UT_ErrorManager::getSeverity()
{
    if (myFlags & STALE)
        recomputeSeverity();
    return mySeverity;
}

void UT_ErrorManager::clearErrors()
{
    for (unsigned i = 0; i < myRecords.count(); ++i)
        dropRecord(static_cast<UT_Error *>(myRecords[i]));
    // The slots stay for the next records.
    myRecords.clear();
    mySeverity = 0;
    // Plain assignment also clears STALE, which is right because severity 0 is exact for an empty
    // manager.
    myFlags = UNCHANGED;
}

int UT_ErrorManager::getErrorMessages(UT_String &out, int severity,
                                      int style)
{
    std::string all;
    int count = 0;
    int previous = 0;
    UT_String text;
    for (unsigned i = 0; i < myRecords.count(); ++i) {
        UT_Error *record = static_cast<UT_Error *>(myRecords[i]);
        int s = record->getSeverity();
        if (severity == UT_SEVERITY_NONE || severity == s) {
            record->getMessage(text, previous, style);
            // A text can be empty: when the message file lacks the code and the preceding record
            // has the same severity, the lookup succeeds with an empty format. Such records are
            // not counted.
            if (text.buffer() && *text.buffer()) {
                all += text.buffer();
                ++count;
            }
        }
        // Passing the preceding severity lets records of equal severity share one prefix. In style
        // 1, two warnings "a" and "b" give "Warning: a", then a line feed and an indented "b".
        previous = s;
    }
    out.assign(all.c_str());
    myFlags |= UNCHANGED;
    return count;
}

int UT_ErrorManager::stealErrors(UT_ErrorManager &source, int first,
                                 int last, int severity)
{
    // Moving records of a manager into itself would only reorder them, and
    // could drop some by the record limit.
    if (&source == this)
        return 0;
    int count = source.getNumErrors();
    if (count == 0 || first > count)
        return 0;
    if (first < 0)
        first = 0;
    if (last < 0 || last >= count)
        last = count - 1;

    int moved = 0;
    int i = first;
    while (i <= last) {
        UT_Error *record = source.getError(i);
        if (severity == UT_SEVERITY_NONE || record->getSeverity() == severity) {
            // The record leaves the source before keepRecord sees it, as that call may delete it
            // and the source would be left with a dangling pointer.
            source.removeError(i);
            keepRecord(record);
            // A spare goes back in exchange, so that a manager whose
            // records are moved on every cook keeps making them from
            // spares.
            if (!mySpare.empty() && source.mySpare.size() < theMaxSpare) {
                if (source.mySpare.capacity() < theMaxSpare)
                    source.mySpare.reserve(theMaxSpare);
                source.mySpare.push_back(std::move(mySpare.back()));
                mySpare.pop_back();
            }
            // The following records move down one place, so i stays and the end shrinks instead.
            // With three matching records, i remains 0 while last goes 2, 1, 0, -1.
            --last;
            // Counts records taken from the source, including those that keepRecord refused
            // because of the limit.
            ++moved;
        } else {
            ++i;
        }
    }
    if (moved)
        source.myFlags |= UNCHANGED;
    myFlags &= ~UNCHANGED;
    return moved;
}

int UT_ErrorManager::removeError(int index)
{
    if (index < 0 || (unsigned)index >= myRecords.count())
        return -1;
    // Only the slot goes away; the record itself is not freed. The severity keeps its old value
    // until a recompute, hence the stale mark.
    myRecords.removeIndex((unsigned)index);
    myFlags |= STALE;
    return index;
}

int UT_ErrorManager::findError(const char *family, int code) const
{
    for (unsigned i = 0; i < myRecords.count(); ++i) {
        UT_Error *record = static_cast<UT_Error *>(myRecords[i]);
        if (record->getCode() == code &&
            sameFamily(record->getFamily(), family))
            return (int)i;
    }
    return -1;
}

// The caller's vector must outlive the scope, which writes this run's texts straight into it. The
// swap moves the previous run's texts into myBefore without copying strings.
UT_ErrorRepeatScope::UT_ErrorRepeatScope(std::vector<std::string> &reported)
    : myNow(&reported), mySavedBefore(theReportedBefore),
      mySavedNow(theReportedNow)
{
    myBefore.swap(reported);
    reported.clear();
    theReportedBefore = &myBefore;
    theReportedNow = &reported;
}

// Puts back the enclosing scope's lists, or null for the outermost. Scopes must therefore close in
// reverse order of opening, on the thread that opened them.
UT_ErrorRepeatScope::~UT_ErrorRepeatScope()
{
    theReportedBefore = mySavedBefore;
    theReportedNow = mySavedNow;
}

UT_ErrorManager *UTgetErrorManager()
{
    // The first thread's manager is never destroyed: the process ends
    // without static destructors.
    static std::atomic<bool> theFirstTaken{false};
    thread_local std::unique_ptr<UT_ErrorManager> theOwn;
    thread_local UT_ErrorManager *theManager = nullptr;
    if (!theManager) {
        // exchange returns the old value, so exactly one thread sees false even when several
        // arrive together. "First" means the first thread to ask for a manager, not necessarily
        // the main one.
        if (!theFirstTaken.exchange(true)) {
            theManager = new UT_ErrorManager;
        } else {
            theOwn = std::make_unique<UT_ErrorManager>();
            theManager = theOwn.get();
        }
    }
    return theManager;
}

int UTaddMessage(const char *family, int code, const char *argument)
{
    return UTgetErrorManager()->addMessage(family, code, argument);
}

int UTaddWarning(const char *family, int code, const char *argument)
{
    return UTgetErrorManager()->addWarning(family, code, argument);
}

int UTaddError(const char *family, int code, const char *argument)
{
    return UTgetErrorManager()->addError(family, code, argument);
}

int UTaddFatal(const char *family, int code, const char *argument)
{
    return UTgetErrorManager()->addFatal(family, code, argument);
}

int UTaddSystemError(const char *argument)
{
    return UTgetErrorManager()->systemError(argument);
}

int UTaddCommonWarning(int code, const char *argument)
{
    return UTgetErrorManager()->commonWarning(code, argument);
}

int UTaddCommonError(int code, const char *argument)
{
    return UTgetErrorManager()->commonError(code, argument);
}

// Ownership of the record passes to the thread's manager, which may dispose of it at once.
int UTaddErrorRecord(UT_Error *record)
{
    return UTgetErrorManager()->addRecord(record);
}

int UTfindError(const char *family, int code)
{
    return UTgetErrorManager()->findError(family, code);
}

int UTgetErrorSeverity() { return UTgetErrorManager()->getSeverity(); }

int UTcheckInStream(std::istream &is, const char *label, int endOfFileIsOk,
                    const char *extra)
{
    // A stream that reached its end while the last read still succeeded passes here, whatever
    // endOfFileIsOk says: eofbit alone does not make fail() true.
    if (!is.fail() && !is.bad())
        return 1;
    if (is.eof() && endOfFileIsOk)
        return 1;
    std::string argument(label ? label : "");
    if (extra)
        argument += extra;
    UTaddCommonError(is.eof() ? UT_ERR_END_OF_STREAM : UT_ERR_LOAD_FAILED,
                     argument.c_str());
    return 0;
}

int UTcheckOutStream(std::ostream &os, const char *label, const char *path)
{
    // Saved first because the environment lookup, printing and string work below may overwrite
    // errno.
    int err = errno;
    // Read once per process; later changes to the variable have no effect.
    static const bool verbose = UTgetEnv("KELVO_VERBOSE_ERROR") != 0;
    if (verbose && err != 0) {
        UTprintError("Kelvo Save error detected:");
        UTprintError("errno %d (%s) path(%s) operation(%s)\n\r", err,
                     std::strerror(err), path ? path : "", label ? label : "");
    }
    if (os.good())
        return 1;

    std::string argument(label ? label : "");
    const char *reason = std::strerror(err);
    // With label "geo", path "/tmp/a" and ENOSPC, the argument becomes "geo <No space left on
    // device> /tmp/a".
    if (reason && *reason) {
        argument += " <";
        argument += reason;
        argument += "> ";
    }
    if (path)
        argument += path;
    UTaddCommonError(UT_ERR_SAVE_FAILED, argument.c_str());
    return 0;
}
