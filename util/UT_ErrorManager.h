// The error manager: collects error records and keeps the highest severity
// among them. One process-wide manager collects what the libraries report;
// every operator node owns another. Callers test the severity after an
// operation: UT_SEVERITY_ERROR or more means failure (the severities are in
// util/UT_ErrorSeverity.h).
//
// The codes of family "Common" are UT_CommonErrorCode below. Family "System"
// takes an errno value as its code.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "util/UT_ErrorSeverity.h"
#include "util/UT_PtrArray.h"

class UT_Error;
class UT_String;

class UT_ErrorManager {
public:
    UT_ErrorManager();
    ~UT_ErrorManager();

    UT_ErrorManager(const UT_ErrorManager &) = delete;
    UT_ErrorManager &operator=(const UT_ErrorManager &) = delete;

    // Each adder makes a record and keeps it by the 40-record rule (a record
    // more severe than all held is always kept, others only while fewer
    // than 40 are held). All return the highest severity.
    int addMessage(const char *family, int code, const char *argument = 0);
    int addWarning(const char *family, int code, const char *argument = 0);
    // Also prints "<text> \n\r" to the error stream.
    int addError(const char *family, int code, const char *argument = 0);
    // Also prints "FATAL ERROR: <text> \n\r" to the error stream.
    int addFatal(const char *family, int code, const char *argument = 0);
    // Family "System" with the current errno as code, severity 3; prints
    // "SYSTEM ERROR: <text> \n\r".
    int systemError(const char *argument = 0);
    int commonWarning(int code, const char *argument = 0);
    // Family "Common", severity 3; prints like addError.
    int commonError(int code, const char *argument = 0);

    // Adds a record made by the caller (the manager takes ownership); no
    // printing.
    int addRecord(UT_Error *record);

    // The highest severity, recomputed first when records were removed.
    int getSeverity();

    // Deletes every record; the severity becomes 0.
    void clearErrors();

    // out becomes the texts of the records of that severity (0: all), in
    // order. Returns how many texts were appended.
    int getErrorMessages(UT_String &out, int severity = 0, int style = 1);

    // Moves the records first..last of source whose severity matches
    // (0: any) into this manager. Returns how many moved.
    int stealErrors(UT_ErrorManager &source, int first = 0, int last = -1,
                    int severity = 0);

    // Takes the record at index out of the manager without deleting it:
    // the caller, who fetched it with getError first, now owns it. Returns
    // index, or -1 when index is not below the count.
    int removeError(int index);

    // Index of the first record of that family text and code, or -1.
    int findError(const char *family, int code) const;

    int getNumErrors() const;
    // The record at index, or null when out of range.
    UT_Error *getError(int index) const;

    // The unchanged flag: set on construction, by clearErrors and by
    // getErrorMessages; cleared whenever a record is added.
    int isUnchanged() const { return (myFlags & UNCHANGED) != 0; }
    void setUnchanged(int on);
    // The stale flag: set when a record is removed, cleared when the
    // severity is recomputed.
    int isStale() const { return (myFlags & STALE) != 0; }
    void setStale(int on);

private:
    enum { UNCHANGED = 1, STALE = 2 };

    int keepRecord(UT_Error *record);
    int printRecord(UT_Error *record, const char *lead, int toMonitor);
    void recomputeSeverity();
    // A record of the adders, taken from the spare ones when there are.
    UT_Error *makeRecord(const char *family, int code, const char *argument,
                         int severity);
    // Deletes a record no longer held, or keeps a plain one as a spare.
    void dropRecord(UT_Error *record);

    UT_PtrArray myRecords;
    // Plain records cleared or refused, reused by the adders, so that a
    // warning posted on every cook makes no heap call once warm.
    std::vector<std::unique_ptr<UT_Error>> mySpare;
    int mySeverity;
    int myFlags;
};

