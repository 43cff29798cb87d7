#include "chop/CHOP_QEL.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "op/OP_ParmTrust.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_ProgramTrust.h"
#include "qel/QEL_State.h"
#include "qel/QEL_Types.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The most words a command line splits into.
constexpr int MAX_PROGRAM_ARGS = 4096;
// The "Common" code whose text is the argument alone.
constexpr int COMMON_TEXT = 14;

void collect(std::string &text, const char *head, const char *message)
{
    if (text.empty())
        text = head;
    text += "\n";
    text += message ? message : "";
}
void collectError(const char *message) { collect(CHOPgetQELMessages().errors, "QEL Error:", message); }
void collectWarning(const char *message)
{
    collect(CHOPgetQELMessages().warnings, "QEL Warning:", message);
}

// A sample position as a whole index, truncated toward zero; false when it
// is no finite number within the clip's index range.
bool wholeIndex(float v, int &out)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e9f)
        return false;
    out = (int)std::trunc(v);
    return true;
}

enum QELParm { Q_SCRIPT = 0, Q_RELOAD, Q_ALIGN, Q_NAME, Q_START, Q_END, Q_RATE };
static_assert(Q_RATE == 6, "QEL parameters keep their table order");

} // namespace

// --- CHOP_QELBase --------------------------------------------------------------

CHOP_QELBase::CHOP_QELBase(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type), myMask(QELnewMask(0))
{
    QELsetVaryingSize(CHOP_QEL_BATCH);
}

CHOP_QELBase::~CHOP_QELBase()
{
    // An instance of a context that was reset no longer belongs to a
    // program; deleting it only frees it.
    myProgram.reset();
}

int CHOP_QELBase::reloadCallback(void *node, int, float)
{
    CHOPresetQELContext();
    if (auto *n = dynamic_cast<CHOP_QELBase *>(static_cast<OP_Node *>(node)))
        n->opChanged(OP_INPUT_REFERENCE, -1);
    return 1;
}

int CHOP_QELBase::buildClip(OP_Context &ctx, const ClipParms &parms, UT_PatternList &names)
{
    std::vector<CL_Clip *> &inputs = myInputs;
    const float t = ctx.time;
    inputs.assign((size_t)std::max(0, nInputs()), nullptr);
    for (size_t i = 0; i < inputs.size(); i++)
        inputs[i] = getInputClip((int)i, ctx);

    // With inputs the rate is the inputs' own, as the rate match gives it
    // (which also says when their rates differ and the match forbids it);
    // the Sample Rate parameter serves only a node without inputs.
    const float rate = inputs.empty() ? evalFloat(parms.rate, 0, t) : getOutputRate();
    // A copy of the first input replaces the rate and range; a first input
    // without a clip has nothing to copy, so the node builds zero channels
    // from its own names and range, at the inputs' rate.
    if (!inputs.empty() && inputs[0]) {
        myClip->copyFrom(*inputs[0], 1, 1);
        return 1;
    }
    // The rate's enforced minimum is 0, but a clip of rate 0 has no sample
    // times (they divide by the rate): it is refused with the family's
    // zero-rate error rather than handed downstream.
    if (!std::isfinite(rate) || rate < 0.00001f) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return 0;
    }
    myClip->setRate(rate);
    int s = 0, e = 0;
    if (!wholeIndex(toSampleIndex(evalFloat(parms.start, 0, t), -1, 0), s) ||
        !wholeIndex(toSampleIndex(evalFloat(parms.end, 0, t), -1, parms.endOffset), e)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is not finite.");
        return 0;
    }
    if (s > e)
        std::swap(s, e);
    const double length = (double)e - s + 1;
    UT_String text;
    evalString(text, parms.name, 0, t);
    const int count = names.expand(text.buffer() ? text.buffer() : "", nullptr);
    if (!checkSampleBudget(length, count > 0 ? count : 1) || severity() >= UT_SEVERITY_ERROR)
        return 0;
    myClip->setTrackLength((int)length);
    myClip->setStart((float)s);
    for (int i = 0; i < count; i++)
        if (CL_Track *track = myClip->addTrack(names.getName(i)))
            std::fill(track->getData(), track->getData() + track->getLength(), 0.0f);
    return 1;
}

