// The QEL program operator and its base: the parameter layout, chunks of
// 256 points, groups, the "null" program an empty script falls back to,
// load errors gathered into one message, the message handlers put back
// after a run, and the reload button.
#include "sop/SOP_Qel.h"

#include <memory>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "io/VFS_Open.h"
#include "gu/GU_Detail.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Template.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_Install.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Types.h"
#include "sop/SOP_QelScript.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Error.h"
#include "util/UT_Interrupt.h"

using soptest::SopFixture;
using soptest::TestGeo;

namespace {

// The mask sizes "chunk@F" ran with, one per chunk.
std::vector<int> &chunks()
{
    static std::vector<int> sizes;
    return sizes;
}

// Set: the first chunk run interrupts the operation it runs in.
bool &interruptInChunk()
{
    static bool on = false;
    return on;
}

int chunkOp(QEL_Instance &, QEL_Mask &m)
{
    chunks().push_back(m.n);
    if (interruptInChunk() && chunks().size() == 1)
        UTgetInterrupt()->interrupt(0);
    return 2;
}

const int *noWrites(QEL_Op &)
{
    static const int list[1] = {QEL_REFLIST_END};
    return list;
}

std::vector<std::string> &handled()
{
    static std::vector<std::string> texts;
    return texts;
}
void ownHandler(const char *text) { handled().push_back(text ? text : ""); }
void ownWarningHandler(const char *text) { handled().push_back(text ? text : ""); }

class SOP_QelTest : public SopFixture {
protected:
    void SetUp() override
    {
        SopFixture::SetUp();
        chunks().clear();
        handled().clear();
        interruptInChunk() = false;
    }
    void TearDown() override
    {
        interruptInChunk() = false;
        SopFixture::TearDown();
    }
    // A program file in the scratch folder; the script parameter names it
    // by its path without the extension.
    std::string program(const std::string &name, const std::string &text)
    {
        EXPECT_TRUE(kvtest::writeFile(dir.file(name + ".qel"), text));
        return dir.file(name);
    }
    SOP_Node *qel(SOP_Node *input, const std::string &script, const char *group = "")
    {
        SOP_Node *q = make("qel");
        q->setInput(0, input);
        q->setString(UT_String(script.c_str()), "script", 0, 0.0f);
        q->setString(UT_String(group), "group", 0, 0.0f);
        return q;
    }
    // The counting op lives in the "Sop" context, which a reload makes anew
    // (replacing the op would leave loaded codes pointing at the old one).
    static void addChunkOp()
    {
        QEL_Context *sop = QELgetSopContext();
        if (!sop->findOp("chunk@F"))
            new QEL_Op(*sop, 1, "chunk@F", chunkOp, nullptr, nullptr, noWrites, nullptr,
                       QEL_OP_KEEP);
    }
    static float x(const GU_Detail *d, unsigned i) { return d->point(i)->getPos().x(); }

    kvtest::ScratchDir dir;
};

TEST_F(SOP_QelTest, ParameterLayoutAndTypeRow)
{
    OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("qel");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 4);
    EXPECT_EQ(type->getFlags(), 0u);

