#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"
#include "util/UT_Process.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The outside editor is the program's editor ($EDITOR, decided once for
// the process): a script of the test, in a folder that lasts as long as the
// program, that each edit writes anew.
const std::string &editorScript()
{
    static kvtest::ScratchDir theDir;
    static const std::string thePath = theDir.file("editor.sh");
    return thePath;
}

class UI_OutsideEditTest : public UI_GadgetFixture
{
protected:
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        UTsetEnv("EDITOR", editorScript().c_str());
    }
    // Runs the edit with a script body ($1 is the file) and answers the
    // field's text afterwards.
    std::string editWith(const std::string &script, const char *start,
                         int fieldType = UI_INPUT_TEXT)
    {
        const std::string &path = editorScript();
        EXPECT_TRUE(kvtest::writeFile(path, "#!/bin/sh\n" + script));
        EXPECT_EQ(kvtest::runCommand("chmod +x '" + path + "'"), 0);
        UI_Value v(start);
        std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 2, 0.3f));
        f->setFieldType(fieldType);
        f->setValue(&v);
        f->setText(start);
        UI_Event key = pointer(UI_KEYBOARD, 0, 0);
        f->editExternally(key);
        for (int i = 0; i < 500 && f->isEditingExternally(); i++)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            f->pollExternalEditor();
            queue->processEvents(0);
        }
        for (int i = 0; i < 10; i++)
            queue->processEvents(0);
        EXPECT_FALSE(f->isEditingExternally());
        return f->getText();
    }
};

} // namespace

TEST_F(UI_OutsideEditTest, EditedFileReplacesTheText)
{
    // Two lines become one text with a blank between them; a path in the
    // file name would survive any quoting since no shell runs.
    EXPECT_EQ(editWith("printf 'ab\\ncd\\n' > \"$1\"\n", "old"), "ab cd");
}

TEST_F(UI_OutsideEditTest, AnEditorThatChangesNothingLeavesTheText)
{
    // Characters beyond ASCII are printable text like any other that the
    // field takes when typed: an edit that changes nothing keeps them.
    for (const char *text : {"keep me", "caf\xc3\xa9 na\xc3\xafve"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(editWith("exit 0\n", text), text);
    }
}

// The file's text is typed over the selected text: characters the field
// refuses leave it, an empty file deletes it; the file is a new "hstr"
// file of the scratch folder ending in ".str".
TEST_F(UI_OutsideEditTest, TheFilesTextIsTypedOverTheText)
{
    const struct
    {
        const char *name;
        const char *script;
        int type;
        const char *start, *want;
    } cases[] = {
        {"file name",
         "case \"$(basename \"$1\")\" in hstr*.str) printf named > \"$1\";;"
         " *) printf misnamed > \"$1\";; esac\n",
         UI_INPUT_TEXT, "old", "named"},
        {"refused characters", "printf 'x' > \"$1\"\n", UI_INPUT_FLOAT, "3.5",
         "3.5"},
        {"some refused", "printf 'x2y' > \"$1\"\n", UI_INPUT_FLOAT, "3.5", "2"},
        {"empty file", ": > \"$1\"\n", UI_INPUT_TEXT, "old", ""},
        // Runs of tabs and line ends between printable characters are one
        // blank each; those at the start and the end go.
        {"runs of controls", "printf '\\t\\tab\\t\\r\\n\\ncd\\te\\r\\n\\t' > \"$1\"\n",
         UI_INPUT_TEXT, "old", "ab cd e"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editWith(c.script, c.start, c.type), c.want);
    }
}

// The field runs the program's editor, the one $EDITOR names ($VISUAL is
// not it), with the file as one more word however it is written.
TEST_F(UI_OutsideEditTest, TheFieldRunsTheProgramsEditor)
{
    UTsetEnv("VISUAL", "another-editor -n");
    EXPECT_STREQ(UTgetEditor(), editorScript().c_str());
    EXPECT_EQ(UI_InputField::editorCommand("/t/a b"),
              (std::vector<std::string>{editorScript(), "/t/a b"}));
    UTunsetEnv("VISUAL");
}

// A file the field cannot read back once the editor has ended (here the
// editor removed it) is said as an error naming the file, and the text
// stays; an editor that cannot start leaves the text as it was.
TEST_F(UI_OutsideEditTest, AnUnreadableFileOrAMissingEditorKeepTheText)
{
    UI_Value *message = manager->findValue("UI_ErrorMessage", 1);
    ASSERT_NE(message, nullptr);
    message->setValue("");
    EXPECT_EQ(editWith("rm -f \"$1\"\n", "kept"), "kept");
    const std::string said = message->getString();
    const std::string head = "ERROR: UI_InputField: couldn't read temp file \"";
    EXPECT_EQ(said.compare(0, head.size(), head), 0) << said;
    EXPECT_NE(said.find("/hstr"), std::string::npos) << said;
    EXPECT_GE(said.size(), head.size() + 7);
    EXPECT_EQ(said.substr(said.size() < 6 ? 0 : said.size() - 6), ".str\"\n") << said;

    // The program's editor is decided once for the process: the script
    // that stands for it loses its execute bits.
    ASSERT_TRUE(kvtest::writeFile(editorScript(), "#!/bin/sh\nprintf changed > \"$1\"\n"));
    ASSERT_EQ(kvtest::runCommand("chmod a-x '" + editorScript() + "'"), 0);
    message->setValue("");
    UI_Value v("still");
    std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 2, 0.3f));
    f->setValue(&v);
    f->setText("still");
    UI_Event key = pointer(UI_KEYBOARD, 0, 0);
    f->editExternally(key);
    for (int i = 0; i < 100 && f->isEditingExternally(); i++)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f->pollExternalEditor();
        queue->processEvents(0);
    }
    for (int i = 0; i < 10; i++)
        queue->processEvents(0);
    EXPECT_FALSE(f->isEditingExternally());
    EXPECT_STREQ(f->getText(), "still");
    EXPECT_STREQ(v.getString(), "still");
}