void CHOP_QELBase::loadProgram(const UT_String &text, bool untrusted, const VFS_Access &caller)
{
    myProgramText.assign(text.buffer() ? text.buffer() : "");
    myProgram.reset();
    myLoadAccess = caller;
    myLoadUntrusted = untrusted;
    ++myLoadCount;
    UT_String words(myProgramText.buffer() ? myProgramText.buffer() : "", 1);
    std::vector<char *> argv(MAX_PROGRAM_ARGS + 1, nullptr);
    const int argc = words.parseArgs(argv.data(), MAX_PROGRAM_ARGS);
    if (argc <= 0)
        return;
    QEL_Context *qel = CHOPgetQELContext();
    myContextSerial = CHOPgetQELContextSerial();
    QEL_ProgramTrustScope trust("Chop", argv[0], untrusted, caller);
    if (!trust.refusal().empty()) {
        QELerror(QEL_ERR_PATH, "%s", trust.refusal().c_str());
        return;
    }
    myProgram.reset(qel->loadProgram(argc, argv.data(), nullptr, CHOPgetQELWritableGlobals(),
                                     CHOP_QEL_BATCH, &trust.access()));
    if (!CHOPgetQELMessages().errors.empty())
        myProgram.reset();
    myData.bindProgram(myProgram.get());
}

void CHOP_QELBase::runProgram(const UT_String &text, CL_Clip &clip, OP_Context &ctx,
                              bool untrusted)
{
    std::vector<CL_Clip *> &inputs = myInputs;
    UT_Interrupt *boss = ctx.interrupt;
    const QEL_MessageHandler savedError = QELgetErrorHandler();
    const QEL_MessageHandler savedWarning = QELgetWarningHandler();
    // A run inside another (a program reading a node that runs one) keeps
    // the outer run's messages aside and gives them back at its end.
    CHOP_QELMessages &messages = CHOPgetQELMessages();
    CHOP_QELMessages outer = std::move(messages);
    messages = CHOP_QELMessages();
    QELsetErrorHandler(collectError);
    QELsetWarningHandler(collectWarning);

    if (!text.buffer() || !*text.buffer())
        UTaddWarning("UT", 1, "Invalid shader specified");
    const char *stored = myProgramText.buffer() ? myProgramText.buffer() : "";
    const char *wanted = text.buffer() ? text.buffer() : "";
    // The request's own access is read in place: copying a synth's scratch
    // folder path would cost a heap call every warm cook.
    VFS_Access commands;
    if (!ctx.access)
        commands = ctx.dataAccess();
    const VFS_Access &caller = ctx.access ? *ctx.access : commands;
    if (std::strcmp(stored, wanted) != 0 || !myProgram ||
        (myProgram->getFlags() & QEL_INST_UNLOADED) ||
        myContextSerial != CHOPgetQELContextSerial() || untrusted != myLoadUntrusted ||
        caller != myLoadAccess)
        loadProgram(text, untrusted, caller);

    if (QEL_Instance *program = myProgram.get()) {
        // A far start saturates, held where the index past the last sample
        // is still an int.
        const int length = clip.getTrackLength();
        const int start = CHOPfirstIndex(std::trunc(clip.getStart()), length);
        myData.setClip(start, start + length - 1, clip.getNumTracks(), clip.getRate(),
                       getUnits(), (int)inputs.size(), inputs.data());
        QEL_RunData *saved = program->getRunData();
        program->setRunData(&myData);
        const OP_Context *savedCook = program->getCookContext();
        program->setCookContext(&ctx);
        QEL_DataSegment *seg = program->getData();
        // Batches never exceed what the runtime's buffers hold.
        const int batch = std::max(1, std::min(CHOP_QEL_BATCH, QELgetVaryingSize()));
        // Every run of the cook draws on one time budget: each run has the
        // runtime's own limit, and many runs must not add up past it.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(QELstate().runTimeBudgetMs);
        if (boss->opStart("Executing QEL")) {
            program->clearTimeDependent();
            bool stop = false;
            for (int k = 0; k < clip.getNumTracks() && !stop; k++) {
                CL_Track *track = clip.getTrack(k);
                if (!isTrackScoped(track))
                    continue;
                for (int o = 0; o < length && !stop; o += batch) {
                    const int n = std::min(batch, length - o);
                    if (boss->opInterrupt() || !chargeFrameBudget(n)) {
                        stop = true;
                        break;
                    }
                    if ((o / batch) % 16 == 0 && std::chrono::steady_clock::now() > deadline) {
                        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                                   "The QEL program ran out of time.");
                        stop = true;
                        break;
                    }
                    myMask->setCount(n);
                    myMask->clear();
                    myData.setChannel(track->getData() + o, o, n, k);
                    seg->beginRun(true);
                    seg->allocOutputs();
                    myData.applyBindings(program);
                    // A failed run (a budget used up) ends the cook's runs:
                    // the next batches would only fail again.
                    if (!program->execute(*myMask))
                        stop = true;
                    myData.clearChannel();
                    seg->freeOutputs();
                    seg->endRun(true);
                }
            }
            if (program->isTimeDependent())
                myFlags.timeDependent = 1;
        }
        boss->opEnd();
        program->setCookContext(savedCook);
        program->setRunData(saved);
    }
    myData.setClip(0, -1, 0, 0.0f, 0, 0, nullptr);
    inputs.clear();

    QELsetErrorHandler(savedError);
    QELsetWarningHandler(savedWarning);
    if (!messages.errors.empty())
        UTaddCommonError(COMMON_TEXT, messages.errors.c_str());
    else if (!messages.warnings.empty())
        UTaddCommonWarning(COMMON_TEXT, messages.warnings.c_str());
    messages = std::move(outer);
}

