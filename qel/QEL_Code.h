// A loaded QEL program: its data segment, code cells and interface texts,
// with the assembly reader that fills it and the writer that turns it back
// into assembly text.
#pragma once

#include "io/VFS_Open.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Types.h"
#include "util/UT_KeyedHash.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QEL_CompiledCode;
class QEL_Context;
class QEL_GlobalDecls;
class QEL_Op;

// Where the reader takes its lines from: a preprocessor in the player, a
// text in tests. openFile finds the program file (the name as given, with
// the extension already settled by the reader).
class QEL_LineSource {
public:
    virtual ~QEL_LineSource() = default;
    virtual bool openFile(const char *name) = 0;
    // The next line without its line end; false at the end of the input.
    virtual bool getLine(std::string &line) = 0;
    virtual std::string getFileName() const = 0;
    virtual int getLineNumber() const = 0;
    // The path of the opened program file.
    virtual std::string getOpenedPath() const { return getFileName(); }
    virtual void closeAll() {}
};

// Reads a text held in memory; openFile accepts any name.
class QEL_TextLineSource : public QEL_LineSource {
public:
    explicit QEL_TextLineSource(std::string text, std::string name = "<text>")
        : myText(std::move(text)), myName(std::move(name)) {}
    bool openFile(const char *) override { return true; }
    bool getLine(std::string &line) override;
    std::string getFileName() const override { return myName; }
    int getLineNumber() const override { return myLine; }

private:
    std::string myText;
    std::string myName;
    size_t myPos = 0;
    int myLine = 0;
};

// Reads a file line by line without preprocessing; the name is found on
// the QEL search path (KELVO_QEL_PATH, then the search path).
class QEL_FileLineSource : public QEL_LineSource {
public:
    // access: synth trust confines the names to the synth's files; null:
    // the commands running decide.
    explicit QEL_FileLineSource(const VFS_Access *access = nullptr)
        : myConfined(access ? access->trust == VFS_Trust::SYNTH : -1)
    {
    }
    bool openFile(const char *name) override;
    bool getLine(std::string &line) override;
    std::string getFileName() const override { return myPath; }
    int getLineNumber() const override { return myLine; }
    void closeAll() override;

private:
    std::string myPath;
    std::string myData;
    size_t myPos = 0;
    int myLine = 0;
    int myConfined; // 1, 0, or -1: as the commands running
};

// The origin a program read with access has (null: the data access of the
// commands running): empty at the player's trust; for synth content, its
// confinement and scratch folder.
std::string QELreadOrigin(const VFS_Access *access);

// The line source of the player: the filtering preprocessor, reading with
// access (null: the data access of the commands running).
std::unique_ptr<QEL_LineSource> QELpreprocessedSource(QEL_Context &ctx,
                                                      const VFS_Access *access);

// Limits of untrusted input. Words: the word splitter's room. Nesting: an
// element's depth is kept in 8 bits, so a 256th nested block would wrap it
// and run the wrong branches. Lines, cells and symbols: a program from a
// synth is read whole, and each symbol may hold a batch buffer at every
// run, so a file of millions of declarations or instructions would ask for
// gigabytes before it ran.
constexpr int QEL_MAX_WORDS = 511;           // words on one line
constexpr int QEL_MAX_NESTING = 255;         // nested control blocks
constexpr size_t QEL_MAX_LINE = 1 << 20;     // bytes of one line
constexpr int QEL_MAX_CELLS = 1 << 20;       // cells of one program
constexpr int QEL_MAX_SYMBOLS = 1 << 17;     // symbols of one program

class QEL_Code {
public:
    explicit QEL_Code(QEL_Context &ctx);
    ~QEL_Code();
    QEL_Code(const QEL_Code &) = delete;
    QEL_Code &operator=(const QEL_Code &) = delete;

