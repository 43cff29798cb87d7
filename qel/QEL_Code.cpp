/*
 * Turns program text, read line by line, into a flat array of cells in which each instruction cell
 * is followed by its argument cells, together with a symbol table and jump labels. A load opens a
 * line source, splits each line into words and hands them to the reader, which declares symbols or
 * appends cells. Symbols are looked up while a code line is read, so their declarations must come
 * earlier, whereas labels may be used before they are placed. Label cells hold table indices until
 * the last line is read, then become distances, and the shape check accepts or refuses the result.
 * Messages take their line position from the current source in the shared state, which a load sets
 * and puts back.
 */
#include "qel/QEL_Code.h"

#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_InputSource.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>

namespace {

// The index in this table is the hint number. Both lookups below use the size 9, so an added name
// means changing all three places.
const char *const theHintNames[9] = {"none",  "color", "direction", "position", "angle",
                                     "toggle", "file", "image",     "geometry"};

// Turns the backslash escapes of defaults and help texts into characters.
// Two backslashes before b, n, r, t or another backslash stand for one
// backslash, and the character after them is read on its own: that is the
// one way to keep a backslash before those letters. Every other backslash
// reads as it always did.
std::string unescapeText(const char *s)
{
    std::string out;
    for (; *s; s++) {
        // With two backslashes and n, this writes one backslash and skips the second, and the next
        // turn copies n as a plain letter. With two backslashes and x, both backslashes are kept.
        // The separate test of s[2] is needed because strchr also finds the terminating null.
        if (s[0] == '\\' && s[1] == '\\' && s[2] && strchr("bnrt\\", s[2])) {
            out += '\\';
            ++s;
            continue;
        }
        // The test of s[1] keeps a single backslash at the very end of the text as it is.
        if (*s == '\\' && s[1]) {
            char c = s[1];
            char r = c == '"' ? '"' : c == 'b' ? '\b' : c == 'n' ? '\n'
                   : c == 'r' ? '\r' : c == 't' ? '\t' : 0;
            if (r) {
                out += r;
                ++s;
                continue;
            }
        }
        out += *s;
    }
    return out;
}

bool hasQelExtension(const char *name)
{
    // Only the last dot counts and case does not matter: "a.b.QEL" has the extension, "a.qel.txt"
    // has not.
    const char *dot = strrchr(name, '.');
    return dot && !strcasecmp(dot, ".qel");
}

// Names a synth gives may not leave its own data: no absolute paths, no
// "..", no standard input.
bool confinedName(const char *name)
{
    // A colon is refused anywhere in the name, which covers drive and scheme prefixes.
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || strchr(name, ':'))
        return false;
    if (QELisStdin(name))
        return false;
    // Two dots are refused only as a whole path component: "../a" and "a/.." fail, "a..b" and
    // "..." pass. Stepping on by two cannot miss a component, since a whole component starts right
    // after a separator or at the start of the name.
    for (const char *p = name; (p = strstr(p, "..")); p += 2) {
        bool startOk = p == name || p[-1] == '/' || p[-1] == '\\';
        bool endOk = !p[2] || p[2] == '/' || p[2] == '\\';
        if (startOk && endOk)
            return false;
    }
    return true;
}

bool synthMode()
{
    // Without a command manager the process does not count as being in synth mode.
    CMD_Manager *mgr = CMDgetManager();
    return mgr && mgr->isSynthMode();
}

} // namespace

const char *QELhintName(int hint)
{
    // Any number outside 0 to 8 reads as "none", so the result is never null.
    return hint >= 0 && hint < 9 ? theHintNames[hint] : "none";
}

// A null or unknown name gives 0, the same as "none". Callers cannot tell a misspelt hint from an
// explicit "none".
int QELhintFromName(const char *name)
{
    for (int i = 0; name && i < 9; i++)
        if (!strcmp(name, theHintNames[i]))
            return i;
    return 0;
}

int QEL_ValueTable::releaseBuffer(int, void *) { return 0; }

// Cuts the text at newlines and drops one carriage return before each, so both line-ending styles
// read alike. The last line needs no newline of its own.
bool QEL_TextLineSource::getLine(std::string &line)
{
    if (myPos >= myText.size())
        return false;
    size_t end = myText.find('\n', myPos);
    if (end == std::string::npos)
        end = myText.size();
    line.assign(myText, myPos, end - myPos);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Stepping past the newline ends the reading after a final one: for "a\n" the position becomes
    // 2, the size of the text, and no extra empty line is given. Without a final newline the
    // position ends one past the size, hence the >= test above.
    myPos = end + 1;
    ++myLine;
    return true;
}

// Reads the whole file into memory at once, so that getLine works on the buffer alone. The old
// contents go first, so a failed open leaves no earlier text to read, and myPath changes only on
// success.
bool QEL_FileLineSource::openFile(const char *name)
{
    closeAll();
    // A negative myConfined leaves the choice to the mode at the time of opening. Zero or a
    // positive value settles it beforehand.
    const bool confined = myConfined < 0 ? synthMode() : myConfined != 0;
    if (!name || (confined && !confinedName(name)))
        return false;
    VFS_Archive *arch = vfsGetArchive(0);
    if (!arch)
        return false;
    VFS_Entry *entry = nullptr;
    std::istream *in = arch->openStream(name, &entry, 8);
    if (!in)
        return false;
    // Programs are text of bounded size.
    constexpr size_t limit = 64u << 20;
    char buf[65536];
    bool tooLarge = false;
    // A short last block makes read fail although it delivered bytes. The gcount test keeps those
    // bytes, and the next turn ends the loop with a count of 0.
    while (in->read(buf, sizeof buf) || in->gcount() > 0) {
        myData.append(buf, (size_t)in->gcount());
        // The size is tested after each block, so the buffer passes the limit of 67,108,864 bytes
        // by at most one block before reading stops.
        if (myData.size() > limit) {
            tooLarge = true;
            break;
        }
    }
    // The stream is closed before the size verdict, so the refused file gives its stream and entry
    // back too.
    arch->closeStream(in, entry);
    if (tooLarge) {
        myData.clear();
        QELerror(QEL_ERR_PATH, "%s is too large", name);
        return false;
    }
    myPath = name;
    return true;
}

