// An error record: one reported condition kept as data (family, code,
// argument, severity). Its text is produced on demand from the family's
// message file "error/<family>".
#pragma once

#include <iosfwd>

#include "util/UT_ErrorSeverity.h"
#include "util/UT_String.h"

class UT_Error {
public:
    // The family text is referred to (it must outlive the record, families
    // are string literals); the argument is copied.
    UT_Error(const char *family, int code, const char *argument, int severity);
    virtual ~UT_Error();

    UT_Error(const UT_Error &) = delete;
    UT_Error &operator=(const UT_Error &) = delete;

    // Sets out to the record's text. previousSeverity is the severity of the
    // record shown just before this one in the same text (0 when none);
    // style 1 adds severity prefixes and indents continuation lines, style 0
    // gives bare text.
    virtual void getMessage(UT_String &out, int previousSeverity,
                            int style) const;

    const char *getFamily() const { return myFamily.buffer(); }
    const char *getArgument() const { return myArgument.buffer(); }
    int getSeverity() const { return mySeverity; }
    int getCode() const { return myCode; }

    // The argument is referred to, not copied: the caller keeps it alive.
    void setArgument(const char *argument);
    // Makes the record as the constructor does, reusing its argument's
    // storage (a record kept for reuse by an error manager).
    void reset(const char *family, int code, const char *argument, int severity);
    void setCode(int code) { myCode = code; }
    void setSeverity(int severity) { mySeverity = severity; }

private:
    UT_String myFamily;
    UT_String myArgument;
    // Set by setArgument: the argument is the caller's text, not a copy.
    bool myArgumentReferred = false;
    int mySeverity;
    int myCode;
};

// Looks up the message lines of code in the message file of family (found as
// "error/<family>") and sets out to the format they make. Returns 1 when out
// holds a format, 0 when none was found (null family, no file, or the code
// is missing and previousSeverity differs from severity).
int UTfindErrorMessage(UT_String &out, const char *family, int code,
                       int severity, int previousSeverity, int style);

// The same lookup over an already opened message file.
int UTreadErrorMessage(std::istream &is, UT_String &out, int code,
                       int severity, int previousSeverity, int style);

// Applies a message format to the argument without handing the format to
// printf: "%s" (with optional flags, width and precision) receives the
// argument, "%%" gives one "%", any other conversion is copied literally.
// A null argument counts as empty. The result is cut at 8191 characters.
void UTformatErrorMessage(UT_String &out, const char *format,
                          const char *argument);