    struct Row {
        const char *token;
        unsigned type;
        const char *def;
        bool menu, callback;
        int exportLevel;
    };
    const Row qelRows[] = {
        {"group", 0x3, "", true, false, 0},
        {"script", 0x3, "null", false, false, 0},
        {"clear", 0x201, nullptr, false, true, 0},
    };
    const Row scriptRows[] = {
        {"qel_group", 0x3, "", true, false, 0},
        {"qel_edit", 0x201, nullptr, false, true, 2},
        {"qel_reload", 0x201, nullptr, false, true, 0},
    };
    struct Table {
        const char *what;
        PRM_Template *t;
        const Row *rows;
    } tables[] = {{"qel", SOPgetQelTemplates(), qelRows},
                  {"QEL-defined", SOPgetQelScriptTemplates(), scriptRows}};
    for (const Table &tb : tables) {
        SCOPED_TRACE(tb.what);
        EXPECT_EQ(PRMcountTemplates(tb.t, 0), 3);
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            const Row &r = tb.rows[i];
            const PRM_Template &t = tb.t[i];
            EXPECT_STREQ(t.getToken(), r.token);
            EXPECT_EQ(t.getType(), r.type);
            EXPECT_EQ(t.getVectorSize(), 1);
            EXPECT_EQ(t.getChoiceListPtr() == &SOPallGroupMenu(), r.menu);
            EXPECT_EQ(t.getCallback() != nullptr, r.callback);
            EXPECT_EQ(t.getExtendedType(), r.exportLevel);
            if (r.def && *r.def) {
                ASSERT_NE(t.getDefaults(), nullptr);
                EXPECT_STREQ(t.getDefaults()->getString(), r.def);
            }
        }
    }
    // A new node runs the default program, "null", without a message.
    TestGeo *g = geo(5);
    SOP_Node *q = make("qel");
    q->setInput(0, g);
    GU_Detail *d = q->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(q);
    EXPECT_EQ(d->numPoints(), 5u);
    EXPECT_EQ(q->getErrorManager().getNumErrors(), 0) << errors(q);
    EXPECT_STREQ(static_cast<SOP_Qel *>(q)->getLastCommand().buffer(), "null");
}