bool QEL_FileLineSource::getLine(std::string &line)
{
    if (myPos >= myData.size())
        return false;
    size_t end = myData.find('\n', myPos);
    if (end == std::string::npos)
        end = myData.size();
    line.assign(myData, myPos, end - myPos);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    myPos = end + 1;
    ++myLine;
    return true;
}

void QEL_FileLineSource::closeAll()
{
    myData.clear();
    myPos = 0;
    myLine = 0;
}

namespace {

std::string positionPrefix()
{
    QEL_LineSource *src = QELstate().currentSource;
    std::string s;
    if (src)
        s = src->getFileName() + " (line " + std::to_string(src->getLineNumber()) + "):  ";
    return s;
}

} // namespace

// Composes the message with code -1 just to expand the format, then sends the finished text under
// the real code.
void QELreportAtLine(int code, const char *format, const char *arg)
{
    // The text composed for code -1 must end in exactly the tail cut off below. If that wording
    // changes in QELcomposeMessage, the length here and in QELwarnAtLine must change with it.
    std::string text = positionPrefix() + QELcomposeMessage(-1, format, arg);
    // The composed text carries "Unknown error code"; strip it again.
    text.resize(text.size() - strlen("\tUnknown error code"));
    // The finished text goes through "%s" because it may hold percent signs from the program,
    // which must not be read as format codes.
    QELerror(code, "%s", text.c_str());
}

void QELwarnAtLine(int code, const char *format, const char *arg)
{
    std::string text = positionPrefix() + QELcomposeMessage(-1, format, arg);
    text.resize(text.size() - strlen("\tUnknown error code"));
    QELwarning(code, "%s", text.c_str());
}

//
// QEL_Code
//

QEL_Code::QEL_Code(QEL_Context &ctx) : myContext(ctx) {}

// Lets go of instances and compiled codes first, then leaves the context. The lookup is compared
// with this object because another code may be registered under the same name and origin, and its
// entry must stay.
QEL_Code::~QEL_Code()
{
    reset();
    if (!myName.empty() && myContext.lookupCode(myName.c_str(), myOrigin) == this)
        myContext.removeCode(myName.c_str(), myOrigin);
}

// Detaches everything that uses the program and drops its cells. Symbols and label tables stay, so
// a caller that reads a new program has to clear them itself.
void QEL_Code::reset()
{
    // The loop ends only because unloadCode takes the instance off the head of this list. If it
    // left the instance linked, the loop would not finish.
    while (myInstances)
        myInstances->unloadCode();
    myCells.clear();
    myCurrent = -1;
    for (QEL_CompiledCode *c : myCompiled)
        if (c)
            c->forgetProgram();
    // A code that has forgotten its program no longer reports its release
    // here, so its slot would outlive it: the list lets them all go now.
    myCompiled.clear();
}

// Removes the registration under the old name, if it belongs to this code, and stores the new
// name. It does not register the new one. A null name leaves the code unnamed.
void QEL_Code::setName(const char *name)
{
    if (!myName.empty() && myContext.lookupCode(myName.c_str(), myOrigin) == this)
        myContext.removeCode(myName.c_str(), myOrigin);
    myName = name ? name : "";
}

// Expects exactly three words and keeps the last. Any other count returns 0 and leaves the stored
// value as it was.
int QEL_Code::setSpare(int argc, const char *const *argv)
{
    if (argc != 3)
        return 0;
    mySpare = argv[2];
    return 1;
}

// Links the instance in at the head of the list. Its old links are overwritten, so it must not be
// on another program's list at this point.
void QEL_Code::addInstance(QEL_Instance *inst)
{
    inst->myPrevInst = nullptr;
    inst->myNextInst = myInstances;
    if (myInstances)
        myInstances->myPrevInst = inst;
    myInstances = inst;
    inst->myProgram = this;
}

void QEL_Code::removeInstance(QEL_Instance *inst)
{
    // An instance of another program, or one already removed, is ignored. Its null links would
    // otherwise be taken for those of a list end.
    if (inst->myProgram != this)
        return;
    if (inst->myPrevInst)
        inst->myPrevInst->myNextInst = inst->myNextInst;
    else if (myInstances == inst)
        myInstances = inst->myNextInst;
    if (inst->myNextInst)
        inst->myNextInst->myPrevInst = inst->myPrevInst;
    inst->myPrevInst = inst->myNextInst = nullptr;
    inst->myProgram = nullptr;
}

// Empties the slot instead of erasing it, so the other slots keep their places. That is why reset
// skips nulls and numCompiled counts only filled slots.
void QEL_Code::forgetCompiled(QEL_CompiledCode *code)
{
    for (QEL_CompiledCode *&c : myCompiled)
        if (c == code)
            c = nullptr;
}

