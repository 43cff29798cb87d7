// Start-up wiring: after APinstallModules no hook is empty, every inert
// stand-in says what fills it, the families are plugged into each other,
// and the check names each hook left empty.
#include "app/AP_Install.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "panels/GAD_Transport.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "img/IMG_Format.h"
#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Table.h"
#include "cop/COP_Table.h"
#include "op/OP_Commands.h"
#include "op/OP_CommandsB.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Table.h"
#include "sys/SYS_Env.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Resource.h"

namespace {

const UT_HookState *findHook(const AP_InstallReport &r, const std::string &name)
{
    for (const UT_HookState &h : r.hooks)
        if (h.name == name)
            return &h;
    return nullptr;
}

bool contains(const std::vector<std::string> &v, const std::string &s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// True when the report holds the hook of that setter (a setter of several
// slots is listed once per slot, as "setter(slot)").
bool listed(const AP_InstallReport &r, const std::string &setter)
{
    for (const UT_HookState &h : r.hooks)
        if (h.name == setter || h.name.rfind(setter + "(", 0) == 0)
            return true;
    return false;
}

// The hook setters declared in the headers of the library folders.
std::vector<std::string> declaredHookSetters()
{
    namespace fs = std::filesystem;
    const std::regex setter(
        R"(^\s*void\s+([A-Z]{2,}set[A-Z][A-Za-z]*(Hook|Hooks|Installer|Handler|)"
        R"(Provider|Factory|Access|Accessor|Source|Function|Test))\s*\()");
    std::vector<std::string> names;
    const fs::path root(kvtest::sourceDir());
    for (const fs::directory_entry &dir : fs::directory_iterator(root)) {
        const std::string folder = dir.path().filename().string();
        if (!dir.is_directory() || folder == "tests" || folder == "bench" ||
            folder == "fuzz" || folder.rfind("build", 0) == 0 ||
            !fs::exists(dir.path() / "CMakeLists.txt"))
            continue;
        for (const fs::directory_entry &f : fs::directory_iterator(dir.path())) {
            if (f.path().extension() != ".h")
                continue;
            std::ifstream in(f.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line))
                if (std::regex_search(line, m, setter))
                    names.push_back(m[1]);
        }
    }
    return names;
}

} // namespace

class AP_InstallTest : public ::testing::Test {
protected:
    void SetUp() override { report = kvtest::wireModules(); }
    void TearDown() override
    {
        kvtest::wireModules();
        kvtest::resetModules();
    }
    AP_InstallReport report;
};

TEST_F(AP_InstallTest, NoHookIsLeftEmpty)
{
    EXPECT_TRUE(report.ok());
    for (const std::string &name : report.empty())
        ADD_FAILURE() << "hook left empty: " << name;
    for (const UT_HookState &h : report.hooks) {
        if (h.fill == UT_HookFill::Inert) {
            EXPECT_FALSE(h.inertUntil.empty()) << h.name << " says what fills it";
        }
    }
    // Every hook setter a module header declares is in the check, so a
    // hook added without an installer and a listing fails here.
    const std::vector<std::string> setters = declaredHookSetters();
    EXPECT_GE(setters.size(), 20u);
    for (const std::string &name : setters)
        EXPECT_TRUE(listed(report, name)) << name << " is not in the check";
    // The hooks without the usual suffix are listed too.
    EXPECT_TRUE(listed(report, "OBJsetMaterialMenu"));
    EXPECT_TRUE(listed(report, "EXPRsetStringExpander"));
}

