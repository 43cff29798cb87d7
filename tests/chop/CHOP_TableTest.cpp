// The channel operator table's installer in a fresh program: it fills the
// table once per process and leaves the QEL-defined types to the synth
// load, which installs them from the definitions the lookup finds.
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chop/CHOP_QELFunction.h"
#include "chop/CHOP_Table.h"
#include "op/OP_OperatorType.h"
#include "tests/support/KvTestSupport.h"

namespace {

void installInAFreshProgram()
{
    kvtest::ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("qel").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(dir.file("qel/QELchop"), "mygen mygen.ds -maxinputs 0\n"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("mygen.ds"), "{ name mygen script scale }\n"));
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);

    OP_OperatorTable *table = OPgetOperatorTable("Chop", "chop");
    ASSERT_NE(table, nullptr);
    CHOPinstallOperators(table, nullptr, 0);
    EXPECT_EQ(table->getTypeCount(), CHOPgetTypeCount());
    ASSERT_NE(table->getOperatorType("merge"), nullptr);
    EXPECT_EQ(table->getOperatorType("mygen"), nullptr)
        << "the table's installer installed the QEL-defined types";

    // The installer of the defined types, as a synth load runs it, finds
    // the same definitions.
    EXPECT_EQ(CHOPinstallQELOperators(*table), 1);
    EXPECT_NE(table->getOperatorType("mygen"), nullptr);

    // A second call does nothing: a type taken out stays out.
    OP_OperatorType *area = table->getOperatorType("area");
    ASSERT_NE(area, nullptr);
    table->removeOperator(area);
    CHOPinstallOperators(table, nullptr, 0);
    EXPECT_EQ(table->getOperatorType("area"), nullptr);
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(CHOP_TableTest, InstallsOnceAndLeavesTheDefinedTypesToTheSynthLoad)
{
    kvtest::inFreshProgram(installInAFreshProgram);
}

} // namespace