int QEL_Code::numCompiled() const
{
    int n = 0;
    for (QEL_CompiledCode *c : myCompiled)
        n += c != nullptr;
    return n;
}

// Gives the index of a label, keyed by its name with the colon. The names and positions are
// parallel arrays and must grow together.
int QEL_Code::labelIndex(const char *name, bool create)
{
    auto it = myLabelIndex.find(name);
    if (it != myLabelIndex.end())
        return it->second;
    if (!create)
        return -1;
    int idx = (int)myLabelNames.size();
    myLabelIndex[name] = idx;
    myLabelNames.push_back(name);
    // Position -1 means used but not yet placed. A jump to ":end" ahead of its line gets the index
    // now, the line ":end" fills in the position later, and a label still at -1 after reading
    // fails the load.
    myLabelPos.push_back(-1);
    return idx;
}

// Appends an instruction cell and makes it the one that addArg counts arguments for. On an unknown
// op nothing is appended and myCurrent keeps its old value, so no arguments may be added after a
// null result.
QEL_Op *QEL_Code::addOp(const char *text, bool report)
{
    QEL_Op *op = myContext.findOp(text);
    if (!op) {
        if (report)
            QELreportAtLine(QEL_ERR_UNDEFINED_OP, "%s", text);
        return nullptr;
    }
    QEL_Cell c;
    c.op = op;
    c.flags = QEL_CELL_INSTRUCTION;
    myCells.push_back(c);
    // The instruction is remembered by index, since appending argument cells may move the array
    // and leave a pointer dangling.
    myCurrent = (int)myCells.size() - 1;
    return op;
}

void QEL_Code::addArg(const char *word)
{
    if (myCurrent < 0)
        return;
    QEL_Cell c;
    // A leading colon makes the argument a label. Its cell holds the label's table index for now
    // and is rewritten as a distance at the end of loadFrom.
    if (word[0] == ':') {
        c.flags = QEL_CELL_LABEL;
        c.value = labelIndex(word, true);
    } else {
        c.flags = QEL_CELL_SYMBOL;
        // An unknown symbol is reported but still stored as -1, which QELcheckCode refuses as an
        // index out of range.
        c.value = myData.findSymbol(word);
        if (c.value < 0)
            QELreportAtLine(QEL_ERR_UNDEFINED_SYMBOL, "%s", word);
    }
    myCells.push_back(c);
    ++myCells[myCurrent].count;
}

// The line handlers of the reader.
class QEL_Reader {
public:
    QEL_Reader(QEL_Code &code, bool interfaceOnly) : myCode(code), myInterface(interfaceOnly) {}

    // 1 to go on reading, 0 to stop with an error, -1 at "_code_end".
    int line(int argc, char **argv);
    // Code lines reported as unfit to run (an argument count or type that
    // does not fit the op, an argument that names no symbol): reading goes
    // on so that every such line is reported, but an instruction whose
    // arguments do not fit its op would read past them, so the program
    // does not load.
    int faults() const { return myFaults; }

private:
    int declaration(int argc, char **argv);
    int codeLine(int argc, char **argv);
    int textLine(std::string &dst, int argc, char **argv);
    int uiLine(int argc, char **argv);

    QEL_Code &myCode;
    // Splits the work between two kinds of read. When set, labels, help, info and interface lines
    // are taken and code is skipped; when clear, it is the other way round. Names and declarations
    // are taken in both.
    bool myInterface;
    int myFaults = 0;
};

// Dispatches on the first word, so the line must hold at least one. Code lines are what remains
// after every known keyword and label.
int QEL_Reader::line(int argc, char **argv)
{
    const char *w = argv[0];
    if (!strcmp(w, "_decl"))
        return declaration(argc, argv);
    if (!strcmp(w, "_name")) {
        if (argc != 2)
            return 0;
        myCode.setName(argv[1]);
        return 1;
    }
    if (!strcmp(w, "_code_end"))
        return -1;
    if (!strcmp(w, "_label")) {
        if (!myInterface)
            return 1;
        if (argc != 2)
            return 0;
        myCode.myLabel = argv[1];
        return 1;
    }
    if (!strcmp(w, "_help"))
        return myInterface ? textLine(myCode.myHelp, argc, argv) : 1;
    if (!strcmp(w, "_info"))
        return myInterface ? textLine(myCode.myInfo, argc, argv) : 1;
    if (!strcmp(w, "_ui"))
        return myInterface ? uiLine(argc, argv) : 1;
    if (w[0] == ':') {
        if (myInterface)
            return 1;
        int idx = myCode.labelIndex(w, true);
        // A label stands for the next cell to be appended: after 7 cells it gets position 7. A
        // label after the last instruction gets the cell count, which the check accepts as a
        // target. If a name is placed twice, the later line wins.
        myCode.myLabelPos[idx] = (int)myCode.myCells.size();
        return 1;
    }
    return myInterface ? 1 : codeLine(argc, argv);
}