TEST_F(AP_InstallTest, WiredHooksHoldTheirRealInstallers)
{
    // Hooks a module below fills for one above, and the families plugged
    // into each other: none of them may be a stand-in.
    for (const char *name :
         {"UTsetResourceSource", "EXPRsetStringExpander", "PRMsetExportHook",
          "OPsetExportUpdateHook", "OPsetFamilyInstaller(objects)",
          "OPsetViewFileHandler", "OPsetTextureFlushHandler", "OBJsetSopInstaller",
          "OBJsetMaterialMenu", "SOPsetCameraReader", "OBJsetClipAccess", "OPsetFamilySwitchHook",
          "OPsetProjectInfoHooks(imageFormats)", "CHsetRenameHook",
          "QELsetErrorHandler", "QELsetWarningHandler", "SI_Confirm::setExitHook",
          "SYSsetFileDialogHook", "SYSsetMessageHook",
          "UI_Value::setExpander", "UI_Manager::setSoundPlayer", "OPsetRampAccessor"}) {
        SCOPED_TRACE(name);
        const UT_HookState *h = findHook(report, name);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(UT_HookFill::Installed, h->fill);
    }
    EXPECT_EQ(OBJaddOperators, OPgetFamilyInstaller(OP_MANAGER_OBJECTS));
    EXPECT_EQ(APinstallSurfaceFamily, OBJgetSopInstaller());
    // The transport's count-in click reaches the audio output.
    EXPECT_NE(nullptr, GADgetClipOutput());
    // The node expression functions are there before any node is made.
    EXPECT_NE(nullptr, EXPRfindFunction("opname"));
    EXPECT_NE(nullptr, EXPRfindFunction("ch"));
    // Message texts come from the archive layer.
    void *token = nullptr;
    std::istream *is = UTopenResource("error/Common", token);
    EXPECT_NE(nullptr, is);
    UTcloseResource(is, token);
}

TEST_F(AP_InstallTest, StartUpFillsEveryFamilyTableOnce)
{
    // Start-up alone, before any project is made, has filled each family's
    // one table: the getters hand the tables out without filling them, so
    // a table start-up missed would be empty here.
    struct Case {
        const char *table, *type;
    } cases[] = {{"Object", "geo"},   {"Sop", "merge"},     {"Cop", "sequence"},
                 {"Chop", "merge"},   {"Chop", "viewer"},   {"CompNet", "comp"},
                 {"ChopNet", "ch"}};
    std::vector<int> counts;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.type);
        OP_OperatorTable *t = OPfindOperatorTable(c.table);
        ASSERT_NE(nullptr, t);
        EXPECT_NE(nullptr, t->getOperatorType(c.type));
        counts.push_back(t->getTypeCount());
    }
    for (const char *family : {"Object", "Sop", "Cop", "Chop"})
        EXPECT_TRUE(OPfindOperatorTable(family)->isFamilyInstalled()) << family;
    testing::internal::CaptureStderr();
    EXPECT_EQ(OPfindOperatorTable("Sop"), SOPgetOperatorTable());
    EXPECT_EQ(OPfindOperatorTable("Cop"), COPgetOperatorTable());
    EXPECT_EQ(OPfindOperatorTable("Chop"), CHOPNET_Node::getChildTable());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // Start-up again adds no type to any table.
    APinstallModules();
    for (size_t i = 0; i < counts.size(); i++) {
        SCOPED_TRACE(cases[i].table);
        EXPECT_EQ(counts[i], OPfindOperatorTable(cases[i].table)->getTypeCount());
    }
}

TEST_F(AP_InstallTest, CheckNamesEachEmptyHook)
{
    OBJsetClipAccess(nullptr);
    UIsetUnimplementedHook(nullptr);
    OPsetFamilyInstaller(OP_MANAGER_OUTPUT, nullptr);
    AP_InstallReport r = APcheckHooks();
    EXPECT_FALSE(r.ok());
    std::vector<std::string> empty = r.empty();
    EXPECT_EQ(3u, empty.size());
    EXPECT_TRUE(contains(empty, "OBJsetClipAccess"));
    EXPECT_TRUE(contains(empty, "UIsetUnimplementedHook"));
    EXPECT_TRUE(contains(empty, "OPsetFamilyInstaller(output drivers)"));
    // Installing again puts the stand-ins back.
    r = APinstallModules();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(UT_HookFill::Installed, findHook(r, "OBJsetClipAccess")->fill);
    EXPECT_TRUE(contains(r.inert(), "OPsetFamilyInstaller(output drivers): inert "
                                    "until the output driver family is built"));
}