    // Unloads the instances, frees the cells and forgets the compiled codes.
    void reset();
    void setName(const char *name);
    const char *getName() const { return myName.c_str(); }
    // Where the program was read (QELreadOrigin): its context shares it
    // only with loads of the same name and origin, since one name can be a
    // file on the search path for trusted content and one of a synth's own
    // files for the synth. Set before the name.
    const std::string &getOrigin() const { return myOrigin; }
    void setOrigin(const std::string &origin) { myOrigin = origin; }
    // The data access the program was read with: files its ops name (the
    // texture maps) open with it too, so a synth's program reads only the
    // synth's files. Trusted for a program given as text.
    const VFS_Access &getReadAccess() const { return myReadAccess; }
    void setReadAccess(const VFS_Access &access) { myReadAccess = access; }
    bool hasName() const { return !myName.empty(); }

    // Reads the program from its file through the context's line source,
    // with access (null: the data access of the commands running).
    int load(const char *file, const VFS_Access *access = nullptr);
    int loadInterface(const char *file, const VFS_Access *access = nullptr);
    // Reads the program from an opened line source.
    int loadFrom(QEL_LineSource &src, bool interfaceOnly = false);
    // Reads the program from assembly text.
    int loadText(const char *text);

    int hasSymbol(const char *name) const { return myData.findSymbol(name) >= 0; }
    int setSpare(int argc, const char *const *argv);

    QEL_Instance *createInstance(int argc, const char *const *argv,
                                 const QEL_GlobalDecls *decls, const char *const *writable,
                                 int varyingSize);
    void addInstance(QEL_Instance *inst);
    void removeInstance(QEL_Instance *inst);
    void forgetCompiled(QEL_CompiledCode *code);
    int numCompiled() const;

    QEL_Op *addOp(const char *text, bool report);
    void addArg(const char *word);

    // Writes the program as assembly text; 1 when the stream has no error.
    int write(std::ostream &os) const;

    QEL_Context &getContext() const { return myContext; }
    QEL_DataSegment &getData() { return myData; }
    const QEL_DataSegment &getData() const { return myData; }
    const std::vector<QEL_Cell> &getCells() const { return myCells; }
    std::vector<QEL_Cell> &getCells() { return myCells; }
    std::vector<QEL_CompiledCode *> &getCompiled() { return myCompiled; }

    std::string myLabel;
    std::string myFilePath = "untitled.qel";
    std::string myHelp;
    std::string myInfo;
    std::string mySpare;

private:
    friend class QEL_Reader;
    int labelIndex(const char *name, bool create);

    QEL_Context &myContext;
    QEL_DataSegment myData;
    std::vector<QEL_Cell> myCells;
    int myCurrent = -1;
    std::string myName;
    std::string myOrigin;
    VFS_Access myReadAccess;
    // Labels of this program: name to index, and each label's cell.
    std::unordered_map<std::string, int, UT_KeyedStringHasher> myLabelIndex;
    std::vector<std::string> myLabelNames;
    std::vector<int> myLabelPos;
    std::vector<QEL_CompiledCode *> myCompiled;
    QEL_Instance *myInstances = nullptr;
};

// Message with the reader's file and line: "<file> (line <n>):  <text>".
void QELreportAtLine(int code, const char *format, const char *arg = nullptr);
void QELwarnAtLine(int code, const char *format, const char *arg = nullptr);

// Checks the control shapes of a code (branches, loops, inline bodies,
// nesting); reports code 5 and returns false on a broken shape. Also checks
// that every argument and jump is in range.
bool QELcheckCode(const QEL_Context &ctx, const std::vector<QEL_Cell> &cells,
                  const QEL_DataSegment &seg, bool report);

// The quoted form of a text written by the writer, with the escapes that
// the reader undoes in string defaults and help and info lines.
std::string QELquoteText(const char *text, bool emptyAsQuotes);
// The word that the word splitter reads back as exactly text, for readers
// that take a word as the splitter leaves it (the label and interface lines,
// parameter strings). An empty text gives two double quotes; line feeds stay
// raw inside quotes.
std::string QELverbatimWord(const char *text);
// Writes one interface line; its texts are read back as the splitter leaves
// them, so they are written as verbatim words (line feeds as \ and n, which
// keeps the line one line).
void QELwriteInterfaceLine(std::ostream &os, const char *kind, const char *a,
                           const char *b, const char *c);
