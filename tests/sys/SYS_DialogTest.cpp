// Messages for the user: the installed box shows them; without one, or
// when the box cannot show a message, "title: text" goes to the error
// stream so that it is not lost.
#include "sys/SYS_Dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Shown
{
    void *owner;
    std::string title, text;
};
std::vector<Shown> theShown;
int theAnswer = 1;

int recordingBox(void *owner, const char *title, const char *text)
{
    theShown.push_back({owner, title, text});
    return theAnswer;
}

TEST(SYS_DialogTest, MessagesGoToTheBoxOrElseToTheErrorStream)
{
    int owner = 0;
    struct Case
    {
        const char *what;
        bool hook;
        int answer;
        const char *title, *text;
        size_t shown;       // calls the box received
        std::string stderrText;
    } cases[] = {
        {"no box installed", false, 1, "Invalid Filename", "a.kvs", 0,
         "Invalid Filename: a.kvs\n"},
        {"the box shows it", true, 1, "Invalid Filename", "a.kvs", 1, ""},
        {"the box cannot show it", true, 0, "Kelvo Error", "two\nlines", 1,
         "Kelvo Error: two\nlines\n"},
        {"missing title and text", true, 1, nullptr, nullptr, 1, ""},
        {"missing title, no box", false, 1, nullptr, "only text", 0, ": only text\n"},
    };
    const SYS_MessageHook old = SYSgetMessageHook();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        theShown.clear();
        theAnswer = c.answer;
        SYSsetMessageHook(c.hook ? recordingBox : nullptr);
        EXPECT_EQ(SYSgetMessageHook(), c.hook ? recordingBox : nullptr);
        testing::internal::CaptureStderr();
        SYSshowMessage(&owner, c.title, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        ASSERT_EQ(theShown.size(), c.shown);
        if (c.shown)
        {
            EXPECT_EQ(theShown[0].owner, &owner);
            EXPECT_EQ(theShown[0].title, c.title ? c.title : "");
            EXPECT_EQ(theShown[0].text, c.text ? c.text : "");
        }
    }
    SYSsetMessageHook(old);
}

} // namespace