// Reads the name, type, storage and default words of one symbol. Too few words or too many symbols
// stop the reading, while an unknown type or storage or a short default is reported and the symbol
// is still declared.
int QEL_Reader::declaration(int argc, char **argv)
{
    if (argc < 4) {
        QELreportAtLine(QEL_ERR_ARGUMENTS, ": invalid declaration argument count");
        return 0;
    }
    // An unknown type or storage is reported and declared undefined: no op
    // takes a symbol of type undef, so using it fails at its code line.
    int type = QELtypeFromName(argv[2]);
    if (type <= 0) {
        QELreportAtLine(QEL_ERR_UNDEFINED_SYMBOL, "Unknown type %s\n", argv[2]);
        type = QEL_TYPE_UNDEF;
    }
    int storage = QELstorageFromName(argv[3]);
    if (storage <= 0) {
        QELreportAtLine(QEL_ERR_UNDEFINED_SYMBOL, "Unknown storage %s\n", argv[3]);
        storage = QEL_STORE_UNDEF;
    }
    // Export is a parameter with a flag. It is folded in before the default is read, so that
    // exported symbols take defaults like other parameters.
    bool exported = storage == QEL_STORE_EXPORT;
    if (exported)
        storage = QEL_STORE_PARM;
    const char *name = argv[1];
    // The zeros stand in when the default is missing or too short. A type with more than 16
    // components would need a larger array.
    float f[16] = {};
    int32_t iv = 0;
    std::string sv;
    // Stays null for storages that take no default. Otherwise it points into the locals above, so
    // it is valid only until this method returns.
    const void *def = nullptr;
    if (storage == QEL_STORE_PARM || storage == QEL_STORE_CONST) {
        // Defaults start at the fifth word. A type of three components on a line of 7 words has 3
        // of them, argv[4] to argv[6].
        int words = argc - 4;
        if (type == QEL_TYPE_INT) {
            if (words < 1)
                QELreportAtLine(QEL_ERR_ARGUMENTS, ": invalid integer default for %s", name);
            else
                iv = UTleadingInt(argv[4]);
            def = &iv;
        } else if (type == QEL_TYPE_STRING) {
            if (words < 1)
                QELreportAtLine(QEL_ERR_ARGUMENTS, ": invalid string default for %s", name);
            else
                sv = unescapeText(argv[4]);
            def = sv.c_str();
        } else {
            int n = QELtypeComponents(type);
            if (words < n)
                QELreportAtLine(QEL_ERR_ARGUMENTS, ": invalid default float(s) for %s", name);
            else
                for (int k = 0; k < n; k++)
                    f[k] = (float)atof(argv[4 + k]);
            def = f;
        }
    }
    // Each symbol holds values and names in every copy of the program: their
    // number is bounded before one more is made.
    QEL_DataSegment &seg = myCode.myData;
    // A name that is already declared passes even at the limit, because only new names count
    // against it.
    if (seg.findSymbol(name) < 0 && seg.entries() >= QEL_MAX_SYMBOLS) {
        QELreportAtLine(QEL_ERR_SYNTAX, "more than %s symbols",
                        std::to_string(QEL_MAX_SYMBOLS).c_str());
        return 0;
    }
    seg.addSymbol(name, type, storage, def, exported);
    return 1;
}

namespace {

// The signature letter argument k (from 1) of op must fit, or 0 when op
// takes any value there. A variable-count op whose signature ends in two
// equal letters repeats that input past its signature; other
// variable-count ops (the printing ones, the option pairs of the texture
// ops) take values of any type after their signature's arguments.
char signatureLetter(const QEL_Op &op, int k)
{
    const char *at = std::strchr(op.getText(), '@');
    const char *letters = at ? at + 1 : "";
    const int nletters = (int)std::strlen(letters);
    // k counts from 1. With a variable-count op ending in "@FFF", arguments 1 to 3 take their own
    // letters and argument 4 onwards gets F again. With "@SF" the last two letters differ, so
    // argument 3 gives 0.
    if (k - 1 < nletters)
        return letters[k - 1];
    const bool repeated = op.getArgCount() < 0 && !op.hasOptionPairs() && nletters >= 3 &&
                          letters[nletters - 1] == letters[nletters - 2];
    return repeated ? letters[nletters - 1] : 0;
}

} // namespace