// A piece of work that runs again and again (a node's cook, every frame)
// reports an error that repeats from one run to the next once, until it
// changes: while the scope is open on a thread, an error (in any manager)
// whose text the work printed in its previous run, or already in this run,
// is kept as a record but not printed again. reported holds the texts of the
// previous run when the scope opens and those of this run when it closes,
// so an error that went away prints again when it comes back. Scopes nest:
// an inner one (an input's cook) has its own texts.
class UT_ErrorRepeatScope {
public:
    explicit UT_ErrorRepeatScope(std::vector<std::string> &reported);
    ~UT_ErrorRepeatScope();
    UT_ErrorRepeatScope(const UT_ErrorRepeatScope &) = delete;
    UT_ErrorRepeatScope &operator=(const UT_ErrorRepeatScope &) = delete;

    // Whether the texts reported so far in this run differ from those of
    // the previous run (an error came, changed or went).
    bool changed() const { return *myNow != myBefore; }

private:
    std::vector<std::string> myBefore;
    std::vector<std::string> *myNow;
    const std::vector<std::string> *mySavedBefore;
    std::vector<std::string> *mySavedNow;
};

// Codes of the "Common" message family, shared by every module.
enum UT_CommonErrorCode {
    UT_ERR_FILE_NOT_FOUND = 0,      // File not found (%s)
    UT_ERR_UNEXPECTED_END = 1,      // Unexpected end in input stream
    UT_ERR_PARSE = 2,               // Parse Error
    UT_ERR_CANT_READ_FILE = 3,      // Unable to read file (%s)
    UT_ERR_SAVE_FAILED = 4,         // Saving to stream failed (ref: %s).
    UT_ERR_LOAD_FAILED = 5,         // Loading from stream failed (ref: %s).
    UT_ERR_END_OF_STREAM = 6,       // Unexpected End Of Stream: %s.
    UT_ERR_UNKNOWN_CLASS_PACKET = 7, // Ignoring data packet: unrecognised class
    UT_ERR_UNKNOWN_PACKET = 8,      // Ignoring data packet: unrecognised packet
    UT_ERR_IGNORED_TOKEN = 9,       // Ignoring unrecognised token: "%s"
    UT_ERR_INVALID_TOKEN = 10,      // Unable to load. Invalid token: "%s"
    UT_ERR_MISSING_TOKEN = 11,      // Missing token: "%s"
    UT_ERR_BAD_INTEGER = 12,        // Bad integer specification (%s)
    UT_ERR_BAD_FLOAT = 13,          // Bad floating point number specification
    UT_ERR_TEXT = 14,               // %s
    UT_ERR_UNKNOWN_EXTENSION = 15,  // Unable to load file with unrecognised extension
    UT_ERR_CPIO_HEADER = 16,        // Bad header in CPIO packet (%s)
    UT_ERR_CPIO_CONTENTS = 17,      // Bad contents in CPIO packet (%s)
    UT_ERR_DIR_IS_FILE = 18,        // Can't create directory, a file of that name exists
    UT_ERR_CANT_WRITE_FILE = 19,    // Unable to write to file (%s)
};

// The errors of the work running on the calling thread: a cook collects
// its errors here and moves them to its node, so each thread has a
// manager of its own and cooks on two threads never see or clear each
// other's. The first thread's is never destroyed; another thread's goes
// with the thread.
UT_ErrorManager *UTgetErrorManager();

// The members of the same role, on the calling thread's manager.
int UTaddMessage(const char *family, int code, const char *argument = 0);
int UTaddWarning(const char *family, int code, const char *argument = 0);
int UTaddError(const char *family, int code, const char *argument = 0);
int UTaddFatal(const char *family, int code, const char *argument = 0);
int UTaddSystemError(const char *argument = 0);
int UTaddCommonWarning(int code, const char *argument = 0);
int UTaddCommonError(int code, const char *argument = 0);
int UTaddErrorRecord(UT_Error *record);
int UTfindError(const char *family, int code);
int UTgetErrorSeverity();

// Returns 1 when the stream is neither failed nor bad, or when it is at end
// of file and endOfFileIsOk is set. Otherwise adds "Common" error 6 (end of
// file reached) or 5 with label + extra as argument and returns 0.
int UTcheckInStream(std::istream &is, const char *label, int endOfFileIsOk,
                    const char *extra = 0);

// Returns 1 when the stream is good. Otherwise adds "Common" error 4 with the
// label, " <" errno text "> " and the path as argument and returns 0.
int UTcheckOutStream(std::ostream &os, const char *label,
                     const char *path = 0);