TEST_F(AP_InstallTest, InstallingAgainReplacesFakes)
{
    OPsetOperatorPluginHook([](const char *, OP_OperatorTable *) {});
    AP_InstallReport r = APcheckHooks();
    EXPECT_EQ(UT_HookFill::Installed, findHook(r, "OPsetOperatorPluginHook")->fill);
    r = APinstallModules();
    EXPECT_EQ(UT_HookFill::Inert, findHook(r, "OPsetOperatorPluginHook")->fill);
}

namespace {
int theCompInstalls = 0;
void installTestComp(OP_OperatorTable *table)
{
    ++theCompInstalls;
    kvtest::addTestType(table, new OP_OperatorType(
        "aptestcomp", "AP test composite",
        [](OP_Network *, const char *, OP_OperatorType *) -> OP_Node * {
            return nullptr;
        },
        static_cast<PRM_Template *>(nullptr), 0, 0));
}
} // namespace

class AP_InstallTreeTest : public kvtest::WiredTree {};

TEST_F(AP_InstallTreeTest, InertFamilyDoesNotBlockALaterOne)
{
    // The project was made while the output driver family was only a
    // stand-in; a family installed later still fills the table.
    ASSERT_NE(nullptr, director);
    OPsetFamilyInstaller(OP_MANAGER_OUTPUT, installTestComp);
    OP_Director second("second");
    EXPECT_EQ(1, theCompInstalls);
    // Objects hold surface networks: the object table and the surface
    // table are both filled.
    EXPECT_NE(nullptr, OPgetOperatorTable("Sop", "sop")->getOperatorType("merge"));
    ASSERT_NE(nullptr, objects);
    EXPECT_NE(nullptr, objects->createNode("geo", "geo1"));
}

// The hooks start-up fills for the families that exist, each seen acting
// in the wired player through its command language.
namespace {

// A format registered by a plug-in library (its source label is not the
// program's "Internal").
class PluginFormat : public IMG_Format {
public:
    const char *getFormatName() const override { return "Kvtest"; }
    const char *getName() const override { return "libkvtest.so"; }
    int checkExtension(const char *) const override { return 0; }
    int checkMagic(unsigned) const override { return 0; }
    int getMaxImages() const override { return 1; }
    void getMaxResolution(unsigned *w, unsigned *h) const override { *w = *h = 64; }
    IMG_File *createFile() const override { return nullptr; }
};

} // namespace

class AP_InstallHooksTest : public kvtest::WiredTree {
protected:
    std::string run(const std::string &line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        lastError = err.str();
        return out.str();
    }
    std::string lastError;
};

TEST_F(AP_InstallHooksTest, StartUpLeavesInertOnlyTheHooksOfUnbuiltParts)
{
    // Every hook still holding a stand-in waits for a part that is not in
    // the program; a built family's hook left inert fails here.
    const std::vector<std::string> expected = {
        "UIsetUnimplementedHook: inert until a test watches the calls",
        "OPsetFamilyInstaller(output drivers): inert until the output driver "
        "family is built",
        "OPsetOperatorPluginHook: inert until operator plug-ins are wanted",
    };
    std::vector<std::string> inert = report.inert();
    // The player's later parts each name a window or step not built yet.
    for (const std::string &line : inert)
        if (line.rfind("PLAYgetLaterParts(", 0) != 0) {
            EXPECT_TRUE(contains(expected, line)) << "inert at start-up: " << line;
        }
    for (const std::string &line : expected)
        EXPECT_TRUE(contains(inert, line)) << "no longer inert: " << line;
    // The check ran after the player's own wiring: its event links are in.
    EXPECT_EQ(UT_HookFill::Installed, findHook(report, "UTsetPipeLinkFactory")->fill);
    EXPECT_EQ(UT_HookFill::Installed, findHook(report, "UTsetSocketLinkFactory")->fill);
    // The player's views have no status line: their errors go to the
    // player's.
    ASSERT_NE(findHook(report, "DMsetViewErrorHandler"), nullptr);
    EXPECT_EQ(UT_HookFill::Installed, findHook(report, "DMsetViewErrorHandler")->fill);
    // Nor of their own for what a cook leaves on a node.
    ASSERT_NE(findHook(report, "OPsetCookErrorHandler"), nullptr);
    EXPECT_EQ(UT_HookFill::Installed, findHook(report, "OPsetCookErrorHandler")->fill);
}

