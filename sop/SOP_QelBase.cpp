#include "sop/SOP_QelBase.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "io/UT_SearchPath.h"
#include "math/UT_Matrix4.h"
#include "op/OP_Context.h"
#include "op/OP_ParmTrust.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_ProgramTrust.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

void collect(std::string &to, const char *head, const char *message)
{
    if (to.empty())
        to = head;
    to += '\n';
    to += message ? message : "";
}

void collectError(const char *message)
{
    collect(SOPgetQelMessages().errors, "QEL Error:", message);
}

void collectWarning(const char *message)
{
    collect(SOPgetQelMessages().warnings, "QEL_Warning:", message);
}

// The world transform of the object holding the node, in single
// precision. An object that is cooking (it asked for this geometry)
// answers the transform it holds.
UT_Matrix4 objectTransform(OP_Node *object, OP_Context &ctx)
{
    if (object && object->flags().cooking) {
        if (const UT_DMatrix4 *held = object->getHeldWorldTransform())
            return UT_Matrix4(*held);
        object = nullptr;
    }
    if (!object) {
        UT_Matrix4 id;
        id.identity();
        return id;
    }
    return UT_Matrix4(object->getWorldTransform(ctx));
}

// Puts the previous message handlers back however the run ends.
class HandlerScope {
public:
    HandlerScope() : myError(QELgetErrorHandler()), myWarning(QELgetWarningHandler())
    {
        SOP_QelMessages &m = SOPgetQelMessages();
        m.errors.clear();
        m.warnings.clear();
        QELsetErrorHandler(collectError);
        QELsetWarningHandler(collectWarning);
    }
    ~HandlerScope()
    {
        QELsetErrorHandler(myError);
        QELsetWarningHandler(myWarning);
    }
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;

private:
    QEL_MessageHandler myError, myWarning;
};

bool isBlank(const char *s)
{
    for (; s && *s; s++)
        if (!std::isspace((unsigned char)*s))
            return false;
    return true;
}

} // namespace

bool SOPisShippedQelProgram(const char *name) { return QELisShippedProgram("Sop", name); }

SOP_QelMessages &SOPgetQelMessages()
{
    static SOP_QelMessages messages;
    return messages;
}

SOP_QelBase::SOP_QelBase(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type), myBinder(SOP_QEL_ATTRIB_MASK)
{
    QELsetVaryingSize(SOP_QEL_CHUNK);
}

SOP_QelBase::~SOP_QelBase()
{
    myBinding.bindInstance(nullptr);
    myProgram.reset();
}

bool SOP_QelBase::isUntrustedText(int parm) const { return OPisUntrustedText(*this, parm); }

void SOP_QelBase::runProgram(OP_Context &ctx, const GB_PointGroup *group,
                             const UT_String &command, bool untrusted)
{
    {
        HandlerScope handlers;
        const char *given = command.buffer() ? command.buffer() : "";
        const bool blank = isBlank(given);
        if (blank)
            UTaddWarning("SOP", SOP_ERR_QEL, "No script specified. Using null.");
        const char *wanted = blank ? "null" : given;
        // The request's own access is read in place: copying a synth's
        // scratch folder path would cost a heap call every warm cook.
        VFS_Access commands;
        if (!ctx.access)
            commands = ctx.dataAccess();
        const VFS_Access &caller = ctx.access ? *ctx.access : commands;
        // The instance is kept while what its load depends on stays: a warm
        // cook only binds and runs it.
        if (!canKeepProgram(wanted, untrusted, caller))
            loadProgram(wanted, untrusted, caller);
        // Another family's runs may have set their own size since.
        QELsetVaryingSize(SOP_QEL_CHUNK);
        if (QEL_Instance *inst = myProgram.get()) {
            if (myBinding.isTimeDependent())
                flags().timeDependent = 1;
            myBinder.match(*gdp, *inst);

            OP_Node *object = getFamilyRoot();
            if (myUsesTransform && object && object != this)
                addExtraInput(object, OP_DEP_DATA);
            if (object != this)
                inst->setTransform(objectTransform(object, ctx));
            CH_Manager *channels = channelManager();
            if (!channels)
                channels = CH_Manager::getCurrent();
            const float fps = channels ? channels->getFramesPerSecond() : 24.0f;
            const float frame = CHroundToDigits(ctx.time * fps + 1.0f, 5);
            const float step = fps > 0 ? 1.0f / fps : 0.0f;

            myBinding.clearInputs();
            for (int i = nInputs() - 1; i >= 0; i--)
                myBinding.setInput(i, inputGeo(i, ctx));

            UT_Interrupt *boss = ctx.interrupt;
            int depth = -1;
            const bool going = !boss || boss->opStart("Exectuting QEL", 0, 0, &depth);
            inst->clearTimeDependent();
            inst->setCookContext(&ctx);
            myRan = myRan || going;
            if (going)
                QELrunGeoProgram(*inst, myBinding, myBinder, *gdp, group, ctx.time, frame, step,
                                 boss);
            inst->setCookContext(nullptr);
            if (inst->isTimeDependent())
                flags().timeDependent = 1;
            if (boss)
                boss->opEnd(depth);
            myBinding.clearInputs();
        }
    }
    const SOP_QelMessages &m = SOPgetQelMessages();
    if (!m.errors.empty())
        UTaddError("SOP", SOP_ERR_QEL, m.errors.c_str());
    if (!m.warnings.empty())
        UTaddWarning("SOP", SOP_ERR_QEL, m.warnings.c_str());
}