// Finds the op, checks the arguments and only then appends cells, so a refused line adds none.
// Returning 0 stops the reading; counting a fault and returning 1 lets later lines be checked too.
int QEL_Reader::codeLine(int argc, char **argv)
{
    QEL_Context &ctx = myCode.myContext;
    QEL_DataSegment &seg = myCode.myData;
    std::string text = argv[0];
    QEL_Op *op = ctx.findOp(text.c_str());
    // A word that names no op by itself gets a signature built from its arguments: "return" alone
    // becomes "return@", and a label followed by a float adds "@LF". The plain word is tried
    // first, so an op found by it skips this step.
    if (!op && !strchr(argv[0], '@')) {
        text += '@';
        for (int k = 1; k < argc; k++) {
            if (argv[k][0] == ':') {
                text += 'L';
            } else {
                int s = seg.findSymbol(argv[k]);
                if (s >= 0 && QELtypeLetter(seg.getType(s)))
                    text += QELtypeLetter(seg.getType(s));
            }
        }
        op = ctx.findOp(text.c_str());
    }
    if (!op) {
        QELreportAtLine(QEL_ERR_UNDEFINED_OP, "%s", text.c_str());
        return 0;
    }
    int nargs = argc - 1;
    // A negative count marks an op with a variable number of arguments, which is checked against
    // its minimum further down.
    if (op->getArgCount() >= 0 && op->getArgCount() != nargs) {
        QELreportAtLine(QEL_ERR_ARGUMENTS, "Incorrect argument count for %s", argv[0]);
        ++myFaults;
        return 1;
    }
    // The line needs one cell more than it has arguments, for the instruction itself. The test
    // comes before anything is appended, so the limit holds at every point.
    if (nargs > 65535 || (int)myCode.myCells.size() + nargs + 1 > QEL_MAX_CELLS) {
        QELreportAtLine(QEL_ERR_SYNTAX, "program too large at %s", argv[0]);
        return 0;
    }
    // Each argument must fit its signature letter: "L" a label, a value
    // letter a symbol of that type (signatureLetter).
    const char *at = strchr(op->getText(), '@');
    const char *letters = at ? at + 1 : "";
    int nletters = (int)strlen(letters);
    // A variable-count op that repeats its last input needs at least one of
    // them; the others need their signature's arguments.
    const bool variable = op->getArgCount() < 0;
    // For "@FFF" the letter past the end is F again, so the op repeats and, without a minimum of
    // its own, needs 3 - 1 = 2 arguments. For "@SS" there are too few letters to repeat, and both
    // arguments are needed.
    const bool repeated = variable && nletters > 0 &&
                          signatureLetter(*op, nletters + 1) == letters[nletters - 1];
    const int fewest = op->getMinArgs() >= 0 ? op->getMinArgs()
                       : repeated             ? nletters - 1
                                              : nletters;
    if (variable && nargs < fewest) {
        QELreportAtLine(QEL_ERR_ARGUMENTS, "Incorrect argument count for %s", argv[0]);
        ++myFaults;
        return 1;
    }
    for (int k = 1; k < argc; k++) {
        bool label = argv[k][0] == ':';
        int s = label ? -1 : seg.findSymbol(argv[k]);
        if (!label && s < 0) {
            QELreportAtLine(QEL_ERR_UNDEFINED_SYMBOL, "%s", argv[k]);
            ++myFaults;
            return 1;
        }
        // A symbol declared with an unknown type or storage holds no
        // value an op could read or write.
        if (!label && (seg.getType(s) == QEL_TYPE_UNDEF ||
                       seg.getStorage(s) == QEL_STORE_UNDEF)) {
            QELreportAtLine(QEL_ERR_UNDEFINED_SYMBOL, "%s has no type or storage", argv[k]);
            ++myFaults;
            return 1;
        }
        const char want = signatureLetter(*op, k);
        // A label goes only where the signature names one: everywhere else,
        // past the signature too, an op reads its argument as a value.
        if (label && want != 'L') {
            QELreportAtLine(QEL_ERR_ARGUMENTS, "label %s where a value goes", argv[k]);
            return 0;
        }
        // A letter of 0 accepts a symbol of any type. Labels have already been refused above.
        if (!want)
            continue;
        bool ok = want == 'L' ? label : (!label && QELtypeLetter(seg.getType(s)) == want);
        // The float inputs of a variable-count op also take integers.
        if (!ok && repeated && k > 1 && want == 'F' && !label &&
            seg.getType(s) == QEL_TYPE_INT)
            ok = true;
        if (!ok) {
            QELreportAtLine(QEL_ERR_ARGUMENTS, "argument %s does not fit the signature",
                            argv[k]);
            ++myFaults;
            return 1;
        }
    }
    // The op's own text is used, not the word on the line, since the word may lack the signature.
    myCode.addOp(op->getText(), true);
    for (int k = 1; k < argc; k++)
        myCode.addArg(argv[k]);
    return 1;
}

// Each line of this kind adds one line to dst, with its words joined by single spaces. Escapes are
// resolved after joining, so an escaped newline breaks the text within a line.
int QEL_Reader::textLine(std::string &dst, int argc, char **argv)
{
    std::string joined;
    for (int k = 1; k < argc; k++) {
        if (k > 1)
            joined += ' ';
        joined += argv[k];
    }
    if (!dst.empty())
        dst += '\n';
    dst += unescapeText(joined.c_str());
    return 1;
}

// Applies one interface setting to symbols that must already be declared. Returning 0 fails the
// whole load, even where only a warning was given.
int QEL_Reader::uiLine(int argc, char **argv)
{
    if (argc < 4)
        return 0;
    QEL_DataSegment &seg = myCode.myData;
    const char *kind = argv[1];
    if (!strcmp(kind, "group")) {
        // For a group the third word is the group's name and the symbols follow it, whereas the
        // other kinds have the symbol there. Symbols ahead of an unknown one keep the group
        // already set.
        for (int k = 3; k < argc; k++) {
            int s = seg.findSymbol(argv[k]);
            if (s < 0) {
                QELwarnAtLine(QEL_ERR_ARGUMENTS, "parsing group pragma");
                return 0;
            }
            seg.getInterfaceRecord(s, true)->setGroup(argv[2]);
        }
        return 1;
    }
    bool known = !strcmp(kind, "label") || !strcmp(kind, "hint") || !strcmp(kind, "choice") ||
                 !strcmp(kind, "range");
    int s = seg.findSymbol(argv[2]);
    if (s < 0) {
        QELwarnAtLine(QEL_ERR_ARGUMENTS, "invalid symbol %s in pragma", argv[2]);
        return 0;
    }
    if (!known) {
        QELwarnAtLine(QEL_ERR_ARGUMENTS, "unknown pragma %s", kind);
        return 0;
    }
    QEL_InterfaceRecord *rec = seg.getInterfaceRecord(s, true);
    if (!strcmp(kind, "label")) {
        rec->setLabel(argv[3]);
    } else if (!strcmp(kind, "hint")) {
        // "hidden" is a flag, not one of the hint names, so it leaves the stored hint as it is.
        // Other unknown words store hint 0.
        if (!strcmp(argv[3], "hidden"))
            rec->flags |= QEL_IFACE_HIDDEN;
        else
            rec->hint = QELhintFromName(argv[3]);
    } else if (!strcmp(kind, "choice")) {
        // Words are taken in pairs. On a line of 8 words, k is 3 and then 5, and the single word
        // left at index 7 is not used.
        for (int k = 3; k + 1 < argc; k += 2)
            rec->addChoice(argv[k], argv[k + 1]);
    } else {
        // A range needs both ends, one word more than the test at the top asks for.
        if (argc < 5)
            return 0;
        rec->rangeMin = (float)atof(argv[3]);
        rec->rangeMax = (float)atof(argv[4]);
        rec->flags |= QEL_IFACE_HAS_RANGE;
    }
    return 1;
}