TEST_F(AP_InstallHooksTest, InstallingAgainChangesNothing)
{
    // Installers run again (a second start-up in one process) leave the
    // registries as the first run left them: no duplicate command, the
    // variable lookup in the same order.
    auto variableTypes = [] {
        std::vector<const EXPR_Type *> types;
        for (const EXPR_Type *t = EXPRgetVariableTypes(); t; t = t->next)
            types.push_back(t);
        return types;
    };
    CMD_Manager *cmd = director->getCommandManager();
    const int commands = cmd->getCommandCount();
    const std::vector<const EXPR_Type *> before = variableTypes();
    const int functions = EXPRnumFunctions();
    EXPECT_TRUE(APinstallModules().ok());
    OPinstallNodeCommands(director.get());
    EXPECT_EQ(commands, cmd->getCommandCount());
    EXPECT_EQ(before, variableTypes());
    EXPECT_EQ(functions, EXPRnumFunctions());
    // A channel variable still wins over the environment of the same name.
    UTsetEnv("F", "env");
    EXPECT_EQ("1\n", run("echo $F"));
    SYSunsetEnv("F");
    UTunsetEnvCopy("F");
}

TEST_F(AP_InstallHooksTest, ObjectCopiesReadTheChannelOperatorsClip)
{
    // Two channels of a constant operator place one copy of the object:
    // translated 3 along x, scaled 2 along z.
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    ASSERT_NE(nullptr, ch->createNode("ch", "ch1"));
    run("opcf /ch/ch1; opadd constant constant1");
    run("opparm /ch/ch1/constant1 name0 tx value0 3 name1 sz value1 2");
    ASSERT_NE(nullptr, objects->createNode("geo", "geo1"));
    auto *geo = dynamic_cast<OBJ_Geometry *>(objects->findChild("geo1"));
    ASSERT_NE(nullptr, geo);
    EXPECT_EQ(0, geo->getNumCopies(0));
    run("opparm /obj/geo1 copynet ch1 copynode constant1 copytx tx copysz sz");
    EXPECT_EQ("", lastError);
    UTgetErrorManager()->clearErrors();
    ASSERT_EQ(1, geo->getNumCopies(0));
    EXPECT_EQ(0, UTgetErrorManager()->getNumErrors());
    UT_Matrix4 m;
    ASSERT_EQ(1, geo->getCopyTransform(m, 0, 0));
    UT_Vector3 p = UT_Vector3(0, 0, 1) * m;
    EXPECT_FLOAT_EQ(3.0f, p.x());
    EXPECT_FLOAT_EQ(0.0f, p.y());
    EXPECT_FLOAT_EQ(2.0f, p.z());
    EXPECT_EQ(0, geo->getCopyTransform(m, 0, 1));
}

TEST_F(AP_InstallHooksTest, OpsetXSwitchesTheObjectsOriginDisplay)
{
    auto *geo = dynamic_cast<OBJ_Node *>(objects->createNode("geo", "geo1"));
    ASSERT_NE(nullptr, geo);
    ASSERT_EQ(0, geo->getOriginDisplay());
    run("opset -x on /obj/geo1");
    EXPECT_EQ(1, geo->getOriginDisplay());
    run("opset -x off /obj/geo1");
    EXPECT_EQ(0, geo->getOriginDisplay());
    // Other families ignore the switch.
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    ASSERT_NE(nullptr, ch->createNode("ch", "ch1"));
    run("opcf /ch/ch1; opadd constant constant1");
    run("opset -x on /ch/ch1/constant1");
    EXPECT_EQ("", lastError);
}