// --- CHOP_QEL ------------------------------------------------------------------

PRM_Template *CHOPgetQELTemplates()
{
    static PRM_Name scriptName("script", "QEL Script");
    static PRM_Name reloadName("reload", "Reload QEL Functions");
    static PRM_Name &alignName = CHOPalignName();
    static PRM_Name nameName("name", "Channel Name");
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Default script(0, "null"), chan(0, "chan0");
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Range &tenRange = CHOPtenRange();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    std::vector<PRM_Template> own = {
        PRM_Template(PRM_WORD_STRING, 1, &scriptName, &script),
        PRM_Template(PRM_WORD_BUTTON, 1, &reloadName, nullptr, nullptr, nullptr,
                     CHOP_QELBase::reloadCallback),
        PRM_Template(PRM_WORD_MENU, 1, &alignName, PRMzeroDefaults, &CHOPalignMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &nameName, &chan),
        PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &tenRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMtenDefaults, nullptr, &tenRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange),
    };
    static PRM_Template *t = CHOPbuildTemplates({{"QEL", 3}, {"Channel", 4}}, own);
    return t;
}

CHOP_QEL::CHOP_QEL(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_QELBase(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("script") : -1;
}

int CHOP_QEL::cookMyChop(OP_Context &ctx)
{
    destroyClip();
    UT_String text;
    evalString(text, myBase + Q_SCRIPT, 0, ctx.time);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    const ClipParms parms = {myBase + Q_NAME, myBase + Q_START, myBase + Q_END, myBase + Q_RATE,
                             1};
    if (!buildClip(ctx, parms, myNames))
        return severity();
    runProgram(text, *myClip, ctx, OPisUntrustedText(*this, myBase + Q_SCRIPT));
    return severity();
}
