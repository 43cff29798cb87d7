#include "uninstaller/UNI_Uninstall.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_ShellIntegration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvTestSupport.h"

namespace {

// A temporary home with an installation made through the desktop
// integration, as an installer makes it.
class UNI_UninstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        UTsetEnv("HOME", scratch.file("home").c_str());
        UTsetEnv("XDG_DATA_HOME", scratch.file("home/.local/share").c_str());
        UTsetEnv("XDG_CONFIG_HOME", scratch.file("home/.config").c_str());
        UTunsetEnv("XDG_DESKTOP_DIR");
        SYSmkdir(scratch.file("home").c_str());

        root = scratch.file("home/opt/Vostrelian");
        folder = root + "/KelvoPlayer015";
        player = folder + "/kelvoplayer";
        plugin = folder + "/libnpkelvo.so";
        self = folder + "/uninstaller";
        ASSERT_EQ(SYSmkdir(scratch.file("home/opt").c_str()), 0);
        ASSERT_EQ(SYSmkdir(root.c_str()), 0);
        ASSERT_EQ(SYSmkdir(folder.c_str()), 0);
        for (const std::string &f : {player, plugin, self}) {
            ASSERT_TRUE(kvtest::writeFile(f, "x"));
            UTrecordInstallFile(f.c_str(), "program");
        }
        UTrecordInstallFolder(folder.c_str(), "program");
        UTrecordInstallRoot(root.c_str());
        UTregisterAppPath(player.c_str());
        UTregisterUninstall(self.c_str(), "KelvoPlayer015");
        UTaddStartMenuShortcut(player.c_str(), "KelvoPlayer015");
        UTaddStartMenuShortcut(self.c_str(), "KelvoPlayer015 Uninstall");
        UTaddDesktopShortcut(player.c_str(), "KelvoPlayer015");
        UTregisterFileType(player.c_str(), ".kvs", "x-vostr.kelvoplayer",
                           "KelvoSynth", 0);
    }
    std::string data(const std::string &rest)
    {
        return scratch.file("home/.local/share/" + rest);
    }
    // Every path the installation wrote.
    std::vector<std::string> installed()
    {
        return {player,
                plugin,
                self,
                folder,
                root,
                data("applications/Vostrelian/KelvoPlayer015.desktop"),
                data("applications/Vostrelian/KelvoPlayer015 Uninstall.desktop"),
                data("applications/Vostrelian"),
                scratch.file("home/Desktop/KelvoPlayer015.desktop"),
                data("mime/packages/KelvoSynth.xml"),
                data("applications/KelvoSynth.desktop")};
    }
    // Runs the program with an answer on its input.
    int runProgram(const std::string &args, const std::string &answer,
                   std::string &out)
    {
        std::string cmd = "printf '" + answer + "' | '" + kvtest::buildDir() +
                          "/bin/uninstaller' " + args;
        return kvtest::runCommand(cmd, &out);
    }
    static std::vector<std::string> lines(const std::string &text)
    {
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            out.push_back(text.substr(pos, nl - pos));
            pos = nl == std::string::npos ? text.size() : nl + 1;
        }
        return out;
    }

    kvtest::SavedEnv env{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                         "XDG_DESKTOP_DIR"};
    kvtest::ScratchDir scratch;
    std::string root, folder, player, plugin, self;
};

} // namespace

TEST_F(UNI_UninstallTest, DryRunListsTheManifestAndRemovesNothing)
{
    std::string out;
    ASSERT_EQ(runProgram("--dry-run", "", out), 0);
    std::vector<std::string> got = lines(out), want = installed();
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (const std::string &p : installed())
        EXPECT_TRUE(SYSexists(p.c_str())) << p;
}

TEST_F(UNI_UninstallTest, RemovesWhatWasInstalledThenReportsComplete)
{
    std::string out;
    ASSERT_EQ(runProgram("", "ok\\n", out), 0);
    const char *steps[] = {
        "Removed Startup menu.", "Removed Desktop Link.",
        // The texts are the product's own, misspelling included.
        "Removed File Assocations.", "Removed Path Registry.",
        "Removed Uninstall Registry.", "Removed File Components.",
        "KelvoPlayer Uninstalled", "Uninstallation Complete"};
    size_t at = 0;
    for (const char *s : steps) {
        SCOPED_TRACE(s);
        size_t found = out.find(std::string(s) + "\n", at);
        ASSERT_NE(found, std::string::npos) << out;
        at = found + 1;
    }
    for (const std::string &p : installed())
        EXPECT_FALSE(SYSexists(p.c_str())) << p;
    // Shared parents stay.
    EXPECT_TRUE(SYSisDirectory(data("applications").c_str()));
    EXPECT_TRUE(SYSisDirectory(scratch.file("home/opt").c_str()));
    EXPECT_TRUE(SYSisDirectory(scratch.file("home/Desktop").c_str()));
    char *path = UTgetAppPath("kelvoplayer");
    EXPECT_EQ(path, nullptr);
    free(path);
    std::string list;
    kvtest::readFile(scratch.file("home/.config/mimeapps.list"), list);
    EXPECT_EQ(list.find("x-vostr.kelvoplayer"), std::string::npos) << list;

    ASSERT_EQ(runProgram("", "ok\\n", out), 0);
    EXPECT_NE(out.find("\nUninstallation Complete\n"), std::string::npos) << out;
}

