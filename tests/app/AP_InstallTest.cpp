// Start-up wiring: after APinstallModules no hook is empty, every inert
// stand-in says what fills it, the families are plugged into each other,
// and the check names each hook left empty.
#include "app/AP_Install.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "expr/EXPR.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Commands.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Table.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Object.h"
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
          "OBJsetMaterialMenu"}) {
        SCOPED_TRACE(name);
        const UT_HookState *h = findHook(report, name);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(UT_HookFill::Installed, h->fill);
    }
    EXPECT_EQ(OBJaddOperators, OPgetFamilyInstaller(OP_MANAGER_OBJECTS));
    EXPECT_EQ(SOPinstallOperators, OBJgetSopInstaller());
    // The node expression functions are there before any node is made.
    EXPECT_NE(nullptr, EXPRfindFunction("opname"));
    EXPECT_NE(nullptr, EXPRfindFunction("ch"));
    // Message texts come from the archive layer.
    void *token = nullptr;
    std::istream *is = UTopenResource("error/Common", token);
    EXPECT_NE(nullptr, is);
    UTcloseResource(is, token);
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
    EXPECT_TRUE(contains(r.inert(),
                         "OBJsetClipAccess: inert until the clip family is built"));
}

TEST_F(AP_InstallTest, InstallingAgainReplacesFakes)
{
    OPsetRampAccessor([](OP_Node *) -> UT_Ramp * { return nullptr; });
    AP_InstallReport r = APcheckHooks();
    EXPECT_EQ(UT_HookFill::Installed, findHook(r, "OPsetRampAccessor")->fill);
    r = APinstallModules();
    EXPECT_EQ(UT_HookFill::Inert, findHook(r, "OPsetRampAccessor")->fill);
}

namespace {
int theCompInstalls = 0;
void installTestComp(OP_OperatorTable *table)
{
    ++theCompInstalls;
    table->addOperator(new OP_OperatorType(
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