// Points run 256 at a time: 256 points are one chunk, 257 a full one and
// one of a single point; no points run nothing.
TEST_F(SOP_QelTest, PointsRunInChunksOf256)
{
    const std::string count = program("count", "_decl one float const 1\nchunk one\n");
    struct Case {
        int points;
        std::vector<int> chunks;
    } cases[] = {{256, {256}}, {257, {256, 1}}, {513, {256, 256, 1}}, {1, {1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points);
        chunks().clear();
        SOP_Node *q = qel(geo(c.points), count);
        addChunkOp();
        ASSERT_NE(q->getCookedGeo(ctx), nullptr) << errors(q);
        EXPECT_EQ(chunks(), c.chunks);
    }
}

// An interrupt during a run ends the walk: the chunk in hand is not run,
// and the handlers are back.
TEST_F(SOP_QelTest, InterruptEndsTheWalk)
{
    const std::string count = program("count", "_decl one float const 1\nchunk one\n");
    SOP_Node *q = qel(geo(700), count);
    addChunkOp();
    interruptInChunk() = true;
    UTgetInterrupt()->setEnabled(1, 0);
    q->getCookedGeo(ctx);
    UTgetInterrupt()->setEnabled(0, 0);
    EXPECT_EQ(chunks(), std::vector<int>{256});
    EXPECT_EQ(UTgetInterrupt()->getDepth(), 0);
    EXPECT_EQ(QELgetErrorHandler(), QELprintMessage);
}

// A recook the interrupt ends leaves the points it did not reach as the
// input has them, and the next cook is whole again.
TEST_F(SOP_QelTest, InterruptedRecookLeavesTheRestAsTheInput)
{
    const std::string push =
        program("push", "_decl one float const 1\n_decl d vector const 1 0 0\nchunk one\n"
                        "add P d\n");
    TestGeo *g = geo(700);
    // With normals of its own, the output keeps the input's layout.
    g->onCook = [](TestGeo &t) { t.getOutputDetail()->addNormalAttribute(GEO_POINT_DICT); };
    SOP_Node *q = qel(g, push);
    addChunkOp();
    ASSERT_NE(q->getCookedGeo(ctx), nullptr) << errors(q);
    q->opChanged(OP_PARM_CHANGED, 0);
    chunks().clear();
    interruptInChunk() = true;
    UTgetInterrupt()->setEnabled(1, 0);
    const GU_Detail *cut = q->getCookedGeo(ctx);
    UTgetInterrupt()->setEnabled(0, 0);
    interruptInChunk() = false;
    EXPECT_EQ(chunks(), std::vector<int>{256});
    if (cut && cut->numPoints() == 700) {
        for (unsigned i : {0u, 255u, 256u, 699u})
            EXPECT_EQ(x(cut, i), float(i) + (i < 256 ? 1.0f : 0.0f)) << i;
    }
    q->opChanged(OP_PARM_CHANGED, 0);
    const GU_Detail *d = q->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(q);
    EXPECT_EQ(g->cooks, 1);
    ASSERT_EQ(d->numPoints(), 700u);
    for (unsigned i = 0; i < 700; i++)
        ASSERT_EQ(x(d, i), float(i) + 1.0f) << i;
}

// A group's points are the only ones edited; a group without members runs
// nothing and says nothing; a pattern naming no group is SOP error 3 and
// does not run.
TEST_F(SOP_QelTest, GroupsChooseThePoints)
{
    const std::string shift = program("shift", "_decl one vector const 1 0 0\nadd P one\n");
    TestGeo *g = geo(300);
    g->onCook = [](TestGeo &n) { n.getOutputDetail()->pointGroups().newGroup("none"); };

    SOP_Node *some = qel(g, shift, "3-5 260");
    GU_Detail *d = some->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(some);
    for (unsigned i : {0u, 2u, 3u, 5u, 6u, 259u, 260u, 299u}) {
        SCOPED_TRACE(i);
        const bool moved = (i >= 3 && i <= 5) || i == 260;
        EXPECT_EQ(x(d, i), float(i) + (moved ? 1.0f : 0.0f));
    }

    const std::string count = program("count", "_decl one float const 1\nchunk one\n");
    SOP_Node *empty = qel(g, count, "none");
    addChunkOp();
    d = empty->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(empty);
    EXPECT_TRUE(chunks().empty());
    EXPECT_EQ(empty->getErrorManager().getNumErrors(), 0) << errors(empty);
    EXPECT_EQ(d->numPoints(), 300u);

    SOP_Node *bad = qel(g, shift, "nosuch");
    EXPECT_EQ(bad->getCookedGeo(ctx), nullptr);
    EXPECT_GE(bad->getErrorManager().findError("SOP", 3), 0) << errors(bad);
    EXPECT_NE(errors(bad).find("Invalid point group (nosuch)."), std::string::npos)
        << errors(bad);
}

// What the base reports: an empty script loads "null" with a warning; the
// two errors of a failed load (the op, then the program) are one SOP error
// 62 holding both texts on their own lines;
// a command of more words than the loader takes fails with an error.
TEST_F(SOP_QelTest, MessagesOfTheBase)
{
    TestGeo *g = geo(4);
    SOP_Node *blank = qel(g, "");
    GU_Detail *d = blank->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(blank);
    EXPECT_EQ(x(d, 3), 3.0f);
    ASSERT_EQ(blank->getErrorManager().getNumErrors(), 1);
    const UT_Error *w = blank->getErrorManager().getError(0);
    EXPECT_EQ(w->getCode(), 62);
    EXPECT_EQ(w->getSeverity(), UT_SEVERITY_WARNING);
    EXPECT_STREQ(w->getArgument(), "No script specified. Using null.");
    EXPECT_NE(errors(blank).find("Qel error: No script specified. Using null."),
              std::string::npos)
        << errors(blank);
    EXPECT_STREQ(static_cast<SOP_Qel *>(blank)->getLastCommand().buffer(), "null");

    const std::string twice = program("twice", "_decl a float local\nnosuchop a\nset a a\n");
    SOP_Node *bad = qel(g, twice);
    EXPECT_EQ(bad->getCookedGeo(ctx), nullptr);
    ASSERT_EQ(bad->getErrorManager().getNumErrors(), 1) << errors(bad);
    const UT_Error *e = bad->getErrorManager().getError(0);
    EXPECT_EQ(e->getCode(), 62);
    EXPECT_EQ(e->getSeverity(), UT_SEVERITY_ERROR);
    const std::string text = e->getArgument() ? e->getArgument() : "";
    ASSERT_EQ(text.rfind("QEL Error:\n", 0), 0u) << text;
    const std::string first = text.substr(11, text.find('\n', 11) - 11);
    const std::string second = text.substr(text.find('\n', 11) + 1);
    EXPECT_NE(first.find("nosuchop"), std::string::npos) << text;
    EXPECT_NE(second.find("Unable to load " + twice), std::string::npos) << text;
    EXPECT_EQ(second.find('\n'), std::string::npos) << text;
    EXPECT_EQ(static_cast<SOP_Qel *>(bad)->getProgram(), nullptr);

    // A command of more words than the program may take is refused, not
    // cut short: the program would run with arguments silently dropped.
    std::string many = program("many", "_decl a float local\nset a a\n");
    for (int i = 0; i < SOP_QEL_MAX_WORDS; i++)
        many += " w";
    SOP_Node *wordy = qel(g, many);
    EXPECT_EQ(wordy->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(wordy).find("more than 4096 words"), std::string::npos) << errors(wordy);
}

// The handlers installed before a cook are the ones after it, whether the
// run loaded, failed or warned; the run's own texts never reach them.
TEST_F(SOP_QelTest, HandlersAreBackAfterEveryRun)
{
    QELsetErrorHandler(ownHandler);
    QELsetWarningHandler(ownWarningHandler);
    const std::string fine = program("fine", "_decl a float local\nset a a\n");
    const std::string broken = program("broken", "nosuchop\n");
    TestGeo *g = geo(3);
    for (const std::string &script : {fine, broken, std::string(), dir.file("missing")}) {
        SCOPED_TRACE(script);
        SOP_Node *q = qel(g, script);
        q->getCookedGeo(ctx);
        EXPECT_EQ(QELgetErrorHandler(), ownHandler);
        EXPECT_EQ(QELgetWarningHandler(), ownWarningHandler);
    }
    EXPECT_TRUE(handled().empty());
    QELresetState();
}

// The reload button forgets the loaded functions: an edited program file
// is read again at the next cook, which the button causes.
TEST_F(SOP_QelTest, ReloadReadsEditedProgramsAgain)
{
    const std::string prog = program("edit", "_decl d vector const 1 0 0\nadd P d\n");
    SOP_Node *q = qel(geo(2), prog);
    GU_Detail *d = q->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(q);
    EXPECT_EQ(x(d, 1), 2.0f);

    program("edit", "_decl d vector const 5 0 0\nadd P d\n");
    q->opChanged(OP_PARM_CHANGED, 0);
    d = q->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    // The program read before is kept, and it runs over a fresh copy of
    // the input, not over its last result.
    EXPECT_EQ(x(d, 1), 2.0f);

    const PRM_Template *clear = SOPgetQelTemplates() + 2;
    EXPECT_EQ(clear->getCallback()(static_cast<OP_Node *>(q), 0, 0.0f), 1);
    d = q->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(q);
    EXPECT_EQ(x(d, 1), 6.0f);
}

} // namespace