bool SOP_QelBase::canKeepProgram(const char *command, bool untrusted,
                                 const VFS_Access &caller) const
{
    // A reload of the functions unloads the instance; the command, where
    // its program may be read from and the attribute declarations decide
    // what a load makes.
    const QEL_Instance *inst = myProgram.get();
    return inst && inst->getCompiled() && myKeptContext == QELgetSopContext() &&
           myLastCommand.buffer() && !strcmp(myLastCommand.buffer(), command) &&
           myKeptUntrusted == untrusted && caller == myKeptAccess &&
           QELsameAttribDecls(myAttribList.get(), *gdp, SOP_QEL_ATTRIB_MASK);
}

void SOP_QelBase::loadProgram(const char *command, bool untrusted,
                              const VFS_Access &caller)
{
    UT_String text(command, 1);
    myAttribList = QELmakeAttribDecls(*gdp, SOP_QEL_ATTRIB_MASK);
    myLastCommand.assign(text.buffer());
    myKeptUntrusted = untrusted;
    myKeptAccess = caller;
    myKeptContext = nullptr;

    // The words point into text, which lives until the load is done.
    myWords.assign(SOP_QEL_MAX_WORDS + 1, nullptr);
    int argc = text.parseArgs(const_cast<char **>(myWords.data()), SOP_QEL_MAX_WORDS + 1);
    myBinding.bindInstance(nullptr);
    // The last instance lives until the new one is made: its compiled
    // code stays meanwhile, and the same program loaded with the same
    // arguments and attributes shares it instead of being prepared
    // anew.
    std::unique_ptr<QEL_Instance> previous = std::move(myProgram);
    if (argc < 0) {
        // Refused rather than cut short: the program would run with some of
        // its arguments silently dropped.
        collectError(("The command has more than " + std::to_string(SOP_QEL_MAX_WORDS) +
                      " words")
                         .c_str());
    } else if (argc > 0) {
        // A synth's program is read from the synth's own files, and so
        // is everything it includes.
        QEL_ProgramTrustScope trust("Sop", myWords[0], untrusted, caller);
        if (!trust.refusal().empty()) {
            collectError(trust.refusal().c_str());
        } else {
            QELsetVaryingSize(SOP_QEL_CHUNK);
            myKeptContext = QELgetSopContext();
            myProgram.reset(myKeptContext->loadProgram(argc, myWords.data(), myAttribList.get(),
                                                       QELgetGeoWritableGlobals(),
                                                       SOP_QEL_CHUNK, &trust.access()));
        }
    }
    previous.reset();
    if (!SOPgetQelMessages().errors.empty())
        myProgram.reset();

    myEditsGroups = false;
    myUsesTransform = 0;
    if (QEL_Instance *inst = myProgram.get()) {
        // Asked now: a reload of the functions leaves the instance
        // without its context.
        myEditsGroups = inst->usesOp("newgroup@S") || inst->usesOp("addgroup@SI");
        myBinding.bindInstance(inst);
        myUsesTransform = myBinding.usesObjectSpace();
    }
}

bool SOP_QelBase::canRestore(const GU_Detail &in) const
{
    // Group ops change memberships and make groups, which only a new copy
    // puts back.
    if (myEditsGroups)
        return false;
    return gdp->numPoints() == in.numPoints() && gdp->numPrimitives() == in.numPrimitives() &&
           gdp->transformCount() == 0 && gdp->metaCount() == 0 &&
           in.transformCount() == 0 && in.metaCount() == 0 &&
           gdp->pointGroups().UT_LinkList::entries() ==
               in.pointGroups().UT_LinkList::entries() &&
           gdp->pointAttribs().isSameLayout(in.pointAttribs()) &&
           gdp->primitiveAttribs().isSameLayout(in.primitiveAttribs());
}

void SOP_QelBase::copyInputForRun(OP_Context &ctx, bool byBatch)
{
    // A put-back an earlier cook left undone cannot be trusted: copy anew.
    const bool stale = myBinding.restorePending();
    const bool ran = myRan;
    myBinding.dropRestore();
    myRan = false;
    int copied = 0;
    duplicateSource(0, ctx, &copied);
    if (copied) {
        // The input cooked again: values saved from it are of no use.
        myBinding.forgetSaved();
        return;
    }
    const GU_Detail *in = inputGeo(0, ctx);
    if (!in || in == gdp || isBorrowed() || stale || !canRestore(*in)) {
        myBinding.forgetSaved();
        duplicateInput(0, ctx);
        return;
    }
    if (!ran)
        return;
    // Only what the last run wrote differs from the input.
    const QEL_GeoWrites &writes = myBinding.getWrites();
    if (!writes.any())
        return;
    // The input's values the restore puts back are saved by the binding,
    // which takes them again only when the input node has cooked since.
    const OP_Node *source = getInput(0);
    if (!myBinding.setRestore(gdp, in, writes, source ? source->getCookCount() : -1)) {
        myBinding.forgetSaved();
        duplicateInput(0, ctx);
        return;
    }
    if (!byBatch)
        myBinding.completeRestore();
}

int SOP_QelBase::reloadFunctions(void *node, int, float)
{
    QELfreeSopContext();
    if (auto *self = dynamic_cast<SOP_QelBase *>(static_cast<OP_Node *>(node)))
        self->opChanged(OP_PARM_CHANGED, 0);
    return 1;
}
