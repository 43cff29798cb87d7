// The macro preprocessor that QEL assembly text passes through before the
// reader sees it: a stack of open files, comment stripping, the directives
// include, define, undef, ifdef, ifndef, if, elif, else, endif and line,
// macros with arguments and the built-in macros __FILE__, __LINE__,
// __DATE__ and __TIME__ (and __qel, __qel_major, __qel_minor).
//
// Errors and warnings come in the output itself, as lines
//   # error cpp error: "file":line message
//   # warning cpp warning: "file":line message
// The errors of macro expansion (bad arguments, the recursion limit, a line
// growing over QEL_MAX_LINE_BYTES) and over-long lines stop the input.
//
// Use, one preprocessor per read of one program:
//   QEL_FilteredPreprocessor pp(contextName, "include");
//   pp.setAccess(access);                    // synth trust confines names
//   const char *words[] = {"<internal>", "-h", "-P"};
//   pp.setOptions(3, words);
//   if (pp.openFile(name, 1))
//       while (pp.getLine(line)) ... pp.getFileName(), pp.getLineNumber()
//   pp.closeAll();
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/VFS_Open.h"
#include "qel/QEL_Include.h"
#include "qel/QEL_Macro.h"
#include "util/UT_KeyedHash.h"

class QEL_InputSource;

// How deep includes may nest (the top file counts as one). A file that
// includes itself without a guard would otherwise nest until the stack and
// the file descriptors ran out.
constexpr int QEL_MAX_INCLUDE_DEPTH = 64;
// How many files one read may open in all, and how many bytes it may read
// from them: a file that includes another twice, which includes a third
// twice, and so on, would otherwise read exponentially much.
constexpr int QEL_MAX_INCLUDES = 4096;
constexpr std::size_t QEL_MAX_INPUT_BYTES = std::size_t(64) << 20;
// The default and the largest recursion limit of macro expansion.
constexpr int QEL_DEFAULT_RECURSION_LIMIT = 128;
constexpr int QEL_MAX_RECURSION_LIMIT = 1024;
// The work one line's expansion may do: bytes of macro bodies and arguments
// put in, summed over every use.
constexpr std::size_t QEL_MAX_EXPANSION_WORK = std::size_t(64) << 20;
// The same work summed over every line the preprocessor reads: short lines
// naming a long macro would otherwise turn the largest input into terabytes.
constexpr std::size_t QEL_MAX_INPUT_EXPANSION_WORK = std::size_t(256) << 20;
// The bytes the macro table of one read may hold, counting each macro's
// name, body and bookkeeping: a file of short definitions would otherwise
// hold ten times its own size.
constexpr std::size_t QEL_MAX_MACRO_BYTES = std::size_t(32) << 20;
// The version the __qel_major and __qel_minor macros give.
constexpr const char *QEL_VERSION_TEXT = "015";

// The characters a macro name starts with, and those it goes on with: a
// name is the longest run of these from a start character.
bool QELppNameStart(char c);
bool QELppNameChar(char c);

class QEL_Preprocessor
{
public:
    enum Flag
    {
        STRIP_COMMENTS = 0x1,
        LINE_MARKERS = 0x2,
        IN_COMMENT = 0x4,
        FIRST_COLUMN_ONLY = 0x8,
        STOPPED = 0x1000
    };

    // The include path is "." followed by ";@/qel/<includeWord>" and
    // ";@/qel/<contextWord>" for the words given; the context word given
    // to the file search is the last of the two.
    explicit QEL_Preprocessor(const char *contextWord = nullptr,
                              const char *includeWord = nullptr);
    virtual ~QEL_Preprocessor();

    QEL_Preprocessor(const QEL_Preprocessor &) = delete;
    QEL_Preprocessor &operator=(const QEL_Preprocessor &) = delete;

    // Who asks for the files (default trusted). At synth trust file names
    // must be relative without "..", the stdin names are refused, and files
    // open only from the synth's own archive and scratch folder.
    void setAccess(const VFS_Access &access) { myAccess = access; }
    const VFS_Access &getAccess() const { return myAccess; }