// Runs the whole read, either of the program or of its interface only. After a failed full read
// the cells and symbols gathered so far stay in place until the next reset, so the result must be
// tested before the program is used.
int QEL_Code::loadFrom(QEL_LineSource &src, bool interfaceOnly)
{
    QEL_State &st = QELstate();
    if (!QELcheckThread())
        return 0;
    // Loads may nest, so the outer source is kept and put back at the end. From here on there is
    // no early return, which would leave the state pointing at a source that is gone.
    QEL_LineSource *outer = st.currentSource;
    st.currentSource = &src;
    if (!interfaceOnly) {
        // Instances let go before the symbols they use are cleared. The label tables go too, since
        // their positions refer to the old cells.
        reset();
        myData.clear();
        myLabelIndex.clear();
        myLabelNames.clear();
        myLabelPos.clear();
        // The family's globals come first, also when a program is read again.
        myContext.declareGlobals(*this);
    }
    QEL_Reader reader(*this, interfaceOnly);
    bool failed = false;
    int errorLines = 0;
    std::string line;
    std::vector<char *> words(QEL_MAX_WORDS + 1);
    while (!failed && src.getLine(line)) {
        // A line of exactly the limit is still accepted. The test comes before comments are sorted
        // out, so it applies to them as well.
        if (line.size() > QEL_MAX_LINE) {
            QELreportAtLine(QEL_ERR_SYNTAX, "line too long");
            failed = true;
            break;
        }
        if (!line.empty() && line[0] == '#') {
            // An error line does not stop the reading; the load fails at
            // the end.
            if (!line.compare(0, 7, "# error")) {
                // The message starts at index 8, after the blank: "# error bad" reports "bad", and
                // "# error" alone reports an empty text.
                QELreportAtLine(QEL_ERR_SYNTAX, "%s",
                                line.size() > 8 ? line.c_str() + 8 : "");
                errorLines++;
            } else if (!line.compare(0, 9, "# warning"))
                QELwarnAtLine(QEL_ERR_SYNTAX, "%s", line.size() > 10 ? line.c_str() + 10 : "");
            continue;
        }
        UT_String text(line.c_str(), 1);
        int n = text.parseArgs(words.data(), QEL_MAX_WORDS + 1);
        if (n < 0) {
            QELreportAtLine(QEL_ERR_SYNTAX, "more than 511 words on a line");
            failed = true;
            break;
        }
        if (n == 0)
            continue;
        int r = reader.line(n, words.data());
        // A negative result is the end mark and not a failure. Lines after it are not read, and a
        // source that ends without the mark is accepted too.
        if (r < 0)
            break;
        if (r == 0)
            failed = true;
    }
    src.closeAll();
    // Problems that leave the program runnable (declarations with unknown
    // types, storages or short defaults) are reported without failing it;
    // error lines and unfit code lines fail it.
    if (errorLines || reader.faults())
        failed = true;
    if (!interfaceOnly && !failed) {
        // A program of declarations only still needs something to run, so it gets a lone return.
        // Without it the check on empty cells at the end would fail the load.
        if (myCells.empty())
            addOp("return@", true);
        // Label cells hold label indices until here; they become distances
        // from their instruction's cell.
        int instr = -1;
        // Distances count from the instruction cell, not from the label cell. With an instruction
        // at 4, its label cell at 5 and the label placed at 9, the cell gets 9 - 4 = 5.
        for (size_t i = 0; i < myCells.size(); i++) {
            QEL_Cell &c = myCells[i];
            if (c.flags & QEL_CELL_INSTRUCTION) {
                instr = (int)i;
                continue;
            }
            if (!(c.flags & QEL_CELL_LABEL))
                continue;
            int pos = c.value >= 0 && c.value < (int)myLabelPos.size() ? myLabelPos[c.value] : -1;
            if (pos < 0) {
                st.currentSource = nullptr;
                QELerror(QEL_ERR_UNDEFINED_LABEL, "%s",
                         c.value >= 0 && c.value < (int)myLabelNames.size()
                             ? myLabelNames[c.value].c_str() : "?");
                failed = true;
                // The pass goes on after an undefined label, so that each use of one is reported.
                continue;
            }
            c.value = pos - instr;
        }
        st.currentSource = nullptr;
        // The check reads label cells as distances, so it is skipped when some of them still hold
        // table indices.
        if (!failed && !QELcheckCode(myContext, myCells, myData, true))
            failed = true;
    }
    st.currentSource = outer;
    if (failed)
        return 0;
    return interfaceOnly || !myCells.empty();
}

// Null text is read as empty, which leaves it to loadFrom to supply the return op.
int QEL_Code::loadText(const char *text)
{
    QEL_TextLineSource src(text ? text : "");
    return loadFrom(src, false);
}