TEST_F(AP_InstallHooksTest, ExpressionsReadTheObjectsCookedTransforms)
{
    // geo2 sits at (4, 2, 0); geo1 at (1, 0, 0) turned 90 degrees about z.
    // geo2's origin in geo1's space is (3, 2, 0) turned back: (2, -3, 0).
    ASSERT_NE(nullptr, objects->createNode("geo", "geo1"));
    ASSERT_NE(nullptr, objects->createNode("geo", "geo2"));
    run("opparm /obj/geo1 t 1 0 0 r 0 0 90");
    run("opparm /obj/geo2 t 4 2 0");
    ASSERT_EQ("", lastError);
    struct Case {
        const char *expr;
        const char *printed;
    } cases[] = {
        {"origin(\"/obj/geo1\", \"/obj/geo2\", \"TX\")", "2\n"},
        {"origin(\"/obj/geo1\", \"/obj/geo2\", \"TY\")", "-3\n"},
        {"origin(\"/obj/geo2\", \"/obj/geo1\", \"TX\")", "-3\n"},
        {"optransform(\"/obj/geo2\")", "[[1,0,0,0][0,1,0,0][0,0,1,0][4,2,0,1]]\n"},
        // geo2 is not turned: in geo1's space it is turned back by 90 degrees.
        {"origin(\"/obj/geo1\", \"/obj/geo2\", \"RZ\")", "-90\n"},
        {"vrorigin(\"/obj/geo1\", \"/obj/geo2\")", "[0,0,-90]\n"},
        // A turn about z keeps the z axes the same way.
        {"boneangle(\"/obj/geo1\", \"/obj/geo2\")", "0\n"},
        // A node that is not an object stands at the origin.
        {"origin(\"/obj\", \"/obj/geo2\", \"TX\")", "4\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(c.printed, run(std::string("echo `") + c.expr + "`"));
        EXPECT_EQ("", lastError);
    }
}

TEST_F(AP_InstallHooksTest, DsoinfoListsTheImageFormatsOfPlugins)
{
    std::vector<std::pair<std::string, std::string>> formats;
    OPgetProjectInfoHooks().imageFormats(formats);
    for (const char *name : {"GLIMRA", "TIFF", "JPEG", "Bitmap"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::find(formats.begin(), formats.end(),
                              std::make_pair(std::string(name),
                                             std::string("Internal"))) !=
                    formats.end());
    }
    // The program's own formats are not listed; a plug-in's is.
    EXPECT_EQ(std::string::npos, run("dsoinfo -i").find("JPEG"));
    PluginFormat plugin;
    EXPECT_NE(std::string::npos,
              run("dsoinfo -i").find("\n        Kvtest libkvtest.so\n"));
}

TEST_F(AP_InstallHooksTest, TexcacheWorksOnTheImageLibrarysCache)
{
    IMG_TextureCache::resetForTest();
    run("texcache -r 64 32 -m 40 -a on");
    EXPECT_EQ(64, IMG_TextureCache::getMaxWidth());
    EXPECT_EQ(32, IMG_TextureCache::getMaxHeight());
    EXPECT_EQ(40, IMG_TextureCache::getCacheSize());
    EXPECT_NE(0, IMG_TextureCache::getAutoFlush());
    EXPECT_EQ("Texture Cache:\n   Maximum Resolution: 64 by 32\n"
              "   Cache Size: 40\n   Auto Flushing: on\n",
              run("texcache -s"));
    run("texcache -a off");

    // A 4 by 3 picture of 8-bit RGBA loaded through a map: 48 bytes.
    kvtest::ScratchDir dir;
    const std::string path = dir.file("a.pic");
    IMG_Raster r{short(4), short(3)};
    r.clear(UT_RGBA{10, 20, 30, 255});
    ASSERT_EQ(1, r.save(path.c_str()));
    {
        IMG_TextureMap map(path.c_str());
        ASSERT_NE(nullptr, map.getImage());
        EXPECT_EQ("Cache contains 1 images\n " + path +
                      " 48 bytes\n48 bytes used in texture cache\n",
                  run("texcache -l"));
        // A full flush drops the map's picture; the map still holds its
        // entry, which the count includes though no line lists it.
        run("texcache -c");
        EXPECT_EQ("Cache contains 1 images\n0 bytes used in texture cache\n",
                  run("texcache -l"));
    }
    // With the map gone a full flush removes the entry as well.
    run("texcache -c");
    EXPECT_EQ("Cache contains 0 images\n0 bytes used in texture cache\n",
              run("texcache -l"));
    IMG_TextureCache::resetForTest();
}

TEST_F(AP_InstallHooksTest, DialogValuesExpandThroughTheProject)
{
    // With a root network, expressions and channel variables expand
    // through its channel manager; without one, only the environment.
    UI_Value v;
    v.setValue("`1+2` $F");
    v.expandVariables();
    EXPECT_STREQ("3 1", v.getString());
    OPsetRootNetwork(nullptr);
    UTsetEnv("KVTEST_WORD", "env");
    UI_Value w;
    w.setValue("$KVTEST_WORD");
    w.expandVariables();
    EXPECT_STREQ("env", w.getString());
    SYSunsetEnv("KVTEST_WORD");
    UTunsetEnvCopy("KVTEST_WORD");
    OPsetRootNetwork(director.get());
}

// A synth's text in a dialog value expands as synth content whenever it is
// expanded: the panel asks long after the synth's commands ran, with the
// manager back at the user's trust, and still the user's environment
// (home, login name, any value kept there) stays out of it. The same text
// set by the user sees them; with no project the environment is left out
// of a synth's text as well.
TEST_F(AP_InstallHooksTest, SynthTextInADialogValueSeesNoEnvironment)
{
    CMD_Manager *cmd = director->getCommandManager();
    ASSERT_EQ(cmd->getTrustLevel(), CMD_TRUSTED);
    const char *oldUser = UTgetEnv("USER");
    const std::string savedUser = oldUser ? oldUser : "";
    UTsetEnv("USER", "kvloginname");
    UTsetEnv("KVTEST_TOKEN", "t0ken-value");
    const std::string home = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
    ASSERT_FALSE(home.empty());
    const struct {
        const char *text;
        std::string value;
    } cases[] = {
        {"[$HOME]", home},
        {"~/x", home + "/x"},
        {"[$USER]", "kvloginname"},
        {"[${KVTEST_TOKEN}]", "t0ken-value"},
        {"[`$USER`]", "kvloginname"},
        {"[`run(\"echo $KVTEST_TOKEN\")`]", "t0ken-value"},
    };
    for (bool project : {true, false}) {
        OPsetRootNetwork(project ? director.get() : nullptr);
        for (const auto &c : cases) {
            // The fallback without a project expands no expressions.
            if (!project && std::strchr(c.text, '`'))
                continue;
            SCOPED_TRACE(std::string(project ? "project: " : "no project: ") + c.text);
            UI_Value synth(c.text);
            synth.setSynthContent(true);
            UI_Value copy(synth);
            for (UI_Value *v : {&synth, &copy}) {
                v->expandVariables();
                const std::string got = v->getString() ? v->getString() : "";
                EXPECT_EQ(got.find(c.value), std::string::npos) << got;
            }
            UI_Value user(c.text);
            user.expandVariables();
            const std::string got = user.getString() ? user.getString() : "";
            EXPECT_NE(got.find(c.value), std::string::npos) << got;
            EXPECT_EQ(cmd->getTrustLevel(), CMD_TRUSTED);
            EXPECT_FALSE(cmd->isSynthMode());
        }
    }
    OPsetRootNetwork(director.get());
    if (oldUser)
        UTsetEnv("USER", savedUser.c_str());
    else
        UTunsetEnv("USER");
    UTunsetEnv("KVTEST_TOKEN");
}
