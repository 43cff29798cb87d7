// The process-wide state of the QEL runtime, behind one accessor. Nothing
// in it is locked: QEL runs on one thread (QELcheckThread).
#pragma once

#include "qel/QEL_Types.h"

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QEL_Context;
class QEL_DataSegment;
class QEL_GeoData;
class QEL_OpSignature;
class QEL_Mask;
class QEL_LineSource;
struct QEL_LibraryState;

// A pool buffer: this header sits in front of the 16-byte aligned data.
struct alignas(16) QEL_PoolBuffer {
    QEL_PoolBuffer *next = nullptr;
    QEL_PoolBuffer *prev = nullptr;
    QEL_DataSegment *owner = nullptr;
    int tag = 0;
};
static_assert(sizeof(QEL_PoolBuffer) % 16 == 0, "pool data stays 16-byte aligned");

struct QEL_Pool {
    QEL_PoolBuffer *ring[QEL_NUM_TYPES] = {};  // handed out, newest first
    QEL_PoolBuffer *free[QEL_NUM_TYPES] = {};
    int count[QEL_NUM_TYPES] = {};
};

struct QEL_State {
    QEL_MessageHandler errorHandler = nullptr;
    QEL_MessageHandler warningHandler = nullptr;
    unsigned errors = 0;

    struct StringEntry {
        std::unique_ptr<char[]> text;
        int refs = 0;
    };
    std::unordered_map<std::string, StringEntry> strings;
    // Bytes the table's entries hold (each text twice: key and copy), and
    // the run that last warned of a string dropped past the budget.
    size_t stringBytes = 0;
    unsigned stringBudgetRun = ~0u;

    bool threadSet = false;
    long thread = 0; // UTgetThreadId of the first user

    // Element sizes and pools.
    bool sizesSet = false;
    int elementSize[QEL_NUM_TYPES] = {};
    int varyingSize = 256;
    int firstVaryingSize = 0;
    int bufferLimit = 1024;
    QEL_Pool varyingPool;
    QEL_Pool uniformPool;

    // The mask stack: saved byte arrays and the number in use.
    std::vector<std::vector<uint8_t>> maskStack;
    int masksInUse = 0;

    // Op libraries.
    std::vector<std::unique_ptr<QEL_OpSignature>> signatures;
    bool readLibraryList = true;
    std::vector<std::unique_ptr<QEL_LibraryState>> libraryStates;
    bool oldDerivSet = false;
    bool oldDeriv = false;

    // Optimiser.
    std::unique_ptr<QEL_Mask> foldingMask;
    unsigned foldCounter = 0;

    // The line source being read, for messages with a position.
    QEL_LineSource *currentSource = nullptr;

    // The point contexts and the binding of the running geometry program.
    QEL_Context *sopContext = nullptr;
    QEL_Context *popContext = nullptr;

    // Runs started (for once-per-run warnings) and the run that last
    // warned of a cut string.
    unsigned runSerial = 0;
    unsigned stringCutRun = ~0u;

    // Where the print ops write (null: standard output).

    // The running state of the nrandom ops.
    uint32_t randomState = 1964;

    // The jitter sequence of the shadow lookups (never reset).
    uint32_t shadowJitter = 5071224;

    // The hue the colour conversions last set or computed.
    float lastHue = 0.0f;

    // Run budget: op calls and wall-clock milliseconds per run.
    long long runOpBudget = 200000000;
    long long runTimeBudgetMs = 20000;
    // The work the optimiser's flow analyses of one program may take, in
    // nodes visited and definitions copied, before the program is refused
    // as too large (about a second and a half).
    long long optimiseBudget = 30000000;
    // The bytes of values the runs of one instance may take: a program's
    // declarations set them, so a synth's program is held to this.
    long long runBytesBudget = 256ll << 20;
    // The end of the time budget of the run in progress, which an op that
    // waits (sleep@I) waits no longer than.
    std::chrono::steady_clock::time_point runDeadline{};
};

QEL_State &QELstate();
void QELfreePools();