namespace {

// A factory set on the context takes over the choice of source; otherwise programs come from
// files.
std::unique_ptr<QEL_LineSource> makeSource(QEL_Context &ctx, const VFS_Access *access)
{
    if (QEL_LineSourceFactory f = ctx.getLineSourceFactory())
        return f(ctx, access);
    return std::make_unique<QEL_FileLineSource>(access);
}

int openProgram(QEL_Code &code, const char *file, QEL_LineSource &src,
                const VFS_Access *access)
{
    std::string name = file ? file : "";
    // The extension is added unless it is there already, so "a.b" opens "a.b.qel". The name test
    // and the messages below use the completed name.
    if (!hasQelExtension(name.c_str()))
        name += ".qel";
    // Given access data decides by its own trust, and the mode of the process counts only without
    // it. Testing here, before the source is asked, applies the rule to sources made by a factory
    // as well.
    const bool confined = access ? access->trust == VFS_Trust::SYNTH : synthMode();
    if (confined && !confinedName(name.c_str())) {
        QELerror(QEL_ERR_PATH, "%s", ("Unable to open " + name).c_str());
        return 0;
    }
    if (!src.openFile(name.c_str())) {
        QELerror(QEL_ERR_PATH, "%s", ("Unable to open " + name).c_str());
        return 0;
    }
    code.myFilePath = src.getOpenedPath();
    return 1;
}

} // namespace

// Gives an empty origin for unconfined reads. Confined ones get "synth:" and their scratch
// directory, so reads with different directories have different origins.
std::string QELreadOrigin(const VFS_Access *access)
{
    const bool confined = access ? access->trust == VFS_Trust::SYNTH : synthMode();
    if (!confined)
        return std::string();
    return "synth:" + (access ? access->scratchDir : std::string());
}

// The old program goes before the file is opened, so a failed open leaves the code without cells
// or symbols, not with its previous contents.
int QEL_Code::load(const char *file, const VFS_Access *access)
{
    reset();
    myData.clear();
    std::unique_ptr<QEL_LineSource> src = makeSource(myContext, access);
    if (!openProgram(*this, file, *src, access))
        return 0;
    return loadFrom(*src, false);
}

int QEL_Code::loadInterface(const char *file, const VFS_Access *access)
{
    // The same start as a full read: no instance, cell or symbol of an
    // earlier read outlives it.
    reset();
    myData.clear();
    std::unique_ptr<QEL_LineSource> src = makeSource(myContext, access);
    if (!openProgram(*this, file, *src, access))
        return 0;
    // An interface read does not declare the context's globals, so its interface lines can name
    // only symbols declared in the file itself. It also succeeds without any cells.
    return loadFrom(*src, true);
}

//
// Shape and range checks.
//

