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