namespace {

// Cooks again without a new input start from the input every time, whether
// only point values are put back or the program's groups and attributes
// call for a whole new copy.
TEST_F(SOP_QelTest, RecooksStartFromTheInput)
{
    struct Case {
        const char *name, *text;
        int groups;
    } cases[] = {
        {"values", "_decl d vector const 1 0 0\nadd P d\n", 0},
        {"groups",
         "_decl g string const grp\n_decl d vector const 1 0 0\nnewgroup@S g\n"
         "addgroup@SI g ptnum\nadd P d\n",
         1},
        {"exports", "_decl k float export 0\n_decl d vector const 1 0 0\nset@FI k ptnum\n"
                    "add P d\n",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestGeo *g = geo(10);
        SOP_Node *q = qel(g, program(c.name, c.text));
        for (int cook = 0; cook < 3; cook++) {
            SCOPED_TRACE(cook);
            q->opChanged(OP_PARM_CHANGED, 0);
            GU_Detail *d = q->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errors(q);
            EXPECT_EQ(g->cooks, 1);
            for (unsigned i : {0u, 9u})
                EXPECT_EQ(x(d, i), float(i) + 1.0f);
            EXPECT_EQ(d->pointGroups().UT_LinkList::entries(), c.groups);
            if (c.groups) {
                const GB_Group *grp = d->pointGroups().find("grp");
                ASSERT_NE(grp, nullptr);
                EXPECT_EQ(grp->entries(), 10);
            }
        }
    }
}

} // namespace

namespace {

// A script a synth wrote names only the synth's own programs (and the ones
// the player ships): a program on disk is not read for it, while the same
// text typed by the user is.
TEST_F(SOP_QelTest, SynthScriptsReadOnlyTheSynthsPrograms)
{
    const std::string disk = program("disk", "_decl d vector const 1 0 0\nadd P d\n");
    TestGeo *g = geo(3);
    SOP_Node *user = qel(g, disk);
    SOP_Node *synth = make("qel");
    SOP_Node *shipped = make("qel");
    synth->setInput(0, g);
    shipped->setInput(0, g);
    {
        CMD_ContentScope content(*manager, true);
        synth->setString(UT_String(disk.c_str()), "script", 0, 0.0f);
        shipped->setString(UT_String("null"), "script", 0, 0.0f);
    }
    EXPECT_TRUE(SOPisShippedQelProgram("null"));
    EXPECT_FALSE(SOPisShippedQelProgram("../Sop/null"));
    // A name too long for a path is found nowhere: the lookup's answer for
    // it, cut to the path length, must not pass for a shipped program
    // (which would read the synth's program at the player's trust).
    EXPECT_FALSE(SOPisShippedQelProgram(std::string(5000, 'n').c_str()));

    GU_Detail *d = user->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(user);
    EXPECT_EQ(x(d, 2), 3.0f);
    EXPECT_EQ(synth->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(synth).find("A synth names only its own programs: " + disk),
              std::string::npos)
        << errors(synth);
    // A relative name is looked for among the synth's files only.
    {
        CMD_ContentScope content(*manager, true);
        synth->setString(UT_String("disk"), "script", 0, 0.0f);
    }
    EXPECT_EQ(synth->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(synth).find("Unable to load disk"), std::string::npos) << errors(synth);
    d = shipped->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(shipped);
    EXPECT_EQ(shipped->getErrorManager().getNumErrors(), 0) << errors(shipped);
}

// A program is read with the data access of the request that cooks the
// operator, whatever mode the commands run in: the user's text cooked for a
// synth's request reads no program on disk, and cooked for a trusted
// request it does, even while synth content runs commands.
TEST_F(SOP_QelTest, LoadReadsWithTheRequestsDataAccess)
{
    struct Case {
        const char *name;
        bool synthRequest;
        bool synthCommands;
        bool loads;
    };
    const Case cases[] = {
        {"bysynth", true, false, false},
        {"bytrusted", false, true, true},
        {"bothsynth", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A name of its own per case: loaded programs are kept by name.
        const std::string disk = program(c.name, "_decl d vector const 1 0 0\nadd P d\n");
        SOP_Node *q = qel(geo(3), disk);
        const VFS_Access access = c.synthRequest ? VFS_Access::synth() : VFS_Access::trusted();
        OP_Context request(0.0f);
        request.access = &access;
        std::unique_ptr<CMD_ContentScope> content;
        if (c.synthCommands)
            content = std::make_unique<CMD_ContentScope>(*manager, true);
        GU_Detail *d = q->getCookedGeo(request);
        content.reset();
        if (c.loads) {
            ASSERT_NE(d, nullptr) << errors(q);
            EXPECT_EQ(x(d, 2), 3.0f);
        } else {
            EXPECT_EQ(d, nullptr);
            EXPECT_NE(errors(q).find("Unable to load " + disk), std::string::npos) << errors(q);
        }
    }
}

// A program a trusted cook read from disk is not handed to a synth's
// cook of the same name: for the synth that name is one of its own files,
// which it does not have.
TEST_F(SOP_QelTest, ProgramsReadWithOneTrustAreNotSharedWithAnother)
{
    const std::string disk = program("sharedname", "_decl d vector const 1 0 0\nadd P d\n");
    const VFS_Access trusted = VFS_Access::trusted();
    const VFS_Access synth = VFS_Access::synth();
    OP_Context first(0.0f);
    first.access = &trusted;
    SOP_Node *a = qel(geo(3), disk);
    ASSERT_NE(a->getCookedGeo(first), nullptr) << errors(a);

    OP_Context second(0.0f);
    second.access = &synth;
    SOP_Node *b = qel(geo(3), disk);
    EXPECT_EQ(b->getCookedGeo(second), nullptr);
    EXPECT_NE(errors(b).find("Unable to load " + disk), std::string::npos) << errors(b);

    // The trusted program is still shared among trusted cooks.
    SOP_Node *c = qel(geo(3), disk);
    GU_Detail *d = c->getCookedGeo(first);
    ASSERT_NE(d, nullptr) << errors(c);
    EXPECT_EQ(x(d, 2), 3.0f);
}

} // namespace

namespace {

// The points as bytes: positions, then every point's value block; with
// the point layout and the point groups' members.
std::string pointBytes(const GU_Detail &d)
{
    std::string out;
    const int size = d.pointAttribs().getDataSize();
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const GEO_Point *p = d.point(i);
        out.append(reinterpret_cast<const char *>(&p->getPos()), sizeof(UT_Vector4));
        if (size > 0 && p->getData().data())
            out.append(p->getData().data(), (size_t)size);
    }
    for (const GB_Attribute *a = d.pointAttribs().head(); a; a = a->nextAttrib())
        out += std::string("|") + a->getName() + ":" + std::to_string(a->getSize());
    for (unsigned i = 0; i < d.numPoints(); i++)
        for (const char *name : {"half", "grp"}) {
            const GB_Group *g = d.pointGroups().find(name);
            out += g ? (g->contains(d.point(i)) ? '1' : '0') : '-';
        }
    return out;
}

// A recook from an unchanged input puts back only what the last run wrote;
// its result is the one a fresh copy of the input run once gives, cook
// after cook, whatever the scripts and programs did before.
TEST_F(SOP_QelTest, RecooksEqualAFreshCopyAndRun)
{
    const std::string pushN = program("pushN", "_decl amp float parm 0\n_decl d vector local\n"
                                               "set d N\nmul d amp\nadd P d\n");
    const std::string moveP = program("moveP", "_decl d vector const 0.5 -1 2\nadd P d\n");
    const std::string paint = program("paint", "set Cd P\n");
    const std::string both = program("both", "_decl d vector const 0 0 1\nset Cd P\nadd P d\n");
    const std::string exportK =
        program("exportK", "_decl k float export 0\nset@FI k ptnum\nset Cd P\n");
    const std::string group =
        program("group", "_decl g string const grp\nnewgroup@S g\naddgroup@SI g ptnum\n"
                         "set Cd P\n");
    const std::string weight = program("weight", "_decl w float const 0.25\nset Pw w\n");
    const std::string box = program("box", "_decl d vector const 1 2 3\n_decl r vector local\n"
                                           "relbbox@VV r P\nset Cd r\nadd P d\n");
    struct Case {
        const char *name;
        const char *group;
        std::vector<std::string> scripts; // one per cook
    } cases[] = {
        {"writing P only", "", {moveP, moveP, moveP}},
        {"reading N", "", {pushN + " amp 1", pushN + " amp 1", pushN + " amp 1"}},
        {"new attribute", "", {exportK, exportK, paint, exportK}},
        {"group-limited", "half", {both, both, both}},
        {"changed parameter", "", {pushN + " amp 1", pushN + " amp 2.5", pushN + " amp -1"}},
        {"changed program", "", {paint, moveP, pushN + " amp 1", paint, weight, moveP}},
        {"new group", "", {group, group, moveP}},
        {"bounding box", "", {box, box, paint, box}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // More points than one batch holds.
        TestGeo *g = geo(600);
        g->onCook = [](TestGeo &t) {
            GU_Detail *d = t.getOutputDetail();
            const int n = d->addNormalAttribute(GEO_POINT_DICT);
            const float white[3] = {1, 1, 1};
            const int cd = d->pointAttribs().addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white);
            const int w = d->pointAttribs().addAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr);
            GB_PointGroup *half = d->pointGroups().newGroup("half");
            for (unsigned i = 0; i < d->numPoints(); i++) {
                GEO_Point *p = d->point(i);
                p->setPos(UT_Vector4((float)i, (float)((i * i) % 5), (float)(i % 3), 1));
                float *nv = p->getData().floatAt(n);
                nv[0] = 0.25f * (float)(i % 4), nv[1] = 1, nv[2] = -0.5f;
                p->getData().floatAt(cd)[1] = 0.125f * (float)i;
                *p->getData().floatAt(w) = (float)i * 3;
                if (i % 2 == 0)
                    half->add(p);
            }
        };
        SOP_Node *q = qel(g, c.scripts[0], c.group);
        for (size_t cook = 0; cook < c.scripts.size(); cook++) {
            SCOPED_TRACE(cook);
            const std::string &script = c.scripts[cook];
            q->setString(UT_String(script.c_str()), "script", 0, 0.0f);
            q->opChanged(OP_PARM_CHANGED, 0);
            GU_Detail *d = q->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errors(q);
            SOP_Node *fresh = qel(g, script, c.group);
            GU_Detail *want = fresh->getCookedGeo(ctx);
            ASSERT_NE(want, nullptr) << errors(fresh);
            EXPECT_EQ(g->cooks, 1);
            ASSERT_EQ(d->numPoints(), want->numPoints());
            EXPECT_TRUE(pointBytes(*d) == pointBytes(*want));
            EXPECT_EQ(d->pointGroups().UT_LinkList::entries(),
                      want->pointGroups().UT_LinkList::entries());
        }
    }
}

} // namespace