bool QELcheckCode(const QEL_Context &ctx, const std::vector<QEL_Cell> &cells,
                  const QEL_DataSegment &seg, bool report)
{
    (void)ctx;
    auto fail = [&](const char *what) {
        if (report)
            QELerror(QEL_ERR_SYNTAX, "QEL: %s", what);
        return false;
    };
    const int count = (int)cells.size();
    // Instruction boundaries first.
    std::vector<char> isInstr(count + 1, 0);
    // The extra entry at the end lets a label point just past the last instruction. opAt still
    // gives no flags there, so it cannot pass for a control op.
    isInstr[count] = 1;
    for (int i = 0; i < count;) {
        const QEL_Cell &c = cells[i];
        if (!(c.flags & QEL_CELL_INSTRUCTION) || !c.op)
            return fail("broken instruction cell");
        // An instruction takes its own cell plus its arguments. Once this pass succeeds, the
        // second one can step from instruction to instruction and use each op without testing it.
        if (i + 1 + c.count > count)
            return fail("instruction runs past the end of the code");
        isInstr[i] = 1;
        i += 1 + c.count;
    }
    auto opAt = [&](int cell) -> unsigned {
        return cell >= 0 && cell < count && isInstr[cell] ? cells[cell].op->getFlags() : 0;
    };
    // Takes the first argument as a distance, so cell i + 1 must exist and be a label. The
    // labelFirst test below ensures that for the instruction being looked at.
    auto target = [&](int i) { return i + cells[i + 1].value; };
    struct Block {
        unsigned kind;
        int end;   // cell at which the block (or its current part) ends
        int start; // bwhile: first cell of the loop
    };
    // Open blocks, innermost last. Each end lies on an instruction boundary within the enclosing
    // block, so the walk lands on it exactly and cannot step over it.
    std::vector<Block> stack;
    for (int i = 0; i < count;) {
        const QEL_Cell &c = cells[i];
        unsigned f = c.op->getFlags();
        // Arguments in range: a label only where the signature names one
        // ("L"), a symbol everywhere else, past the signature too.
        for (int k = 1; k <= c.count; k++) {
            const QEL_Cell &a = cells[i + k];
            const bool wantLabel = signatureLetter(*c.op, k) == 'L';
            if (((a.flags & QEL_CELL_LABEL) != 0) != wantLabel)
                return fail(wantLabel ? "label argument of another kind"
                                      : "label where a value goes");
            if (a.flags & QEL_CELL_LABEL) {
                long t = (long)i + a.value;
                if (t < 0 || t > count || !isInstr[t])
                    return fail("jump off an instruction boundary");
            } else if (a.flags & QEL_CELL_SYMBOL) {
                if (a.value < 0 || a.value >= seg.entries())
                    return fail("symbol index out of range");
            } else {
                return fail("argument cell of unknown kind");
            }
        }
        const unsigned controlBits = QEL_OP_IF | QEL_OP_ELSE | QEL_OP_ENDIF | QEL_OP_BWHILE |
                                     QEL_OP_WHILE | QEL_OP_BREAK | QEL_OP_JUMP |
                                     QEL_OP_PUSHINLINE | QEL_OP_RETURNINLINE |
                                     QEL_OP_POPINLINE;
        // The signature test allows a label in any place the op names one. These ops jump by their
        // first argument, so it must be there.
        bool labelFirst = f & (QEL_OP_IF | QEL_OP_ELSE | QEL_OP_WHILE | QEL_OP_JUMP |
                               QEL_OP_PUSHINLINE);
        if (labelFirst && (c.count < 1 || !(cells[i + 1].flags & QEL_CELL_LABEL)))
            return fail("control op without its label");
        // A new block may not reach past the end of the one around it, which keeps blocks properly
        // nested.
        int limit = stack.empty() ? count : stack.back().end;
        bool atTopEnd = !stack.empty() && stack.back().end == i;
        if ((f & controlBits) == 0 && atTopEnd)
            return fail("block end is not a control op");
        // For an if at 0 with its else at 6 and endel at 11, the block first ends at 6; at 6 the
        // else replaces it with one ending at 11, where endel closes it. "endel" shares the endif
        // flag, so it is told apart by name, and only after opAt has shown that t is a real
        // instruction.
        if (f & QEL_OP_IF) {
            int t = target(i);
            unsigned tf = opAt(t);
            if (t <= i || t > limit || !(tf & (QEL_OP_ELSE | QEL_OP_ENDIF)) ||
                !strncmp(cells[t].op->getText(), "endel", 5))
                return fail("if without its else or endif");
            stack.push_back({QEL_OP_IF, t, i});
        } else if (f & QEL_OP_ELSE) {
            if (!atTopEnd || stack.back().kind != QEL_OP_IF)
                return fail("else outside its if");
            int t = target(i);
            // The top block is the if that ends right here, so the bound for the else comes from
            // the block below it.
            int outer = stack.size() > 1 ? stack[stack.size() - 2].end : count;
            if (t <= i || t > outer || !(opAt(t) & QEL_OP_ENDIF) ||
                strncmp(cells[t].op->getText(), "endel", 5))
                return fail("else without its endel");
            stack.back() = {QEL_OP_ELSE, t, i};
        } else if (f & QEL_OP_ENDIF) {
            bool endel = !strncmp(c.op->getText(), "endel", 5);
            if (!atTopEnd || stack.back().kind != (endel ? QEL_OP_ELSE : QEL_OP_IF))
                return fail("endif or endel outside its block");
            stack.pop_back();
        } else if (f & QEL_OP_BWHILE) {
            // The end of the loop is not known yet, so the block borrows the enclosing limit until
            // its while sets the real one.
            stack.push_back({QEL_OP_BWHILE, limit, i});
        } else if (f & QEL_OP_WHILE) {
            if (atTopEnd || stack.empty() || stack.back().kind != QEL_OP_BWHILE)
                return fail("while without bwhile");
            int t = target(i);
            int start = stack.back().start;
            int outer = stack.back().end;
            // The body ends with the jump back to the first cell after
            // bwhile; the label points just past that jump.
            if (t <= i + 3 || t > outer || !(opAt(t - 2) & QEL_OP_JUMP) ||
                target(t - 2) != start + 1 + cells[start].count)
                return fail("while without its closing jump");
            stack.back() = {QEL_OP_WHILE, t - 2, start};
        } else if (f & QEL_OP_JUMP) {
            // This is the only place a jump op is accepted, so loose jumps in or out of blocks are
            // refused.
            if (!atTopEnd || stack.back().kind != QEL_OP_WHILE)
                return fail("jump outside the end of a loop");
            stack.pop_back();
        } else if (f & QEL_OP_BREAK) {
            bool inLoop = false;
            // The whole stack is searched, since a break usually sits in an if inside the loop.
            // Between bwhile and while the block is still of the other kind, so a break in the
            // condition does not count for that loop.
            for (const Block &b : stack)
                inLoop |= b.kind == QEL_OP_WHILE;
            if (!inLoop || atTopEnd)
                return fail("break outside a loop");
        } else if (f & QEL_OP_PUSHINLINE) {
            int t = target(i);
            if (t <= i || t > limit || !(opAt(t) & QEL_OP_POPINLINE))
                return fail("pushinline without its popinline");
            stack.push_back({QEL_OP_PUSHINLINE, t, i});
        } else if (f & QEL_OP_POPINLINE) {
            if (!atTopEnd || stack.back().kind != QEL_OP_PUSHINLINE)
                return fail("popinline without pushinline");
            stack.pop_back();
        } else if (f & QEL_OP_RETURNINLINE) {
            bool inInline = false;
            // As with break, the inline body may lie several blocks further out. The instruction
            // cannot itself stand where a block has to be closed.
            for (const Block &b : stack)
                inInline |= b.kind == QEL_OP_PUSHINLINE;
            if (!inInline || atTopEnd)
                return fail("returninline outside an inline body");
        }
        if (stack.size() > (size_t)QEL_MAX_NESTING)
            return fail("blocks nested too deeply");
        i += 1 + c.count;
    }
    // A bwhile that met no while is found here at the latest, as its borrowed end can be the end
    // of the code.
    if (!stack.empty())
        return fail("block not closed");
    return true;
}