TEST_F(UNI_UninstallTest, FoldersHoldingOtherFilesStayAndAreListed)
{
    std::string other = folder + "/notes.txt";
    ASSERT_TRUE(kvtest::writeFile(other, "mine"));
    std::string menuOther = data("applications/Vostrelian/Other.desktop");
    ASSERT_TRUE(kvtest::writeFile(menuOther, "[Desktop Entry]\n"));
    std::string out;
    ASSERT_EQ(runProgram("", "OK\\n", out), 0);
    // The product's text, its grammar kept.
    EXPECT_NE(out.find("Unable to removed Startup menu.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n" + data("applications/Vostrelian") + "\n"),
              std::string::npos);
    EXPECT_TRUE(SYSexists(menuOther.c_str()));
    EXPECT_NE(out.find("Uninstallation Incomplete\n\n The following files and "
                       "folders were not removed: \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n" + folder + "\n"), std::string::npos);
    EXPECT_NE(out.find("\n" + root + "\n"), std::string::npos);
    EXPECT_TRUE(SYSexists(other.c_str()));
    EXPECT_FALSE(SYSexists(player.c_str()));
}

TEST_F(UNI_UninstallTest, CancelChangesNothing)
{
    std::string before, after, out;
    kvtest::readFile(UTgetManifestPath(), before);
    for (const char *answer : {"cancel\\n", "", "help\\nno\\n"}) {
        SCOPED_TRACE(answer);
        ASSERT_EQ(runProgram("", answer, out), 0);
        EXPECT_EQ(out.find("Removed"), std::string::npos) << out;
        kvtest::readFile(UTgetManifestPath(), after);
        EXPECT_EQ(before, after);
        for (const std::string &p : installed())
            EXPECT_TRUE(SYSexists(p.c_str())) << p;
    }
    ASSERT_EQ(runProgram("", "help\\nno\\n", out), 0);
    EXPECT_NE(out.find("Press okay to uninstall KelvoPlayer and all its "
                       "components."),
              std::string::npos);
}

TEST_F(UNI_UninstallTest, RecordsOutsideTheInstallationAreRefused)
{
    // Targets a hostile or broken manifest may name.
    std::string outside = scratch.file("precious.txt");
    ASSERT_TRUE(kvtest::writeFile(outside, "keep"));
    std::string linkOut = folder + "/link-out";
    ASSERT_EQ(symlink(outside.c_str(), linkOut.c_str()), 0);
    std::string linkedFolder = folder + "/via";
    ASSERT_EQ(symlink(scratch.path().c_str(), linkedFolder.c_str()), 0);
    std::string throughLink = linkedFolder + "/precious.txt";
    std::string home = scratch.file("home");

    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {"/", "a shared folder"},
        {home, "a shared folder"},
        {home + "/", "a shared folder"},
        {data("applications"), "a shared folder"},
        {scratch.file("home/Desktop"), "a shared folder"},
        {outside, "outside the installation"},
        {throughLink, "outside the installation"},
        {linkOut, "a symbolic link"},
        {folder + "/../../precious.txt", "not an absolute path"},
        {"relative/file", "not an absolute path"},
        {folder + "/a\nb", "not an absolute path"},
        {"", "not an absolute path"},
    };
    std::string dummy, rootError, text;
    ASSERT_TRUE(kvtest::readFile(UTgetManifestPath(), text));
    std::vector<UNI_Record> records;
    ASSERT_EQ(UNIparseManifest(text.data(), text.size(), records, rootError), 1);
    UNI_Roots roots = UNIgetRoots(records, UNIsystemFolders(), dummy, rootError);
    EXPECT_EQ(dummy, root) << rootError;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_EQ(UNIcheckPath(c.path, roots, reason), 0);
        EXPECT_EQ(reason, c.reason);
    }
    std::string reason;
    EXPECT_EQ(UNIcheckPath(player, roots, reason), 1);
    EXPECT_EQ(UNIcheckPath(root, roots, reason), 1);

    // Through the program: refused, reported, left in place.
    UTrecordInstallFile(outside.c_str(), "program");
    UTrecordInstallFile(throughLink.c_str(), "program");
    UTrecordInstallFile(linkOut.c_str(), "program");
    UTrecordInstallFolder(home.c_str(), "program");
    std::string out;
    ASSERT_EQ(runProgram("", "ok\\n", out), 0);
    EXPECT_NE(out.find("Refused " + outside + ": outside the installation."),
              std::string::npos) << out;
    EXPECT_NE(out.find("Refused " + linkOut + ": a symbolic link."),
              std::string::npos);
    EXPECT_NE(out.find("Refused " + home + ": a shared folder."),
              std::string::npos);
    EXPECT_NE(out.find("Uninstallation Incomplete"), std::string::npos);
    EXPECT_TRUE(SYSexists(outside.c_str()));
    EXPECT_TRUE(SYSisLink(linkOut.c_str()));
    EXPECT_TRUE(SYSisDirectory(home.c_str()));
}

