/*
 * Turns the records of an index file into channel operator types and cooks the nodes made from
 * them. An install empties the shared list of installed types, reads the index and puts a new type
 * in the table for each record it accepts; the list and the nodes share ownership, so a type can
 * outlive its place in the table. A type builds one parameter list out of its script's parameters,
 * the Channel page and the common page. A cook turns the script's part into a command line, builds
 * a clip from the Channel page and runs the program over that clip.
 */
#include "chop/CHOP_QELFunction.h"

#include <algorithm>
#include <utility>

#include "chop/CHOP_Parms.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_DialogScript.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// The family's most inputs.
constexpr int MAX_INPUTS = 9999;

// Offsets from the index of qel_align, so channelPage() must list its templates in this same
// order: cookMyChop adds them to myChannelBase to find the name, start, end and rate.
enum ChannelParm { CP_ALIGN = 0, CP_NAME, CP_START, CP_END, CP_RATE, CP_EDIT, CP_RELOAD };
static_assert(CP_RELOAD == 6, "Channel page parameters keep their table order");

// The types the installer put into a table, shared with the nodes of
// each: a type leaves the table at the next install and is deleted when
// its last node is.
struct Installed {
    OP_OperatorTable *table;
    std::shared_ptr<CHOP_QELOperatorType> type;
};
std::vector<Installed> &installed()
{
    static std::vector<Installed> list;
    return list;
}
// Every type the installer made, for counting the ones still alive.
std::vector<std::weak_ptr<CHOP_QELOperatorType>> &made()
{
    static std::vector<std::weak_ptr<CHOP_QELOperatorType>> list;
    return list;
}

const std::vector<PRM_Template> &channelPage()
{
    static PRM_Name alignName("qel_align", "Align");
    static PRM_Name nameName("qel_name", "Channel Name");
    static PRM_Name startName("qel_start", "Start");
    static PRM_Name endName("qel_end", "End");
    static PRM_Name rateName("qel_rate", "Sample Rate");
    static PRM_Name editName("qel_edit", "Edit QEL Function");
    static PRM_Name reloadName("qel_reload", "Re-load QEL Functions");
    static PRM_Default chan(0, "chan0");
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Range &tenRange = CHOPtenRange();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    static const std::vector<PRM_Template> page = {
        PRM_Template(PRM_WORD_MENU, 1, &alignName, PRMzeroDefaults, &CHOPalignMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &nameName, &chan),
        PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &tenRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMtenDefaults, nullptr, &tenRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange),
        PRM_Template(PRM_WORD_BUTTON, 2, 1, &editName, nullptr, nullptr, nullptr,
                     CHOP_QELFunction::editCallback),
        PRM_Template(PRM_WORD_BUTTON, 1, &reloadName, nullptr, nullptr, nullptr,
                     CHOP_QELBase::reloadCallback),
    };
    return page;
}


int minInputsOf(const OP_ScriptTypeRecord &r) { return r.minInputs > 0 ? r.minInputs : 0; }
// A negative count, or one above the limit, becomes the limit: -1 gives 9999, while 0 stays 0 and,
// with a minimum of 0, makes the type a generator.
int maxInputsOf(const OP_ScriptTypeRecord &r)
{
    return r.maxInputs < 0 || r.maxInputs > MAX_INPUTS ? MAX_INPUTS : r.maxInputs;
}

} // namespace

// --- CHOP_QELOperatorType ------------------------------------------------------

CHOP_QELOperatorType::CHOP_QELOperatorType(const OP_ScriptTypeRecord &record)
    : OP_ScriptOperatorType(record.name.buffer(),
                            record.label.buffer() && *record.label.buffer()
                                ? record.label.buffer()
                                : record.name.buffer(),
                            record.file.buffer(), CHOP_QELFunction::construct,
                            minInputsOf(record), maxInputsOf(record),
                            minInputsOf(record) == 0 && maxInputsOf(record) == 0
                                ? (unsigned)OP_TYPE_GENERATOR
                                : 0u,
                            nullptr)
{
    // The type's icon is the definition's, or the family's own.
    setIconName(record.iconOr("qel"));
}

CHOP_QELOperatorType::~CHOP_QELOperatorType() = default;

PRM_Template *CHOP_QELOperatorType::getTemplates() const
{
    // A negative count means the list is not built yet. Once built, the vectors are left alone,
    // since the pointer returned here and the switcher's pointer into myPages would dangle if
    // either vector reallocated.
    if (myOwnCount < 0) {
        const PRM_Template *own = OP_ScriptOperatorType::getTemplates();
        const int n = own ? PRMcountTemplates(own, 0) : 0;
        const OP_DialogPage *page = getDialogPage();
        // Each default pairs a folder's title with the number of entries it takes, so the three
        // must follow the order in which the templates are appended below.
        myPages = {PRM_Default((float)(page ? page->getEntryCount() : n), "Controls"),
                   PRM_Default((float)channelPage().size(), "Channel"),
                   PRM_Default((float)CHOP_COMMON_COUNT, "Common")};
        myTemplates.clear();
        myTemplates.push_back(
            PRM_Template(PRM_WORD_SWITCHER, (int)myPages.size(), &PRMstdswitcherName, myPages.data()));
        for (int i = 0; i < n; i++)
            myTemplates.push_back(own[i]);
        for (const PRM_Template &t : channelPage())
            myTemplates.push_back(t);
        for (const PRM_Template &t : CHOPcommonTemplates())
            myTemplates.push_back(t);
        myTemplates.push_back(PRM_Template());
        myOwnCount = n;
    }
    return const_cast<PRM_Template *>(myTemplates.data());
}

