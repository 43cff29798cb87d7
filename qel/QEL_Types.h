// The vocabulary every part of the QEL runtime shares: value types and
// storage classes with their names, letters and sizes, the code cells of a
// loaded program, error and warning reporting, and the shared string table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QEL_Op;
class QEL_Instance;
class QEL_Mask;

// Value type codes, as stored in data segments and declarations.
enum QEL_Type : int {
    QEL_TYPE_UNDEF = 0,
    QEL_TYPE_VECTOR4 = 1,
    QEL_TYPE_VECTOR = 2,
    QEL_TYPE_FLOAT = 3,
    QEL_TYPE_INT = 4,
    QEL_TYPE_STRING = 5,
    QEL_TYPE_MATRIX3 = 6,
    QEL_TYPE_MATRIX = 7,
    QEL_NUM_TYPES = 8
};
static_assert(QEL_TYPE_VECTOR4 == 1 && QEL_TYPE_STRING == 5 && QEL_TYPE_MATRIX == 7,
              "type codes are stored values");

// Storage classes of symbols.
enum QEL_Storage : int {
    QEL_STORE_UNDEF = 0,
    QEL_STORE_PARM = 1,
    QEL_STORE_LOCAL = 2,
    QEL_STORE_EXPORT = 3,   // declarations only: a parameter with the export mark
    QEL_STORE_CONST = 4,
    QEL_STORE_UNIFORM = 5,
    QEL_STORE_VARIABLE = 6,
    QEL_STORE_GUNIFORM = 7,  // "Uniform": family global, one value per run
    QEL_STORE_GVARIABLE = 8, // "Variable": family global, one value per element
    QEL_STORE_EUNIFORM = 9,  // exported output
    QEL_STORE_EVARIABLE = 10,
    QEL_NUM_STORAGES = 11
};
static_assert(QEL_STORE_CONST == 4 && QEL_STORE_GVARIABLE == 8 &&
                  QEL_STORE_EVARIABLE == 10,
              "storage codes are stored values");

// Error codes of QELerror and QELwarning.
enum QEL_ErrorCode : int {
    QEL_ERR_UNDEFINED_OP = 0,
    QEL_ERR_UNDEFINED_SYMBOL = 1,
    QEL_ERR_UNDEFINED_LABEL = 2,
    QEL_ERR_ARGUMENTS = 3,
    QEL_ERR_PATH = 4,
    QEL_ERR_SYNTAX = 5
};

// Flags of an instruction cell and of an argument cell.
enum QEL_CellFlag : uint16_t {
    QEL_CELL_INSTRUCTION = 0x0001,
    QEL_CELL_SYMBOL = 0x0002,
    QEL_CELL_LABEL = 0x0004,
    QEL_CELL_THREE_SAMPLE = 0x0010, // on an instruction cell
    QEL_CELL_VARYING = 0x0080,
    QEL_CELL_STATE = 0x1000,        // per-instruction state attached
    QEL_CELL_TARGET = 0x8000        // jump target, while writing out
};
static_assert(QEL_CELL_VARYING == 0x80 && QEL_CELL_STATE == 0x1000,
              "cell flags are the stored values");

// One code cell. An instruction is its instruction cell (op, argument
// count) followed by one argument cell per argument (symbol index or jump
// distance in cells counted from the instruction cell).
struct QEL_Cell {
    QEL_Op *op = nullptr;
    int32_t value = 0;
    uint16_t count = 0; // instruction: argument count; argument: state slot, or the
                        // step of a fused chain (QEL_Op.h)
    uint16_t flags = 0;
};

// The end value of written-arguments lists.
constexpr int QEL_REFLIST_END = -65536;

// Names, letters and sizes.
const char *QELtypeName(int type);      // "undef" for codes out of range
char QELtypeLetter(int type);           // 0 for undef and out of range
int QELtypeFromName(const char *name);  // -1 when unknown
int QELtypeFromLetter(char c);          // -1 when not a value letter
int QELtypeSize(int type);              // bytes of one element (1 for undef)
int QELtypeComponents(int type);        // words of a value: 4, 3, 1, 1, 1, 9, 16
const char *QELstorageName(int storage);
int QELstorageFromName(const char *name);

// Reporting. The message is the format applied to the argument (or
// "QEL: Internal error <code>" without a format) with the code's text
// appended, 8191 characters at most (a longer text is cut before the
// code's text). An installed handler receives it; without one it goes to
// standard error. An error never ends the process: it marks the load or run
// in progress as failed (see QELerrorCount).
typedef void (*QEL_MessageHandler)(const char *message);
void QELerror(int code, const char *format, const char *arg = nullptr);
void QELwarning(int code, const char *format, const char *arg = nullptr);
std::string QELcomposeMessage(int code, const char *format, const char *arg);
void QELsetErrorHandler(QEL_MessageHandler fn);
QEL_MessageHandler QELgetErrorHandler();
void QELsetWarningHandler(QEL_MessageHandler fn);
QEL_MessageHandler QELgetWarningHandler();
// The runtime's own handler of both kinds, installed by its start-up and
// restored by QELresetState: the message on standard error.
void QELprintMessage(const char *message);
// The number of errors reported since the process started (or the state
// was reset): a load or run compares it before and after to learn whether
// it failed.
unsigned QELerrorCount();

// Shared string table: equal texts share one reference-counted copy.
// The shared string table holds at most QEL_STRING_TABLE_BUDGET bytes: a
// new text past it is dropped (the empty string is given in its place,
// with one warning a run), so programs that build many long strings
// cannot exhaust memory.
constexpr size_t QEL_STRING_TABLE_BUDGET = 64u << 20;
const char *QELstringAdd(const char *text);
void QELstringFree(const char *text);
void QELstringDump();
int QELstringCount(); // entries in the table
size_t QELstringBytes(); // bytes the entries hold

// Diagnostics texts of signatures.
std::string QELmangleSignature(const char *name, const int *types,
                               const int *storages);
std::string QELprettySignature(const char *qualified);

// QEL programs are loaded and run by one thread: the first thread that
// loads or runs one becomes the QEL thread. Returns false (after reporting)
// on any other thread.
bool QELcheckThread();

// Resets the process-wide QEL state that tests change: handlers, the
// string table's stray entries stay, pools and the mask stack are emptied.
void QELresetState();