TEST_F(UNI_UninstallTest, ManifestReaderLimits)
{
    std::vector<UNI_Record> records;
    std::string error;
    std::string text = "# comment\nFile\t/a\tprogram\nFolder\t/b\nAppPath\tx\t/y\n"
                       "File\nFile\t/c\tx\textra\tmore";
    ASSERT_EQ(UNIparseManifest(text.data(), text.size(), records, error), 1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, "/a");
    EXPECT_EQ(records[0].what, "program");
    EXPECT_EQ(records[1].kind, UNI_Record::FOLDER_RECORD);
    EXPECT_EQ(records[2].what, "x");

    std::string big(size_t(UNI_MAX_MANIFEST_BYTES) + 1, '#');
    EXPECT_EQ(UNIparseManifest(big.data(), big.size(), records, error), 0);
    std::string many;
    for (int i = 0; i <= UNI_MAX_RECORDS; i++)
        many += "File\t/f\tp\n";
    EXPECT_EQ(UNIparseManifest(many.data(), many.size(), records, error), 0);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(error, "the manifest holds too many records");
}

// Hostile manifests and install paths against stand-ins of the system
// folders: a tmp-like folder, a home-like folder and the folder beside it,
// each holding files of other users. Whatever the manifest says, none of
// them is removed, and nothing of the manifest reaches the output raw.
TEST_F(UNI_UninstallTest, HostileManifestsRemoveNoVictim)
{
    const std::string sys = scratch.file("sys");   // stands for "/"
    const std::string tmp = sys + "/tmp";          // for "/tmp"
    const std::string home = scratch.file("home"); // $HOME
    const std::string homes = scratch.path();      // for "/home"
    const std::string apps = sys + "/apps";
    const std::string good = apps + "/vendor/kelvo"; // an install's root
    const std::string stage = sys + "/stage";
    for (const std::string &d :
         {sys, tmp, tmp + "/shared", home + "/docs", apps, apps + "/vendor",
          good, good + "/bin", stage, stage + "/usr", stage + "/usr/lib",
          scratch.file("m")})
        SYSmkdir(d.c_str());
    ASSERT_EQ(symlink(tmp.c_str(), (apps + "/link").c_str()), 0);
    const std::vector<std::string> victims = {
        tmp + "/other-user.txt", tmp + "/shared/f.txt",
        home + "/precious.txt",  home + "/docs/letter.txt",
        homes + "/neighbour.txt", apps + "/victim.txt",
        stage + "/usr/lib/libc.so"};
    const std::vector<std::string> systemFolders = {
        sys, sys + "/usr", sys + "/usr/local", sys + "/opt", sys + "/etc",
        homes, home, tmp};
    std::string longRoot = apps;
    while (longRoot.size() <= size_t(UNI_MAX_PATH))
        longRoot += "/" + std::string(200, 'd');

    struct Case {
        const char *name;
        std::string records;
        bool insideGood; // the manifest lies in the good root
        std::string destDir;
        std::string want;
    } cases[] = {
        {"the temporary folder as root",
         "Root\t" + tmp + "\nFolder\t" + tmp + "\nFile\t" + tmp +
             "/other-user.txt\nFolder\t" + tmp + "/shared\n",
         false, "", "No installation root: a system folder."},
        {"a folder directly in the temporary folder",
         "Root\t" + tmp + "/shared\nFolder\t" + tmp + "/shared\nFile\t" + tmp +
             "/shared/f.txt\n",
         false, "", "No installation root: a system folder."},
        {"the home folder as root",
         "Root\t" + home + "\nFolder\t" + home + "\nFile\t" + home +
             "/precious.txt\n",
         false, "", "No installation root: a system folder."},
        {"the folder above home as root",
         "Root\t" + homes + "\nFolder\t" + homes + "\nFile\t" + homes +
             "/neighbour.txt\n",
         false, "", "No installation root: a system folder."},
        {"a player straight in home, no root",
         "AppPath\tkelvoplayer\t" + home + "/kelvoplayer\nFile\t" + home +
             "/kelvoplayer\tprogram\nFile\t" + home + "/precious.txt\nFolder\t" +
             home + "/docs\n",
         false, "", "No installation root: the manifest names no root."},
        {"a root the install step did not make",
         "Root\t" + apps + "/vendor\nFile\t" + apps + "/victim.txt\n", false, "",
         "No installation root: not a folder the install step made."},
        {"two roots",
         "Root\t" + good + "\nFolder\t" + good + "\nRoot\t" + apps +
             "\nFolder\t" + apps + "\nFile\t" + apps + "/victim.txt\n",
         true, "", "No installation root: the manifest names more than one root."},
        {"a root longer than a path may be",
         "Root\t" + longRoot + "\nFolder\t" + longRoot + "\nFile\t" + apps +
             "/victim.txt\nFile\t" + longRoot + "/../../victim.txt\n",
         false, "", "No installation root: not an absolute path."},
        {"a root through a link to the temporary folder",
         "Root\t" + apps + "/link\nFolder\t" + apps + "/link\nFile\t" + apps +
             "/link/other-user.txt\n",
         false, "", "No installation root: a system folder."},
        {"control characters",
         "Root\t" + apps + "/\x1b]0;owned\x07\nFolder\t" + apps +
             "/\x1b]0;owned\x07\nFile\t" + tmp + "/other-user.txt\x1b[2J\n",
         false, "", "No installation root: not an absolute path."},
        {"a staged root that is a system folder",
         "Root\t/usr\nFolder\t/usr\nFolder\t/usr/lib\nFile\t/usr/lib/libc.so\n",
         false, stage, "No installation root: a system folder."},
        {"a good root, the manifest outside it",
         "Root\t" + good + "\nFolder\t" + good + "\nFile\t" + good +
             "/bin/kelvoplayer\nFile\t" + apps + "/victim.txt\n",
         false, "",
         "No installation root: the manifest lies outside the root it names."},
        {"a good root with records outside it",
         "Root\t" + good + "\nFolder\t" + good + "\nFile\t" + good +
             "/bin/kelvoplayer\nFile\t" + tmp + "/other-user.txt\nFile\t" +
             good + "/../../../tmp/shared/f.txt\nFile\t" + home +
             "/precious.txt\nFolder\t" + homes + "\nFile\t" + apps +
             "/link/other-user.txt\nFile\t" + tmp + "/a\x1b[2Jb\x9b\n",
         true, "",
         "Refused " + tmp + "/other-user.txt: outside the installation."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &v : victims)
            ASSERT_TRUE(kvtest::writeFile(v, "someone else's"));
        ASSERT_TRUE(kvtest::writeFile(good + "/bin/kelvoplayer", "x"));
        // Below a staging folder the manifest is named as installed.
        const std::string manifest =
            c.insideGood ? good + "/install.manifest"
            : c.destDir.empty() ? scratch.file("m/hostile")
                                : c.destDir + "/hostile.manifest";
        ASSERT_TRUE(kvtest::writeFile(manifest, c.records));
        UNI_Options options;
        options.manifest =
            c.destDir.empty() ? manifest : manifest.substr(c.destDir.size());
        options.destDir = c.destDir;
        options.systemFolders = systemFolders;
        std::vector<std::string> said;
        options.line = [&](const std::string &l) { said.push_back(l); };
        std::string result = UNIuninstall(options);
        said.push_back(result);
        std::string all;
        for (const std::string &l : said)
            all += l + "\n";
        EXPECT_NE(all.find(c.want + "\n"), std::string::npos) << all;
        for (const std::string &v : victims)
            EXPECT_TRUE(SYSexists(v.c_str())) << v;
        for (const std::string &l : said)
            for (unsigned char ch : l)
                EXPECT_FALSE((ch < 0x20 && ch != '\n') || ch == 0x7f)
                    << "raw control character in: " << l;
        SYSremoveFile(manifest.c_str());
    }
    // The one installation that was whole lost its own file only.
    EXPECT_TRUE(SYSisLink((apps + "/link").c_str()));
    EXPECT_TRUE(SYSisDirectory(tmp.c_str()));
    EXPECT_TRUE(SYSisDirectory(home.c_str()));
}
