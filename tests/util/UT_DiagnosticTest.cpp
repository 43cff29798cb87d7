// Library notes reach the process's streams, whole.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"

namespace {

class UT_DiagnosticTest : public ::testing::Test {
protected:
    std::ostringstream myErrors;
    kvtest::StreamRedirect myToErrors{std::cerr, myErrors};
};

TEST_F(UT_DiagnosticTest, NotesArriveWhole)
{
    UTprintError("Unsupported data bit size %d\n", 9);
    testing::internal::CaptureStdout();
    UTprintMessage("%s %g\n", "label", 1.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "label 1.5\n");
    EXPECT_EQ(myErrors.str(), "Unsupported data bit size 9\n");

    // A text longer than the first formatting buffer arrives whole.
    std::string longName(3000, 'n');
    myErrors.str("");
    UTprintError("Unable to find file %s \n\r", longName.c_str());
    EXPECT_EQ(myErrors.str(), "Unable to find file " + longName + " \n\r");

    // The error manager prints the records it reports there as well.
    UT_ErrorManager manager;
    myErrors.str("");
    manager.addError("Common", UT_ERR_CANT_READ_FILE, "x.kvn");
    const std::string printed = myErrors.str();
    ASSERT_GT(printed.size(), 3u);
    EXPECT_EQ(printed.substr(printed.size() - 3), " \n\r");
}

TEST(UT_DiagnosticStreamsTest, AreTheProcessStreams)
{
    EXPECT_EQ(&UTerrorStream(), static_cast<std::ostream *>(&std::cerr));
    EXPECT_EQ(&UTmessageStream(), static_cast<std::ostream *>(&std::cout));
}

} // namespace