namespace {

// Once the input cooks again (new values, more or fewer points, another
// layout), the values the recooks put back come from the new input: the
// cooks before it and after it, with the same program, equal a fresh node's
// run over the input as it is.
TEST_F(SOP_QelTest, RecooksAfterTheInputCooksAgainEqualAFreshRun)
{
    const std::string pushN =
        program("pushN2", "_decl amp float parm 0\n_decl d vector local\n"
                          "set d N\nmul d amp\nadd P d\nset N N\n");
    const std::string paint = program("paint2", "set Cd P\n");
    struct Case {
        const char *name;
        std::string script;
        void (*change)(TestGeo &);
    } cases[] = {
        {"new values", pushN + " amp 0.5", [](TestGeo &t) { t.tag += 3; }},
        {"more points", pushN + " amp 0.5", [](TestGeo &t) { t.points += 300; }},
        {"fewer points", pushN + " amp 0.5", [](TestGeo &t) { t.points -= 100; }},
        {"new layout", paint, [](TestGeo &t) { t.tag = -1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestGeo *g = geo(600);
        // tag -1: the points also carry a "w" attribute ahead of the others.
        g->onCook = [](TestGeo &t) {
            GU_Detail *d = t.getOutputDetail();
            const int w = t.tag < 0 ? d->pointAttribs().addAttribute("w", 4, GB_ATTRIB_FLOAT,
                                                                     nullptr)
                                    : -1;
            const int n = d->addNormalAttribute(GEO_POINT_DICT);
            const float white[3] = {1, 1, 1};
            d->pointAttribs().addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white);
            for (unsigned i = 0; i < d->numPoints(); i++) {
                float *nv = d->point(i)->getData().floatAt(n);
                nv[0] = 0.25f * (float)(i % 4), nv[1] = (float)t.tag, nv[2] = -0.5f;
                if (w >= 0)
                    *d->point(i)->getData().floatAt(w) = (float)i;
            }
        };
        SOP_Node *q = qel(g, c.script);
        for (int cook = 0; cook < 6; cook++) {
            SCOPED_TRACE(cook);
            if (cook == 3) {
                c.change(*g);
                g->touch();
            }
            q->opChanged(OP_PARM_CHANGED, 0);
            GU_Detail *d = q->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errors(q);
            SOP_Node *fresh = qel(g, c.script);
            GU_Detail *want = fresh->getCookedGeo(ctx);
            ASSERT_NE(want, nullptr) << errors(fresh);
            EXPECT_EQ(g->cooks, cook < 3 ? 1 : 2);
            ASSERT_EQ(d->numPoints(), want->numPoints());
            EXPECT_TRUE(pointBytes(*d) == pointBytes(*want));
        }
    }
}

} // namespace

namespace {

// A node keeps its loaded program from cook to cook; a recook after what
// the load read changed (the command, whether a synth wrote it, the
// attributes the program binds, the data access of the request) gives what
// a fresh node cooked the same way gives, also when the change is undone
// (where it can be).
TEST_F(SOP_QelTest, KeptProgramFollowsWhatItsLoadRead)
{
    // w binds to a float point attribute of that name when the input has
    // one, and is the parameter (7 unless the command gives it) otherwise.
    const char *const text = "_decl w float parm 7\n_decl one vector const 1 0 0\n"
                             "_decl d vector local\nset d one\nmul d w\nadd P d\n";
    const VFS_Access trusted = VFS_Access::trusted(), synth = VFS_Access::synth();
    struct Step {
        const char *args;
        bool withW;
        const VFS_Access *access;
        bool synthText;
        bool loads;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps; // one per cook
    } cases[] = {
        {"command", {{"", false, &trusted, false, true},
                     {" w 2", false, &trusted, false, true},
                     {"", false, &trusted, false, true}}},
        {"gains and loses w", {{"", false, &trusted, false, true},
                               {"", true, &trusted, false, true},
                               {"", true, &trusted, false, true},
                               {"", false, &trusted, false, true}}},
        // The same text, written by a synth, names a program on disk.
        // (A parameter synth content set stays the synth's.)
        {"synth text", {{"", false, &trusted, false, true}, {"", false, &trusted, true, false}}},
        // A program read for trusted content is not handed to a synth's
        // cook: the kept instance and the loaded program both follow the
        // request's data access.
        {"data access", {{"", false, &synth, false, false},
                         {"", false, &trusted, false, true},
                         {"", false, &synth, false, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A name of its own per case: loaded programs are kept by name.
        const std::string prog = program(std::string("scaleW") + c.name[0], text);
        TestGeo *g = geo(300);
        // tag 1: the points carry "w", i / 4 at point i.
        g->onCook = [](TestGeo &t) {
            if (t.tag != 1)
                return;
            GU_Detail *d = t.getOutputDetail();
            const int w = d->pointAttribs().addAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr);
            for (unsigned i = 0; i < d->numPoints(); i++)
                *d->point(i)->getData().floatAt(w) = 0.25f * (float)i;
        };
        SOP_Node *q = make("qel");
        q->setInput(0, g);
        for (size_t cook = 0; cook < c.steps.size(); cook++) {
            SCOPED_TRACE(cook);
            const Step &s = c.steps[cook];
            if ((g->tag == 1) != s.withW) {
                g->tag = s.withW ? 1 : 0;
                g->touch();
            }
            const std::string script = prog + s.args;
            SOP_Node *fresh = make("qel");
            fresh->setInput(0, g);
            {
                std::unique_ptr<CMD_ContentScope> content;
                if (s.synthText)
                    content = std::make_unique<CMD_ContentScope>(*manager, true);
                q->setString(UT_String(script.c_str()), "script", 0, 0.0f);
                fresh->setString(UT_String(script.c_str()), "script", 0, 0.0f);
            }
            q->opChanged(OP_PARM_CHANGED, 0);
            OP_Context request(0.0f);
            request.access = s.access;
            GU_Detail *d = q->getCookedGeo(request);
            GU_Detail *want = fresh->getCookedGeo(request);
            ASSERT_EQ(want != nullptr, s.loads) << errors(fresh);
            ASSERT_EQ(d != nullptr, s.loads) << errors(q);
            if (!s.loads)
                continue;
            ASSERT_EQ(d->numPoints(), want->numPoints());
            EXPECT_TRUE(pointBytes(*d) == pointBytes(*want));
            const float w = s.withW ? 0.25f * 299.0f : *s.args ? 2.0f : 7.0f;
            EXPECT_EQ(x(want, 299), 299.0f + w);
        }
    }
}

} // namespace
