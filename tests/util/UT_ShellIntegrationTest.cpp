#include "util/UT_ShellIntegration.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvMessageLog.h"
#include "tests/support/KvTestSupport.h"

namespace {

class UT_ShellIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        UTsetEnv("HOME", scratch.path().c_str());
        UTsetEnv("XDG_DATA_HOME", scratch.file("data").c_str());
        UTsetEnv("XDG_CONFIG_HOME", scratch.file("config").c_str());
        UTunsetEnv("XDG_DESKTOP_DIR");
    }
    static void freeAll(UT_PtrArray &a)
    {
        for (unsigned i = 0; i < a.count(); i++)
            free(a[i]);
        a.clear();
    }
    std::string read(const std::string &path)
    {
        std::string s;
        kvtest::readFile(path, s);
        return s;
    }
    void validate(const std::string &path)
    {
        if (!kvtest::haveProgram("desktop-file-validate"))
            return;
        std::string out;
        int rc = kvtest::runCommand("desktop-file-validate '" + path + "' 2>&1",
                                    &out);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
    }

    kvtest::SavedEnv env{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                         "XDG_DESKTOP_DIR"};
    kvtest::ScratchDir scratch;
};

} // namespace

TEST_F(UT_ShellIntegrationTest, Launchers)
{
    std::string prog = scratch.file("opt/kelvo/bin/kelvo player");
    UTaddStartMenuShortcut(prog.c_str(), "KelvoPlayer015");
    UTaddDesktopShortcut(prog.c_str(), "KelvoPlayer015");
    std::string menu = scratch.file("data/applications/Vostrelian/"
                                    "KelvoPlayer015.desktop");
    std::string desk = scratch.file("Desktop/KelvoPlayer015.desktop");
    std::string text = read(menu);
    EXPECT_NE(text.find("Name=KelvoPlayer015\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"" + prog + "\" %f\n"), std::string::npos);
    EXPECT_EQ(read(desk), text);
    validate(menu);
    validate(desk);

    // Characters that the launcher format reserves are escaped.
    std::string odd = scratch.file("odd/a$b\"c`d\\e%f");
    std::string link = scratch.file("odd.lnk");
    EXPECT_EQ(UTcreateShortcut(odd.c_str(), link.c_str(), "Odd"), 1);
    std::string oddText = read(scratch.file("odd.desktop"));
    EXPECT_NE(oddText.find("a\\\\$b\\\\\"c\\\\`d\\\\\\\\e%%f"), std::string::npos)
        << oddText;
    validate(scratch.file("odd.desktop"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(UTcreateShortcut("", link.c_str(), "x"), 0);
    EXPECT_EQ(UTcreateShortcut("/bin/true", link.c_str(), "a\nb"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SetPath failed!"), std::string::npos);
    EXPECT_NE(err.find("SetDescription failed!"), std::string::npos);

    UT_PtrArray failures;
    EXPECT_EQ(UTremoveStartMenuShortcut(failures, "KelvoPlayer015", 1), 1);
    EXPECT_EQ(UTremoveDesktopShortcut(failures, "KelvoPlayer015"), 1);
    EXPECT_EQ(UTremoveDesktopShortcut(failures, "never-made"), 1);
    EXPECT_EQ(failures.count(), 0u);
    EXPECT_FALSE(SYSexists(menu.c_str()));
    EXPECT_FALSE(SYSisDirectory(
        scratch.file("data/applications/Vostrelian").c_str()));
}

// The menu folder is made with the installation's folder maker: a file in
// the way is recorded as that maker's error, and the launcher, which then
// has no folder, reports its failed save.
TEST_F(UT_ShellIntegrationTest, MenuFolderBlockedByAFile)
{
    UTgetErrorManager()->clearErrors();
    std::string blocker = scratch.file("data/applications/Vostrelian");
    ASSERT_EQ(SYSmkdir(scratch.file("data").c_str()), 0);
    ASSERT_EQ(SYSmkdir(scratch.file("data/applications").c_str()), 0);
    ASSERT_TRUE(kvtest::writeFile(blocker, "x"));
    testing::internal::CaptureStderr();
    UTaddStartMenuShortcut("/bin/true", "KelvoPlayer015");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Save failed!"), std::string::npos) << err;
    EXPECT_NE(err.find("Unable to create Start Menu shortcut (" + blocker +
                       "/KelvoPlayer015.desktop)\n"),
              std::string::npos)
        << err;
    EXPECT_GE(UTfindError("Common", 18), 0);
    EXPECT_EQ(read(blocker), "x");
    UTgetErrorManager()->clearErrors();
}

// The desktop is the folder the user's "user-dirs.dirs" names (a
// localised desktop is not ~/Desktop): "$HOME/..." or an absolute path in
// double quotes, a backslash quoting the next character, the last line
// winning; anything else leaves ~/Desktop. $XDG_DESKTOP_DIR comes first.
TEST_F(UT_ShellIntegrationTest, DesktopFolderIsTheOneTheUserDirsName)
{
    const std::string home = scratch.path();
    const struct {
        const char *name;
        const char *dirs;  // the file's text, or null for no file
        const char *env;   // $XDG_DESKTOP_DIR, or null
        std::string want;
    } cases[] = {
        {"no file", nullptr, nullptr, home + "/Desktop"},
        {"under home", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", nullptr,
         home + "/Schreibtisch"},
        {"absolute, comments and other folders",
         "# written by the desktop\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
         "  XDG_DESKTOP_DIR=\"/srv/desk/\"\n",
         nullptr, "/srv/desk"},
        {"the home itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", nullptr, home},
        {"quoted characters", "XDG_DESKTOP_DIR=\"$HOME/My \\\"D\\\" \\\\x\"\n", nullptr,
         home + "/My \"D\" \\x"},
        {"the last line wins",
         "XDG_DESKTOP_DIR=\"$HOME/One\"\nXDG_DESKTOP_DIR=\"$HOME/Two\"\n", nullptr,
         home + "/Two"},
        {"a relative value is no folder", "XDG_DESKTOP_DIR=\"Desk\"\n", nullptr,
         home + "/Desktop"},
        {"another variable than $HOME", "XDG_DESKTOP_DIR=\"$HOMEDIR/x\"\n", nullptr,
         home + "/Desktop"},
        {"no closing quote", "XDG_DESKTOP_DIR=\"$HOME/Open\n", nullptr,
         home + "/Desktop"},
        {"commented out", "#XDG_DESKTOP_DIR=\"$HOME/Old\"\n", nullptr,
         home + "/Desktop"},
        {"the environment first", "XDG_DESKTOP_DIR=\"$HOME/File\"\n", "/env/desk",
         "/env/desk"},
    };
    const std::string dirs = scratch.file("config/user-dirs.dirs");
    SYSmkdir(scratch.file("config").c_str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SYSremoveFile(dirs.c_str());
        if (c.dirs) {
            ASSERT_TRUE(kvtest::writeFile(dirs, c.dirs));
        }
        if (c.env)
            UTsetEnv("XDG_DESKTOP_DIR", c.env);
        else
            UTunsetEnv("XDG_DESKTOP_DIR");
        EXPECT_EQ(std::string(UTgetDesktopFolder()), c.want);
    }
    UTunsetEnv("XDG_DESKTOP_DIR");

    // The desktop launcher goes there, and is removed from there.
    ASSERT_TRUE(kvtest::writeFile(dirs, "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    UTaddDesktopShortcut("/bin/true", "KelvoPlayer015");
    const std::string link = home + "/Schreibtisch/KelvoPlayer015.desktop";
    EXPECT_TRUE(SYSexists(link.c_str()));
    EXPECT_FALSE(SYSisDirectory((home + "/Desktop").c_str()));
    UT_PtrArray failures;
    EXPECT_EQ(UTremoveDesktopShortcut(failures, "KelvoPlayer015"), 1);
    EXPECT_FALSE(SYSexists(link.c_str()));
    EXPECT_EQ(failures.count(), 0u);
}

TEST_F(UT_ShellIntegrationTest, FileTypeAndDatabases)
{
    std::string prog = scratch.file("bin/kelvoplayer");
    SYSmkdir(scratch.file("bin").c_str());
    ASSERT_TRUE(kvtest::writeFile(prog + ".png", "\x89PNG icon bytes"));
    UTregisterFileType(prog.c_str(), ".kvs", "x-kelvo-synth", "KelvoSynth", 0);
    std::string icon = scratch.file("data/icons/hicolor/48x48/apps/KelvoSynth.png");
    EXPECT_EQ(read(icon), "\x89PNG icon bytes");
    EXPECT_NE(read(scratch.file("data/applications/KelvoSynth.desktop"))
                  .find("Icon=KelvoSynth\n"),
              std::string::npos);
    std::string pkg = read(scratch.file("data/mime/packages/KelvoSynth.xml"));
    EXPECT_NE(pkg.find("type=\"application/x-kelvo-synth\""), std::string::npos);
    EXPECT_NE(pkg.find("<glob pattern=\"*.kvs\"/>"), std::string::npos);
    std::string handler = scratch.file("data/applications/KelvoSynth.desktop");
    EXPECT_NE(read(handler).find("MimeType=application/x-kelvo-synth;"),
              std::string::npos);
    validate(handler);
    std::string list = read(scratch.file("config/mimeapps.list"));
    EXPECT_NE(list.find("[Default Applications]\n"
                        "application/x-kelvo-synth=KelvoSynth.desktop;\n"),
              std::string::npos);

    UTrefreshShellIcons();
    if (kvtest::haveProgram("update-mime-database")) {
        std::string globs = read(scratch.file("data/mime/globs2"));
        EXPECT_NE(globs.find("application/x-kelvo-synth:*.kvs"),
                  std::string::npos);
    }

    EXPECT_EQ(UTremoveFileType(".kvs", "x-kelvo-synth", "KelvoSynth"), 1);
    EXPECT_FALSE(SYSexists(handler.c_str()));
    EXPECT_FALSE(SYSexists(icon.c_str()));
    EXPECT_EQ(read(scratch.file("config/mimeapps.list"))
                  .find("x-kelvo-synth"),
              std::string::npos);
    EXPECT_EQ(UTremoveFileType(".kvs", "x-kelvo-synth", "KelvoSynth"), 1);
}

TEST_F(UT_ShellIntegrationTest, ManifestRecords)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(UTremoveAppPath("kelvoplayer"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(UTgetAppPath("kelvoplayer"), nullptr);

    UTregisterAppPath("/opt/kelvo/bin/kelvoplayer");
    UTregisterUninstall("/opt/kelvo/bin/uninstaller", "KelvoPlayer015");
    char *p = UTgetAppPath("kelvoplayer");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "/opt/kelvo/bin/kelvoplayer");
    free(p);
    char name[64], cmd[256];
    ASSERT_EQ(UTgetUninstall("KelvoPlayer015", name, 64, cmd, 256), 1);
    EXPECT_STREQ(name, "KelvoPlayer015");
    EXPECT_STREQ(cmd, "\"/opt/kelvo/bin/uninstaller\"");

    // A second registration replaces the first.
    UTregisterAppPath("/usr/local/bin/kelvoplayer");
    p = UTgetAppPath("kelvoplayer");
    EXPECT_STREQ(p, "/usr/local/bin/kelvoplayer");
    free(p);
    EXPECT_EQ(UTremoveAppPath("kelvoplayer"), 1);
    EXPECT_EQ(UTgetAppPath("kelvoplayer"), nullptr);
    EXPECT_EQ(UTremoveUninstall("KelvoPlayer015"), 1);
    EXPECT_EQ(UTgetUninstall("KelvoPlayer015", name, 64, cmd, 256), 0);
    // Records cannot be split by a value that holds a line break.
    UTregisterAppPath("/x/evil\nAppPath\tkelvoplayer\t/tmp/x");
    EXPECT_EQ(UTgetAppPath("kelvoplayer"), nullptr);
}

// The records of the current user's manifest prove what was written: a
// file's size and digest (by the system's tool), a folder made or there
// before.
TEST_F(UT_ShellIntegrationTest, RecordsCarryWhatTheUninstallerChecks)
{
    std::string prog = scratch.file("opt/kelvo/kelvoplayer");
    SYSmkdir(scratch.file("opt").c_str());
    SYSmkdir(scratch.file("opt/kelvo").c_str());
    ASSERT_TRUE(kvtest::writeFile(prog, "the program"));
    UTrecordInstallFile(prog.c_str(), "program");
    UTrecordInstallFile(scratch.file("opt/kelvo/missing").c_str(), "program");
    UTaddStartMenuShortcut(prog.c_str(), "KelvoPlayer015");
    const std::string menu = scratch.file("data/applications/Vostrelian");
    const std::string launcher = menu + "/KelvoPlayer015.desktop";
    std::string sums;
    if (kvtest::runCommand("cd / && sha256sum '" + prog + "' '" + launcher + "'", &sums) != 0)
        GTEST_SKIP() << "no sha256sum";
    auto digest = [&](const std::string &path) {
        size_t at = sums.find("  " + path + "\n");
        return at == std::string::npos || at < 64 ? std::string() : sums.substr(at - 64, 64);
    };
    const std::string text = read(UTgetManifestPath());
    EXPECT_NE(text.find("File\t" + prog + "\tprogram\t11\t" + digest(prog) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("File\t" + launcher + "\tlauncher\t" +
                        std::to_string(read(launcher).size()) + "\t" + digest(launcher) +
                        "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("missing"), std::string::npos) << "an unreadable file was recorded";
    EXPECT_NE(text.find("Folder\t" + menu + "\tmenu\tmade\n"), std::string::npos) << text;
    // Made by an earlier call, still made; found there, there before.
    UTaddStartMenuShortcut(prog.c_str(), "KelvoPlayer015 Uninstall");
    EXPECT_NE(read(UTgetManifestPath()).find("Folder\t" + menu + "\tmenu\tmade\n"),
              std::string::npos);
    UTforgetInstallRecord("Folder", menu.c_str());
    UTaddStartMenuShortcut(prog.c_str(), "KelvoPlayer015");
    EXPECT_NE(read(UTgetManifestPath()).find("Folder\t" + menu + "\tmenu\tbefore\n"),
              std::string::npos);
}

// The default application goes only while it still names the handler.
TEST_F(UT_ShellIntegrationTest, TheDefaultApplicationTheUserChoseStays)
{
    const std::string list = scratch.file("config/mimeapps.list");
    SYSmkdir(scratch.file("config").c_str());
    const std::string other = "[Default Applications]\n"
                              "application/x-vostr.kelvoplayer=other-player.desktop;\n";
    ASSERT_TRUE(kvtest::writeFile(list, other));
    UTremoveDefaultApplication("x-vostr.kelvoplayer", "KelvoSynth");
    EXPECT_EQ(read(list), other);
    ASSERT_TRUE(kvtest::writeFile(list, "[Default Applications]\n"
                                        "application/x-vostr.kelvoplayer=KelvoSynth.desktop;\n"
                                        "text/plain=vim.desktop;\n"));
    UTremoveDefaultApplication("x-vostr.kelvoplayer", "KelvoSynth");
    EXPECT_EQ(read(list), "[Default Applications]\ntext/plain=vim.desktop;\n");
}

TEST_F(UT_ShellIntegrationTest, RegistryStrings)
{
    char buf[64] = "untouched";
    EXPECT_EQ(UTgetMachineRegistryString("Vostrelian", "kelvoplayer", "Beat",
                                         buf, sizeof buf, nullptr),
              0);
    EXPECT_STREQ(buf, "untouched");
    UTsetMachineRegistryString("Vostrelian", "kelvoplayer", "Beat", "120");
    time_t modified = 0;
    EXPECT_EQ(UTgetMachineRegistryString("Vostrelian", "kelvoplayer", "Beat",
                                         buf, sizeof buf, &modified),
              4);
    EXPECT_STREQ(buf, "120");
    EXPECT_GT(modified, time_t(1600000000));
    UTsetUserRegistryString("Control Panel\\Desktop", "Size", "32");
    EXPECT_EQ(UTgetUserRegistryString("Control Panel\\Desktop", "Size", buf, 3),
              3);
    EXPECT_STREQ(buf, "32");
    UTremoveMachineKey("SOFTWARE\\Vostrelian\\kelvoplayer", "test");
    EXPECT_EQ(UTgetMachineRegistryString("Vostrelian", "kelvoplayer", "Beat",
                                         buf, sizeof buf, nullptr),
              0);
}

// A write answers whether it wrote; a failed one shows "Unable to Open
// Generic Key" with the key, unless the caller asks for no report (one
// that writes many values tells a failure once).
TEST_F(UT_ShellIntegrationTest, RegistryStringWriteAnswersAndReports)
{
    kvtest::MessageLog log;
    const std::vector<std::string> &shown = log.texts;
    EXPECT_EQ(UTsetMachineRegistryString("Vostrelian", "kelvoplayer", "Beat",
                                         "120"),
              1);
    // The store's base is a plain file: nothing can be written under it.
    ASSERT_TRUE(kvtest::writeFile(scratch.file("blocker"), "x"));
    UTsetEnv("XDG_CONFIG_HOME", scratch.file("blocker").c_str());
    const struct {
        int report;
        size_t shownAfter;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(UTsetMachineRegistryString("Vostrelian", "kelvoplayer",
                                             "Beat", "121", c.report),
                  0);
        ASSERT_EQ(shown.size(), c.shownAfter);
    }
    EXPECT_EQ(shown[0].rfind("Unable to Open Generic Key "
                             "(SOFTWARE\\Vostrelian\\kelvoplayer) (",
                             0),
              0u)
        << shown[0];
}

// The read answers the bytes it read with the terminator (an empty value is
// one byte, its terminator), and 0 only when the key or the value is
// missing, leaving buf as it was: callers tell an empty value (present, a
// text with no number in it, a player path that names nothing) from a
// missing one (their defaults) by that answer. A value longer than the
// buffer is read as far as it fits, size - 1 bytes and the terminator, so
// the answer is size and a caller sees that the value may have been cut.
TEST_F(UT_ShellIntegrationTest, RegistryStringReadAnswersBytesWithTerminator)
{
    enum Store { NO_KEY, OTHER_VALUE_ONLY, VALUE };
    const struct {
        const char *name;
        Store store;
        const char *value;
        int size;
        int expected;
        const char *buf;
    } cases[] = {
        {"missing key", NO_KEY, nullptr, 64, 0, "untouched"},
        {"missing value", OTHER_VALUE_ONLY, nullptr, 64, 0, "untouched"},
        {"empty value", VALUE, "", 64, 1, ""},
        {"short value", VALUE, "120", 64, 4, "120"},
        {"value just fits", VALUE, "120", 4, 4, "120"},
        {"value longer than the buffer", VALUE, "12345", 4, 4, "123"},
        {"room for the terminator only", VALUE, "120", 1, 1, ""},
        {"no room at all", VALUE, "120", 0, 0, "untouched"},
    };
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UTremoveMachineKey("SOFTWARE\\Vostrelian\\kelvoplayer", "test");
        // A new user key for each case: nothing of an earlier one is there.
        const std::string userPath =
            "Software\\Vostrelian\\test" + std::to_string(made++);
        const char *userKey = userPath.c_str();
        if (c.store == OTHER_VALUE_ONLY) {
            UTsetMachineRegistryString("Vostrelian", "kelvoplayer", "Other", "1");
            UTsetUserRegistryString(userKey, "Other", "1");
        } else if (c.store == VALUE) {
            UTsetMachineRegistryString("Vostrelian", "kelvoplayer", "Beat",
                                       c.value);
            UTsetUserRegistryString(userKey, "Beat", c.value);
        }
        char machine[64] = "untouched";
        EXPECT_EQ(UTgetMachineRegistryString("Vostrelian", "kelvoplayer",
                                             "Beat", machine, c.size, nullptr),
                  c.expected);
        EXPECT_STREQ(machine, c.buf);
        char user[64] = "untouched";
        EXPECT_EQ(UTgetUserRegistryString(userKey, "Beat", user, c.size),
                  c.expected);
        EXPECT_STREQ(user, c.buf);
        // The last change is asked only of a value that is there.
        time_t modified = 0;
        char timed[64] = "untouched";
        EXPECT_EQ(UTgetMachineRegistryString("Vostrelian", "kelvoplayer",
                                             "Beat", timed, c.size, &modified),
                  c.expected);
        if (c.expected) {
            EXPECT_GT(modified, time_t(1600000000));
        }
    }
    // The two roots are apart: a user value of the machine key's path is
    // not the machine value.
    UTremoveMachineKey("SOFTWARE\\Vostrelian\\kelvoplayer", "test");
    UTsetUserRegistryString("SOFTWARE\\Vostrelian\\kelvoplayer", "Beat", "7");
    char buf[16] = "untouched";
    EXPECT_EQ(UTgetMachineRegistryString("Vostrelian", "kelvoplayer", "Beat",
                                         buf, sizeof buf, nullptr),
              0);
    EXPECT_STREQ(buf, "untouched");
}

namespace {
std::vector<float> theProgress;
void recordProgress(float f)
{
    theProgress.push_back(f);
}
} // namespace

TEST_F(UT_ShellIntegrationTest, InstallFiles)
{
    UT_PtrArray files, folders;
    char other[256] = "";
    ASSERT_EQ(UTcollectInstallFiles("C:\\A\\bin\\p.exe", "p.log", nullptr,
                                    other, sizeof other, files, folders),
              1);
    ASSERT_EQ(files.count(), 2u);
    EXPECT_STREQ(static_cast<char *>(files[0]), "C:\\A\\bin\\p.log");
    EXPECT_STREQ(static_cast<char *>(files[1]), "C:\\A\\bin\\p.exe");
    ASSERT_EQ(folders.count(), 2u);
    EXPECT_STREQ(static_cast<char *>(folders[0]), "C:\\A\\bin");
    EXPECT_STREQ(static_cast<char *>(folders[1]), "C:\\A");
    freeAll(files);
    freeAll(folders);
    EXPECT_EQ(UTcollectInstallFiles("p.exe", "p.log", nullptr, other, sizeof other,
                                    files, folders),
              0);
    // A program straight under a root has no folder above its own.
    EXPECT_EQ(UTcollectInstallFiles("C:\\p.exe", "p.log", nullptr, other,
                                    sizeof other, files, folders),
              0);
    EXPECT_EQ(files.count() + folders.count(), 0u);
    // The other file comes between the first and the program, and its path
    // is handed back.
    ASSERT_EQ(UTcollectInstallFiles("/opt/k/bin/p", "p.log", "q.ini", other,
                                    sizeof other, files, folders),
              1);
    ASSERT_EQ(files.count(), 3u);
    EXPECT_STREQ(static_cast<char *>(files[0]), "/opt/k/bin/p.log");
    EXPECT_STREQ(static_cast<char *>(files[1]), "/opt/k/bin/q.ini");
    EXPECT_STREQ(static_cast<char *>(files[2]), "/opt/k/bin/p");
    EXPECT_STREQ(other, "/opt/k/bin/q.ini");
    ASSERT_EQ(folders.count(), 2u);
    EXPECT_STREQ(static_cast<char *>(folders[0]), "/opt/k/bin");
    EXPECT_STREQ(static_cast<char *>(folders[1]), "/opt/k");
    freeAll(files);
    freeAll(folders);
    // An other path longer than the caller's buffer lists nothing and
    // writes nothing: "/opt/k/bin/q.ini" needs 17 bytes.
    char small[16] = "untouched";
    EXPECT_EQ(UTcollectInstallFiles("/opt/k/bin/p", "p.log", "q.ini", small,
                                    sizeof small, files, folders),
              0);
    EXPECT_STREQ(small, "untouched");
    EXPECT_EQ(files.count() + folders.count(), 0u);
    char exact[17] = "";
    EXPECT_EQ(UTcollectInstallFiles("/opt/k/bin/p", "p.log", "q.ini", exact,
                                    sizeof exact, files, folders),
              1);
    EXPECT_STREQ(exact, "/opt/k/bin/q.ini");
    freeAll(files);
    freeAll(folders);

    // Two files and one folder that is not empty afterwards.
    std::string dir = scratch.file("inst");
    SYSmkdir(dir.c_str());
    kvtest::writeFile(dir + "/a", "1");
    kvtest::writeFile(dir + "/b", "2");
    kvtest::writeFile(dir + "/keep", "3");
    files.append(strdup((dir + "/a").c_str()));
    files.append(strdup((dir + "/b").c_str()));
    folders.append(strdup(dir.c_str()));
    UT_PtrArray failures;
    theProgress.clear();
    EXPECT_EQ(UTdeleteInstallFiles(files, folders, failures, recordProgress), 0);
    ASSERT_EQ(theProgress.size(), 3u);
    EXPECT_FLOAT_EQ(theProgress[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(theProgress[1], 2.0f / 3);
    EXPECT_FLOAT_EQ(theProgress[2], 1.0f);
    ASSERT_EQ(failures.count(), 1u);
    EXPECT_EQ(std::string(static_cast<char *>(failures[0])), dir);
    EXPECT_FALSE(SYSexists((dir + "/a").c_str()));
    freeAll(files);
    freeAll(folders);
    freeAll(failures);

    // A caller's own removal (the uninstaller's, which takes an entry only
    // while it is the one it checked) is asked for each entry, files then
    // folders in list order, and what it keeps is a failure; nothing else
    // touches the disk.
    const std::string kept = dir + "/keep";
    files.append(strdup(kept.c_str()));
    files.append(strdup("/no/such/file"));
    folders.append(strdup(dir.c_str()));
    std::vector<std::pair<std::string, int>> asked;
    theProgress.clear();
    EXPECT_EQ(UTdeleteInstallFiles(files, folders, failures, recordProgress,
                                   [&](const char *path, int folder) {
                                       asked.emplace_back(path, folder);
                                       return folder ? 1 : 0;
                                   }),
              0);
    const std::vector<std::pair<std::string, int>> order = {
        {kept, 0}, {"/no/such/file", 0}, {dir, 1}};
    EXPECT_EQ(asked, order);
    EXPECT_EQ(theProgress.size(), 3u);
    ASSERT_EQ(failures.count(), 2u);
    EXPECT_EQ(std::string(static_cast<char *>(failures[0])), kept);
    EXPECT_EQ(std::string(static_cast<char *>(failures[1])), "/no/such/file");
    EXPECT_TRUE(SYSexists(kept.c_str()));
    freeAll(files);
    freeAll(folders);
    freeAll(failures);
}
