// One open file of the QEL preprocessor's include stack: its input source,
// line counter, joined-line bookkeeping and conditional states.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qel/QEL_InputSource.h"

class QEL_IncludeEntry
{
public:
    // States of a conditional level.
    enum
    {
        COND_NOT_TAKEN = 0, // no branch of the construct taken yet
        COND_ACTIVE = 1,    // the lines are active
        COND_SKIPPED = 2    // 2 or more: the construct is being skipped
    };

    QEL_IncludeEntry();
    ~QEL_IncludeEntry();

    QEL_IncludeEntry(const QEL_IncludeEntry &) = delete;
    QEL_IncludeEntry &operator=(const QEL_IncludeEntry &) = delete;

    // Takes the source and opens path with it (the stdin names read the
    // program input stream unless the access is synth trust). 0 when the
    // entry already has a source; else whether the source is open.
    int open(const char *path, std::unique_ptr<QEL_InputSource> source,
             const VFS_Access &access);
    void close();

    // Reads the next line into line: joined lines ("\" at the end) come as
    // one, followed by as many "\n" lines as were joined. 1 with a line,
    // 0 at the end of the file, -1 when the line is longer than maxBytes.
    int readLine(std::string &line, std::size_t maxBytes = QEL_MAX_LINE_BYTES);

    // The text of the name before its last "/" (empty when none).
    const std::string &getDirectory() const { return myDirectory; }
    bool hasDirectory() const { return myHasDirectory; }
    const std::string &getFileName() const { return myFileName; }
    int getLineNumber() const { return myLineNumber; }
    // Sets the line counter from the first word and, when given, the file
    // name from the second (the "line" directive). False, changing
    // nothing, when the number lies outside 0 to INT_MAX.
    bool setLine(const char *text);
    // Whether a line of a hidden section was read.
    int isHidden() const { return myHidden; }
    const QEL_InputSource *getSource() const { return mySource.get(); }

    // Conditional levels, innermost last.
    void pushCondition(int state);
    int raiseCondition(int raise);
    int popCondition();
    bool hasConditions() const { return !myConditions.empty(); }
    int getCondition() const
    {
        return myConditions.empty() ? COND_ACTIVE : myConditions.back();
    }
    bool isActive() const { return getCondition() == COND_ACTIVE; }

private:
    void computeDirectory();
    // Counts one line read; the counter stops at INT_MAX.
    void countLine();

    std::unique_ptr<QEL_InputSource> mySource;
    std::string myDirectory;
    bool myHasDirectory = false;
    int myLineNumber = 0;
    std::string myFileName;
    std::vector<int> myConditions;
    int myOwedLines = 0;
    int myHidden = 0;
};