    // Parses the words after the first with the option letters
    //   -P no line markers, -C and -n accepted, -U name, -D definition
    //   (name=value accepted), -I directory, -r recursion limit, -h
    //   directives only in the first column.
    // Returns the index of the first word that is not an option, or 0 for
    // an unknown letter or a missing argument.
    int setOptions(int count, const char *const *words);
    void addIncludeDirectory(const char *dir);
    const std::string &getIncludePath() const { return myIncludePath; }
    int getRecursionLimit() const { return myRecursionLimit; }
    unsigned getFlags() const { return myFlags; }

    // Opens the top-level file (the stdin names read the program input
    // stream). 1 when opened.
    int openFile(const char *name, int search);
    // Opens a file on top of the include stack; the new entry or null.
    QEL_IncludeEntry *include(const char *name, int search);

    // The next output line (ending in "\n"); 0 at the end of all input.
    int getLine(std::string &out);

    // The current file's line number (-1 when none) and name (null when
    // none); whether the current file has shown hidden text.
    int getLineNumber() const;
    const char *getFileName() const;
    int isHidden() const;

    // With parse: the first word of text; whether it names a macro.
    int isDefined(const char *text, int parse) const;
    const QEL_Macro *findMacro(const std::string &name) const;
    // Defines from a definition (replacing a macro of the same name);
    // returns the new macro and sets *changed when a macro of that name
    // existed with another body or parameter count. Null, changing
    // nothing, when the table would hold more than QEL_MAX_MACRO_BYTES.
    const QEL_Macro *define(const char *definition, int allowEquals,
                            bool *changed = nullptr);
    std::size_t getMacroBytes() const { return myMacroBytes; }
    void undefine(const char *name);

    // 1 true, 0 false, -1 syntax error.
    int evaluate(const char *text) const;

    void closeAll();

protected:
    // The source an include-stack entry reads through.
    virtual std::unique_ptr<QEL_InputSource> makeSource();

private:
    enum LineKind
    {
        GENERATED = 0,
        SOURCE = 1
    };
    struct ExpandState;

    QEL_IncludeEntry *current() const
    {
        return myIncludes.empty() ? nullptr : myIncludes.back().get();
    }
    // Reads a raw line; returns its kind, or -1 at the end of all input,
    // -2 for an over-long line, -3 when the input grew too large.
    int readRaw(std::string &line);
    void processSource(std::string &line);
    void stripComments(std::string &line);
    void directive(std::string &line, std::size_t hashAt);
    bool expand(ExpandState &st, const std::string &text, std::string &out,
                int depth, bool top);
    bool readArgs(ExpandState &st, const QEL_Macro &macro,
                  const std::string *&text, std::size_t &pos, bool top,
                  std::vector<std::string> &args);
    bool nextArgLine(ExpandState &st, const std::string *&text,
                     std::size_t &pos, bool top);
    std::string message(const char *kind, const std::string &text) const;
    void directiveMessage(std::string &line, const char *kind,
                          const std::string &text);
    void fatal(std::string &line, const std::string &text);
    bool resolveInclude(const char *name, int search,
                        std::vector<std::string> &candidates,
                        std::string &why) const;
    void defineBuiltins();

    std::string myPending;
    int myPendingKind = GENERATED;
    std::vector<std::unique_ptr<QEL_IncludeEntry>> myIncludes;
    std::unordered_map<std::string, std::unique_ptr<QEL_Macro>, UT_KeyedStringHasher>
        myMacros;
    std::string myIncludePath;
    std::string myInitialIncludePath;
    std::string myContextWord;
    unsigned myFlags = STRIP_COMMENTS | LINE_MARKERS;
    int myRecursionLimit = QEL_DEFAULT_RECURSION_LIMIT;
    int myOwedLines = 0;
    bool myPopped = false;
    int myIncludeCount = 0;
    std::size_t myBytesRead = 0;
    std::size_t myExpansionWork = 0;
    std::size_t myMacroBytes = 0;
    VFS_Access myAccess;
};