// Builds the list first, because myOwnCount is -1 until then. The 1 is the switcher in front: 5
// script parameters take indices 1 to 5 and the end is 6.
int CHOP_QELOperatorType::getOwnParmEnd() const
{
    getTemplates();
    return 1 + myOwnCount;
}

// --- CHOP_QELFunction ----------------------------------------------------------

CHOP_QELTypeHold::CHOP_QELTypeHold(OP_OperatorType *type)
{
    // Copies the list's shared pointer, since the raw type pointer alone cannot give a share in
    // the ownership; a type that is not in the list leaves the hold empty.
    for (const Installed &i : installed())
        if (i.type.get() == type)
            myHeldType = i.type;
}

CHOP_QELFunction::CHOP_QELFunction(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_QELTypeHold(type), CHOP_QELBase(parent, name, type)
{
    // A negative base marks a missing Channel page; cookMyChop then reports an error instead of
    // reading parameters at wrong indices.
    myChannelBase = getParmList() ? getParmList()->getParmIndex("qel_align") : -1;
    if (auto *t = dynamic_cast<CHOP_QELOperatorType *>(type))
        myOwnEnd = t->getOwnParmEnd();
}

OP_Node *CHOP_QELFunction::construct(OP_Network *parent, const char *name,
                                     OP_OperatorType *type)
{
    return new CHOP_QELFunction(parent, name, type);
}

int CHOP_QELFunction::editCallback(void *node, int index, float time)
{
    // The player edits no sources; what an edit would lead to is a reload.
    return CHOP_QELBase::reloadCallback(node, index, time);
}

int CHOP_QELFunction::cookMyChop(OP_Context &ctx)
{
    destroyClip();
    if (myChannelBase < 0) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The operator has no Channel page.");
        return severity();
    }
    UT_String text;
    // A build that fails without an error of its own (a parameter of a
    // shape the command line cannot carry) still stops the cook: run on,
    // the program would get a line missing that parameter and all after it.
    if (!OPbuildScriptArguments(text, this, ctx.time, 1, myOwnEnd) &&
        severity() < UT_SEVERITY_ERROR)
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "A parameter of this type cannot be handed to its QEL program.");
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    const ClipParms parms = {myChannelBase + CP_NAME, myChannelBase + CP_START,
                             myChannelBase + CP_END, myChannelBase + CP_RATE, 0};
    if (!buildClip(ctx, parms, myNames))
        return severity();
    const auto *type = dynamic_cast<const OP_ScriptOperatorType *>(getOperator());
    runProgram(text, *myClip, ctx, type && type->isUntrustedContent());
    return severity();
}

// --- installing ------------------------------------------------------------------

int CHOPinstallQELOperators(OP_OperatorTable &table)
{
    // The kind of file the definitions' functions live in (no effect here).
    OPregisterQelFunctionKind("qel/Chop", "chop", ".qfl", "QEL Chop Function", 0, 1);
    std::vector<Installed> &list = installed();
    // Each type leaves the table it was added to, which need not be the one passed in now. This
    // has to come before the clear, which deletes the types no node holds while the table would
    // still point to them.
    for (Installed &i : list)
        i.table->removeOperator(i.type.get());
    list.clear();
    std::vector<std::weak_ptr<CHOP_QELOperatorType>> &all = made();
    // Types still held by nodes stay and continue to be counted; only entries whose type is gone
    // are dropped.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const std::weak_ptr<CHOP_QELOperatorType> &w) {
                                 return w.expired();
                             }),
              all.end());

    // A synth's index, and the files it includes, come from its own members.
    CMD_Manager *cmd = CMD_Manager::getContext();
    OP_ScriptRecordList records;
    OPreadScriptTypeIndex(CHOP_QEL_INDEX_FILE, records, nullptr,
                          cmd ? cmd->getDataAccess() : VFS_Access::trusted());
    int added = 0;
    for (const std::unique_ptr<OP_ScriptTypeRecord> &r : records) {
        if (!r || !r->name.buffer() || !*r->name.buffer())
            continue;
        auto type = std::make_shared<CHOP_QELOperatorType>(*r);
        // The table gets a plain pointer and the list below keeps the type alive. When the table
        // refuses it, the shared pointer here is the only owner and deletes the type at the
        // continue.
        if (!table.addOperator(type.get()))
            continue;
        all.push_back(type);
        list.push_back({&table, std::move(type)});
        ++added;
    }
    return added;
}

int CHOPgetQELOperatorCount() { return (int)installed().size(); }

// With 3 types installed and one node still on a type of an earlier install, this gives 4 while
// CHOPgetQELOperatorCount() gives 3.
int CHOPcountLiveQELTypes()
{
    int n = 0;
    for (const std::weak_ptr<CHOP_QELOperatorType> &w : made())
        n += !w.expired();
    return n;
}
