// The uninstaller on the current user's desktop integration (the manifest
// the integration writes in the user's data folder) and on manifests that
// lie, in a throwaway home: whatever a manifest says, the uninstaller
// removes only what the install wrote, and nothing at all while any record
// fails its check.
#include "uninstaller/UNI_Uninstall.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_Sha256.h"
#include "util/UT_ShellIntegration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvTestSupport.h"

namespace {

// A File record of the current form for the file as it is now.
std::string fileRecord(const std::string &path, const char *what)
{
    // Size and digest come from the bytes on disk at the time of the call, so a record made here
    // agrees with its file until that file is written again. Tests that add such a record for a
    // user's file therefore show a refusal for where the file lies, not for a wrong digest. The
    // fields are kind, path, what, size and digest, parted by tabs and ended by a newline.
    std::string bytes;
    kvtest::readFile(path, bytes);
    return "File\t" + path + "\t" + what + "\t" + std::to_string(bytes.size()) + "\t" +
           UTsha256Hex(bytes.data(), bytes.size()) + "\n";
}

// Splits text at newlines without an empty entry for a final one: "a\nb\n" and "a\nb" both give
// {"a", "b"}, while "a\n\nb" keeps the empty line in the middle. Empty text gives an empty list.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // On a last line without a newline nl is npos; npos - pos is then a huge count, which
        // substr cuts to what is left of the text.
        out.push_back(text.substr(pos, nl - pos));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

// A home with an installation made through the desktop integration, as an
// installer makes it, and files of the user and of other programs beside
// it.
struct Home {
    // Holds all paths of this struct, so each Home starts from its own tree and a test may wreck
    // it freely.
    kvtest::ScratchDir scratch;
    // Nested paths, filled in by the constructor: root holds folder, and folder holds the three
    // program files player, plugin and self.
    std::string root, folder, player, plugin, self;
    // The user's and other programs' files, which no removal may touch.
    std::vector<std::string> victims;

    // Must give the same folder that the constructor puts in XDG_DATA_HOME, or the tests would
    // look beside what the integration wrote.
    std::string data(const std::string &rest) const
    {
        return scratch.file("home/.local/share/" + rest);
    }

    Home()
    {
        // The environment is set before the first UT call, since those calls find the user's
        // folders through it. The uninstaller that run() starts inherits the same values and so
        // works on this home rather than the real one.
        UTsetEnv("HOME", scratch.file("home").c_str());
        UTsetEnv("XDG_DATA_HOME", scratch.file("home/.local/share").c_str());
        UTsetEnv("XDG_CONFIG_HOME", scratch.file("home/.config").c_str());
        // Unset so that a value from the developer's own session cannot lead the shortcut away
        // from home/Desktop, where installed() expects it.
        UTunsetEnv("XDG_DESKTOP_DIR");
        SYSmkdir(scratch.file("home").c_str());
        // The user's and other programs' files, from before the install.
        for (const char *d : {"home/Desktop", "home/.local", "home/.local/share",
                              "home/.local/share/applications", "home/.local/share/mime",
                              "home/.local/share/mime/packages"})
            SYSmkdir(scratch.file(d).c_str());
        // The order matters: AnyRecordThatFailsItsCheckRemovesNothing picks these by index. 0 is a
        // document on the desktop, 1 a launcher, 2 a MIME package, and 3 a file beside the home
        // folder, outside the places an install writes.
        victims = {scratch.file("home/Desktop/thesis.odt"),
                   data("applications/other-app.desktop"),
                   data("mime/packages/other.xml"), scratch.file("precious.txt")};
        // Each file's text holds its own path, so no two victims share a digest.
        for (const std::string &v : victims)
            kvtest::writeFile(v, "someone else's " + v);

        root = scratch.file("home/opt/Vostrelian");
        folder = root + "/KelvoPlayer015";
        player = folder + "/kelvoplayer";
        plugin = folder + "/libnpkelvo.so";
        self = folder + "/uninstaller";
        SYSmkdir(scratch.file("home/opt").c_str());
        SYSmkdir(root.c_str());
        SYSmkdir(folder.c_str());
        // Each file gets its final bytes before it is recorded, since a record describes a file by
        // size and digest; writing it again later would make it count as changed.
        for (const std::string &f : {player, plugin, self}) {
            kvtest::writeFile(f, "program " + f);
            UTrecordInstallFile(f.c_str(), "program");
        }
        UTrecordInstallFolder(folder.c_str(), "program");
        UTrecordInstallRoot(root.c_str());
        UTregisterAppPath(player.c_str());
        UTregisterUninstall(self.c_str(), "KelvoPlayer015");
        // Both menu entries land in applications/Vostrelian, a folder the install makes for itself
        // and which has to go with them.
        UTaddStartMenuShortcut(player.c_str(), "KelvoPlayer015");
        UTaddStartMenuShortcut(self.c_str(), "KelvoPlayer015 Uninstall");
        UTaddDesktopShortcut(player.c_str(), "KelvoPlayer015");
        // These values come back in the checks: the type as application/x-vostr.kelvoplayer with
        // *.kvs in mime/globs2, and the name as KelvoSynth.xml and KelvoSynth.desktop in
        // installed().
        UTregisterFileType(player.c_str(), ".kvs", "x-vostr.kelvoplayer",
                           "KelvoSynth", 0);
        // Comes after the file type is registered, so that a rebuilt type database can include it.
        UTrefreshShellIcons();
    }

    // Every path the installation wrote.
    std::vector<std::string> installed() const
    {
        // Files and folders are mixed, so callers test a path with both SYSexists and
        // SYSisDirectory. The order carries no meaning. A new step in the constructor that writes
        // another recorded path needs an entry here, or the dry run test fails on the extra line.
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

    // Appends by rewriting the whole manifest, leaving the install's own records in front. The
    // records passed in must bring their own final newline, or a later addition would run into the
    // last one.
    void addToManifest(const std::string &records) const
    {
        std::string text;
        kvtest::readFile(UTgetManifestPath(), text);
        kvtest::writeFile(UTgetManifestPath(), text + records);
    }

    // Runs the program with an answer on its input; its exit status.
    int run(const std::string &args, const std::string &answer, std::string &out) const
    {
        // The answer becomes the format of a shell printf, so callers write "ok\\n": the shell
        // sees 'ok\n' and printf makes the newline. A quote or a percent sign in an answer would
        // be taken as syntax. An empty answer gives the program end of input at once. The
        // uninstaller stands last in the pipe, so the pipe's status is its own.
        std::string cmd = "printf '" + answer + "' | '" + kvtest::buildDir() +
                          "/bin/uninstaller' " + args;
        // Tests pass the same string to several runs; emptying it keeps text of an earlier run
        // from satisfying a later search.
        out.clear();
        return kvtest::runCommand(cmd, &out);
    }
};

class UNI_UninstallTest : public testing::Test {
protected:
    // Lists the variables that Home and HostileRootsRemoveNoVictim change. A further variable set
    // there belongs here too, so that one test's home does not reach into the next.
    kvtest::SavedEnv env{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                         "XDG_DESKTOP_DIR"};
};

} // namespace

TEST_F(UNI_UninstallTest, DryRunListsTheManifestAndRemovesNothing)
{
    Home h;
    std::string out;
    // Status 0 on empty input shows that a dry run asks for no consent; without the flag the same
    // input counts as a cancel and gives 1.
    ASSERT_EQ(h.run("--dry-run", "", out), 0) << out;
    std::vector<std::string> got = lines(out), want = h.installed();
    // Sorting both sides makes the comparison independent of the removal order, yet still strict:
    // a missing path, an extra line or a path listed twice fails it.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (const std::string &p : h.installed())
        EXPECT_TRUE(SYSexists(p.c_str()) || SYSisDirectory(p.c_str())) << p;
}

TEST_F(UNI_UninstallTest, RemovesWhatWasInstalledThenReportsComplete)
{
    Home h;
    // The type database can be checked only where the tool that builds it is installed; elsewhere
    // those checks are skipped and the rest of the test still runs.
    const bool databases = kvtest::haveProgram("update-mime-database");
    std::string globs;
    if (databases) {
        kvtest::readFile(h.data("mime/globs2"), globs);
        // Proves the type was known before the removal; without this, its absence afterwards would
        // show nothing.
        ASSERT_NE(globs.find("application/x-vostr.kelvoplayer:*.kvs"), std::string::npos);
    }
    std::string out;
    ASSERT_EQ(h.run("", "ok\\n", out), 0) << out;
    const char *steps[] = {
        "Removed Startup menu.", "Removed Desktop Link.",
        // The texts are the product's own, misspelling included.
        "Removed File Assocations.", "Removed Path Registry.",
        "Removed Uninstall Registry.", "Removed File Components.",
        "KelvoPlayer Uninstalled", "Uninstallation Complete"};
    // Looks for each text only behind the one before, so the same lines in another order fail. The
    // added newline ties a text to the end of its line. A failed ASSERT leaves just this lambda,
    // and the test goes on to its next checks.
    auto inOrder = [&](const std::string &text) {
        size_t at = 0;
        for (const char *s : steps) {
            SCOPED_TRACE(s);
            size_t found = text.find(std::string(s) + "\n", at);
            ASSERT_NE(found, std::string::npos) << text;
            at = found + 1;
        }
    };
    inOrder(out);
    // Both calls are needed for each path, because the list holds folders as well as files.
    for (const std::string &p : h.installed())
        EXPECT_FALSE(SYSexists(p.c_str()) || SYSisDirectory(p.c_str())) << p;
    for (const std::string &v : h.victims)
        EXPECT_TRUE(SYSexists(v.c_str())) << v;
    // Shared parents stay.
    EXPECT_TRUE(SYSisDirectory(h.data("applications").c_str()));
    EXPECT_TRUE(SYSisDirectory(h.scratch.file("home/opt").c_str()));
    EXPECT_TRUE(SYSisDirectory(h.scratch.file("home/Desktop").c_str()));
    // The lookup runs in the test's process while the removal ran in another, so a null result
    // shows that the stored record is gone. The caller owns the returned string, and free accepts
    // null.
    char *path = UTgetAppPath("kelvoplayer");
    EXPECT_EQ(path, nullptr);
    free(path);
    std::string list;
    kvtest::readFile(h.scratch.file("home/.config/mimeapps.list"), list);
    EXPECT_EQ(list.find("x-vostr.kelvoplayer"), std::string::npos) << list;
    // The desktop's database no longer knows the type.
    if (databases) {
        kvtest::readFile(h.data("mime/globs2"), globs);
        EXPECT_EQ(globs.find("x-vostr.kelvoplayer"), std::string::npos) << globs;
    }

    // Again: what is already gone counts as removed, so every step still
    // reports its line and the removal is complete.
    ASSERT_EQ(h.run("", "ok\\n", out), 0) << out;
    inOrder(out);
    // "Unable" opens the line of a step that could not finish, as the next test shows.
    EXPECT_EQ(out.find("Unable"), std::string::npos) << out;
}

TEST_F(UNI_UninstallTest, FoldersHoldingOtherFilesStayAndAreListed)
{
    Home h;
    // Neither this file nor the menu entry below is named in the manifest, so the removal has to
    // leave both, and with them the folders they lie in.
    std::string other = h.folder + "/notes.txt";
    ASSERT_TRUE(kvtest::writeFile(other, "mine"));
    std::string menuOther = h.data("applications/Vostrelian/Other.desktop");
    ASSERT_TRUE(kvtest::writeFile(menuOther, "[Desktop Entry]\n"));
    // The answer below is in capitals, in other tests in small letters; both count as consent.
    std::string out;
    // Something recorded stays: the status says so.
    ASSERT_EQ(h.run("", "OK\\n", out), 1) << out;
    // The product's text, its grammar kept.
    EXPECT_NE(out.find("Unable to removed Startup menu.\n"), std::string::npos) << out;
    // The newlines on both sides demand a line holding just this path. Without them the search
    // could also match inside a longer path, such as that of Other.desktop.
    EXPECT_NE(out.find("\n" + h.data("applications/Vostrelian") + "\n"), std::string::npos);
    EXPECT_TRUE(SYSexists(menuOther.c_str()));
    EXPECT_NE(out.find("Uninstallation Incomplete\n\n The following files and "
                       "folders were not removed: \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n" + h.folder + "\n"), std::string::npos);
    // The root stays too, since it still holds the folder with notes.txt.
    EXPECT_NE(out.find("\n" + h.root + "\n"), std::string::npos);
    EXPECT_TRUE(SYSexists(other.c_str()));
    // A foreign file keeps its folder but does not protect the recorded files next to it.
    EXPECT_FALSE(SYSexists(h.player.c_str()));
}

TEST_F(UNI_UninstallTest, CancelChangesNothing)
{
    Home h;
    std::string before, after, out;
    // The manifest is compared byte for byte, so a cancelled run that rewrites it or drops a
    // record is noticed even when the installed files are all in place.
    kvtest::readFile(UTgetManifestPath(), before);
    // An outright refusal, end of input with no answer, and a request for help followed by a
    // refusal. One Home serves all three, as none of them may change it.
    for (const char *answer : {"cancel\\n", "", "help\\nno\\n"}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(h.run("", answer, out), 1);
        EXPECT_EQ(out.find("Removed"), std::string::npos) << out;
        kvtest::readFile(UTgetManifestPath(), after);
        EXPECT_EQ(before, after);
        for (const std::string &p : h.installed())
            EXPECT_TRUE(SYSexists(p.c_str()) || SYSisDirectory(p.c_str())) << p;
    }
    // Checks the text that "help" prints. The program asks again after it, which is why the input
    // needs a second answer.
    ASSERT_EQ(h.run("", "help\\nno\\n", out), 1);
    EXPECT_NE(out.find("Press okay to uninstall KelvoPlayer and all its "
                       "components."),
              std::string::npos);
}

// A stop asked for during the removal (the progress window's close, an
// interrupt in the terminal) skips every step not yet begun: what went
// stays gone, the rest stays in place, and no result is given.
TEST_F(UNI_UninstallTest, AStopRequestSkipsTheStepsNotYetBegun)
{
    struct Case {
        // Also the number of times stopRequested answers false before it turns true.
        int stepsRun; // steps begun before the request
        std::vector<std::string> lines;
        bool menuGone, desktopGone;
    } cases[] = {
        {0, {}, false, false},
        {1, {"Removed Startup menu."}, true, false},
        {2, {"Removed Startup menu.", "Removed Desktop Link."}, true, true},
    };
    // A new Home for each case, since the steps that ran in one have removed part of its
    // installation.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.stepsRun);
        Home h;
        UNI_Options options;
        std::vector<std::string> said;
        // Calls the removal in this process instead of through run(), as the stop can only be
        // placed exactly from a callback. No question is asked on this way.
        options.line = [&](const std::string &l) { said.push_back(l); };
        int asked = 0;
        // Relies on being asked once before each step. With stepsRun 1 the first call compares 1 >
        // 1 and lets the menu step run, the second compares 2 > 1 and stops before the desktop
        // step. An additional call elsewhere in the removal would shift the expected lines.
        options.stopRequested = [&] { return ++asked > k.stepsRun; };
        UNI_Result r = UNIuninstall(options);
        // A stop is told apart from a failure: both leave complete false, but a stop sets stopped
        // and leaves the text empty.
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(said, k.lines);
        EXPECT_EQ(!SYSexists(h.data("applications/Vostrelian/KelvoPlayer015.desktop").c_str()),
                  k.menuGone);
        EXPECT_EQ(!SYSexists(h.scratch.file("home/Desktop/KelvoPlayer015.desktop").c_str()),
                  k.desktopGone);
        // The program files are removed last of all: they stay.
        EXPECT_TRUE(SYSexists(h.player.c_str()));
        EXPECT_TRUE(SYSexists(h.self.c_str()));
        for (const std::string &v : h.victims)
            EXPECT_TRUE(SYSexists(v.c_str())) << v;
    }
}

// A manifest that lies, or an installation changed since it was made: the
// record is refused with its reason and nothing at all is removed, neither
// the victims nor the installation's own files.
TEST_F(UNI_UninstallTest, AnyRecordThatFailsItsCheckRemovesNothing)
{
    struct Case {
        const char *name;
        // Alters the fresh installation or its manifest and returns the path that the "Refused"
        // line must name.
        std::function<std::string(Home &)> change; // the refused path
        std::string reason;
    } cases[] = {
        {"a user's file on the desktop, its digest right",
         [](Home &h) {
             // Size and digest match, and the install puts a launcher of its own on this same
             // desktop, so neither the digest nor the folder is enough to accept a record.
             h.addToManifest(fileRecord(h.victims[0], "launcher"));
             return h.victims[0];
         },
         "not a file this program installs"},
        {"another program's launcher",
         [](Home &h) {
             h.addToManifest(fileRecord(h.victims[1], "launcher"));
             return h.victims[1];
         },
         "not a file this program installs"},
        {"another program's MIME package",
         [](Home &h) {
             h.addToManifest(fileRecord(h.victims[2], "filetype"));
             return h.victims[2];
         },
         "not a file this program installs"},
        {"a file outside every place an install writes",
         [](Home &h) {
             h.addToManifest(fileRecord(h.victims[3], "program"));
             return h.victims[3];
         },
         "outside the installation"},
        {"the home folder as a folder the install made",
         [](Home &h) {
             const std::string home = h.scratch.file("home");
             // Claims "made" for a folder that was there first; the claim in the record does not
             // settle it.
             h.addToManifest("Folder\t" + home + "\tprogram\tmade\n");
             return home;
         },
         "a shared folder"},
        {"the user's type database as one the install made",
         [](Home &h) {
             // The constructor creates mime before the install, so this record is false as well.
             const std::string mime = h.data("mime");
             h.addToManifest("Cache\t" + mime + "\tmime\tmade\n");
             return mime;
         },
         "outside the installation"},
        {"a launcher the user changed after the install",
         [](Home &h) {
             const std::string l = h.data("applications/Vostrelian/KelvoPlayer015.desktop");
             // The manifest stays as the install wrote it; here the file no longer matches the
             // size and digest recorded for it.
             kvtest::writeFile(l, "[Desktop Entry]\nName=Mine\n");
             return l;
         },
         "changed since the install"},
        {"a program swapped for a link to a user's file",
         [](Home &h) {
             // The real file goes first because symlink fails on a name that exists. The link then
             // leads to a victim, which must survive.
             unlink(h.plugin.c_str());
             symlink(h.victims[3].c_str(), h.plugin.c_str());
             return h.plugin;
         },
         "a symbolic link"},
        {"a record of an older form, without a digest",
         [](Home &h) {
             const std::string f = h.folder + "/old.dat";
             // The file exists and lies in the install's own folder, so the lack of size and
             // digest is what gets it refused.
             kvtest::writeFile(f, "old");
             h.addToManifest("File\t" + f + "\tprogram\n");
             return f;
         },
         "recorded without a digest (a manifest of an older form)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        // The change comes before the manifest is read, so the later comparison starts from the
        // altered text and looks only at what the uninstaller did.
        const std::string refused = c.change(h);
        std::string manifest;
        kvtest::readFile(UTgetManifestPath(), manifest);
        std::string out;
        EXPECT_EQ(h.run("", "ok\\n", out), 1) << out;
        // Path, reason and full stop are matched as one piece, so the right reason given for
        // another path does not pass.
        EXPECT_NE(out.find("Refused " + refused + ": " + c.reason + ".\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("Nothing was removed.\n"), std::string::npos) << out;
        // The search minds capitals, so the line "Nothing was removed." does not match it.
        EXPECT_EQ(out.find("Removed "), std::string::npos) << out;
        EXPECT_NE(out.find("Uninstallation Incomplete"), std::string::npos) << out;
        for (const std::string &v : h.victims)
            EXPECT_TRUE(SYSexists(v.c_str())) << v;
        // The valid paths must stay as well: one bad record blocks the whole removal. SYSisLink
        // counts the swapped plugin as present whatever the other two calls say of a link.
        for (const std::string &p : h.installed())
            EXPECT_TRUE(SYSexists(p.c_str()) || SYSisDirectory(p.c_str()) ||
                        SYSisLink(p.c_str()))
                << p;
        std::string after;
        kvtest::readFile(UTgetManifestPath(), after);
        EXPECT_EQ(after, manifest) << "the manifest changed";
        char *path = UTgetAppPath("kelvoplayer");
        EXPECT_NE(path, nullptr) << "the program's path record went";
        free(path);
    }
}

// The current user's manifest without a root (what a user has outside any
// installation): its records, digests and all, are not acted on.
TEST_F(UNI_UninstallTest, TheUsersManifestWithoutARootRemovesNothing)
{
    Home h;
    // Replaces the whole manifest, so the Root and Folder records are gone with the rest. What
    // remains is well formed, with digests that match.
    std::string text = "# kelvo install manifest: kind, name, values\n";
    for (const std::string &v : h.victims)
        text += fileRecord(v, "launcher");
    // Even a launcher the install did write is left alone when no root is named.
    text += fileRecord(h.data("applications/Vostrelian/KelvoPlayer015.desktop"), "launcher");
    ASSERT_TRUE(kvtest::writeFile(UTgetManifestPath(), text));
    std::string out;
    EXPECT_EQ(h.run("", "ok\\n", out), 1) << out;
    EXPECT_NE(out.find("No installation root: the manifest names no root.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Removed "), std::string::npos) << out;
    for (const std::string &v : h.victims)
        EXPECT_TRUE(SYSexists(v.c_str())) << v;
    EXPECT_TRUE(SYSexists(h.data("applications/Vostrelian/KelvoPlayer015.desktop").c_str()));
}

TEST_F(UNI_UninstallTest, ManifestReaderLimits)
{
    std::vector<UNI_Record> records;
    std::string error;
    const std::string digest(64, 'a');
    // Ten records by kind, of which eight are kept: the AppPath line and the bare "File" without a
    // path yield none, nor does the comment. The kept ones are /a, /b, /c, /d, /e, /f and the two
    // Cache lines, as 0 to 7. The last line has no newline and must still be read.
    std::string text = "# comment\nFile\t/a\tprogram\t12\t" + digest +
                       "\nFolder\t/b\nAppPath\tx\t/y\n"
                       "File\nFile\t/c\tx\t12\tnot-a-digest\textra\n"
                       "File\t/d\tx\t-3\t" + digest + "\nFolder\t/e\tdesktop\tbefore\n"
                       "Folder\t/f\tprogram\tmade\nCache\t/g/share/mime\tmime\tbefore\n"
                       "Cache\t/g/share/applications\tlaunchers\tmade";
    ASSERT_EQ(UNIparseManifest(text.data(), text.size(), records, error), 1);
    // An ASSERT, because the checks below index up to records[7].
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].path, "/a");
    EXPECT_EQ(records[0].what, "program");
    EXPECT_EQ(records[0].size, 12);
    EXPECT_EQ(records[0].digest, digest);
    EXPECT_EQ(records[1].kind, UNI_Record::FOLDER_RECORD);
    // With no fourth field a folder does not count as there before; the word "before" has to be
    // present.
    EXPECT_FALSE(records[1].before);
    // A digest or size that is not well formed is none at all.
    EXPECT_EQ(records[2].what, "x");
    // Size and digest stand or fall together. /c has a good size, 12, but a bad digest and ends
    // with -1; /d has a good digest but the size -3 and ends with no digest.
    EXPECT_EQ(records[2].size, -1);
    EXPECT_EQ(records[2].digest, "");
    EXPECT_EQ(records[3].digest, "");
    EXPECT_TRUE(records[4].before);
    EXPECT_FALSE(records[5].before);
    EXPECT_EQ(records[6].kind, UNI_Record::CACHE_RECORD);
    EXPECT_EQ(records[6].what, "mime");
    EXPECT_TRUE(records[6].before);
    EXPECT_EQ(records[7].what, "launchers");
    EXPECT_FALSE(records[7].before);

    // The manifest is not trusted: past its bounds it is refused, not held
    // and checked whole.
    std::string big(size_t(UNI_MAX_MANIFEST_BYTES) + 1, '#');
    // One byte over the bound. The text is a single long comment line and holds no record, so
    // nothing but its length can make the call return 0.
    EXPECT_EQ(UNIparseManifest(big.data(), big.size(), records, error), 0);
    std::string many;
    // The <= makes one record more than allowed. The lines are ten bytes each, so the record bound
    // is met before the byte bound, as the error text confirms.
    for (int i = 0; i <= UNI_MAX_RECORDS; i++)
        many += "File\t/f\tp\n";
    EXPECT_EQ(UNIparseManifest(many.data(), many.size(), records, error), 0);
    // A refused manifest leaves no partial list behind that a caller could go on to act on.
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(error, "the manifest holds too many records");
}

// Hostile manifests against stand-ins of the system folders: a tmp-like
// folder, a library folder, a home-like folder with its user's folders,
// each holding files of others from before the manifest. Whatever the
// manifest says, none of them is removed, and nothing of the manifest
// reaches the output raw.
TEST_F(UNI_UninstallTest, HostileRootsRemoveNoVictim)
{
    kvtest::ScratchDir scratch;
    UTsetEnv("HOME", scratch.file("home").c_str());
    UTsetEnv("XDG_DATA_HOME", scratch.file("home/.local/share").c_str());
    UTsetEnv("XDG_CONFIG_HOME", scratch.file("home/.config").c_str());
    UTunsetEnv("XDG_DESKTOP_DIR");
    const std::string sys = scratch.file("sys");    // stands for "/"
    const std::string tmp = sys + "/tmp";           // for "/tmp"
    const std::string lib = sys + "/usr/lib/x86_64-linux-gnu";
    const std::string home = scratch.file("home");  // $HOME
    const std::string work = home + "/Documents/Work";
    const std::string apps = sys + "/apps";
    const std::string good = apps + "/vendor/kelvo"; // an install's root
    const std::string stage = sys + "/stage";
    // Parents stand before their children, so each folder can be made in a single step.
    for (const std::string &d :
         {sys, tmp, tmp + "/shared", sys + "/usr", sys + "/usr/lib", lib, home,
          home + "/Desktop", home + "/Documents", work, apps, apps + "/vendor", good,
          good + "/bin", stage, stage + "/usr", stage + "/usr/lib", scratch.file("m")})
        SYSmkdir(d.c_str());
    // Gives the temporary folder a second name under apps, to try a root and a file reached
    // through a link.
    ASSERT_EQ(symlink(tmp.c_str(), (apps + "/link").c_str()), 0);
    const std::vector<std::string> victims = {
        tmp + "/other-user.txt", tmp + "/shared/f.txt",   lib + "/libz.so.1",
        lib + "/libc.so.6",
        home + "/precious.txt",  work + "/report.txt",    home + "/Desktop/thesis.odt",
        apps + "/victim.txt",    stage + "/usr/lib/libc.so"};
    for (const std::string &v : victims)
        ASSERT_TRUE(kvtest::writeFile(v, "someone else's"));
    ASSERT_TRUE(kvtest::writeFile(good + "/bin/kelvoplayer", "x"));
    // The victims are older than any manifest below.
    usleep(50000);
    const std::vector<std::string> systemFolders = {
        "/", sys, sys + "/usr", sys + "/usr/local", sys + "/opt", sys + "/etc", home, tmp};
    // Work lies in Documents and is itself not listed; its case shows that a folder below a user
    // folder is refused too.
    const std::vector<std::string> userFolders = {home + "/Desktop", home + "/Documents"};
    // Each part is 200 characters, a length usual file systems accept for one name, so it is the
    // path as a whole that is too long. The folder is not created.
    std::string longRoot = apps;
    while (longRoot.size() <= size_t(UNI_MAX_PATH))
        longRoot += "/" + std::string(200, 'd');
    // Records made this way carry the true size and digest, so a refusal cannot be put down to a
    // mismatch.
    auto rec = [](const std::string &p, const char *what) { return fileRecord(p, what); };
    // The folder records a valid root needs, for the cases where something else is wrong.
    const std::string goodFolders =
        "Folder\t" + good + "\tprogram\tmade\nFolder\t" + good + "/bin\tprogram\tmade\n";
    const std::string thesis = home + "/Desktop/thesis.odt";

    // Each case gives a manifest and the end of the line it must bring forth. Where the root
    // itself is on trial, the manifest mostly lies in that root, since one lying elsewhere is
    // refused for that alone, as the case of the good root with its manifest in "m" shows.
    struct Case {
        const char *name;
        std::string records;
        std::string manifestIn; // the folder the manifest lies in
        // Set for a staged install: the manifest's paths then count from this folder, so
        // /usr/lib/libc.so means the file below stage.
        std::string destDir;
        std::string want;
    } cases[] = {
        {"the temporary folder as root",
         "Root\t" + tmp + "\nFolder\t" + tmp + "\tprogram\tmade\n" +
             rec(tmp + "/other-user.txt", "program"),
         tmp, "", "No installation root: " + tmp + ": a system folder."},
        {"a folder directly in the temporary folder",
         "Root\t" + tmp + "/shared\nFolder\t" + tmp + "/shared\tprogram\tmade\n" +
             rec(tmp + "/shared/f.txt", "program"),
         tmp + "/shared", "", "a system folder."},
        {"a library folder holding other files",
         "Root\t" + lib + "\nFolder\t" + lib + "\tprogram\tmade\n" +
             rec(lib + "/libz.so.1", "program"),
         lib, "",
         "No installation root: " + lib + ": holds " + lib +
             "/libc.so.6, which the manifest does not name, from before the install."},
        {"a user's own folder",
         "Root\t" + work + "\nFolder\t" + work + "\tprogram\tmade\n" +
             rec(work + "/report.txt", "program"),
         work, "", "No installation root: " + work + ": a user's own folder."},
        {"the home folder as root",
         "Root\t" + home + "\nFolder\t" + home + "\tprogram\tmade\n" +
             rec(home + "/precious.txt", "program"),
         home, "", "a system folder."},
        {"the system's top folder as root, with a launcher record",
         "Root\t/\nFolder\t/\tprogram\tmade\n" + rec(thesis, "launcher"),
         scratch.file("m"), "", "No installation root: /: a system folder."},
        {"no root, a launcher record",
         rec(thesis, "launcher"), scratch.file("m"), "",
         "No installation root: the manifest names no root."},
        {"a root the install did not make",
         "Root\t" + apps + "/vendor\n" + rec(apps + "/victim.txt", "program"),
         apps + "/vendor", "", "not a folder the install made."},
        {"a root that was there before",
         "Root\t" + good + "\nFolder\t" + good + "\tprogram\tbefore\n" +
             rec(good + "/bin/kelvoplayer", "program"),
         good, "", "a folder that was there before the install."},
        {"two roots",
         "Root\t" + good + "\nFolder\t" + good + "\tprogram\tmade\nRoot\t" + apps +
             "\nFolder\t" + apps + "\tprogram\tmade\n" + rec(apps + "/victim.txt", "program"),
         good, "", "No installation root: the manifest names more than one root."},
        {"a root longer than a path may be",
         "Root\t" + longRoot + "\nFolder\t" + longRoot + "\tprogram\tmade\n" +
             rec(apps + "/victim.txt", "program"),
         scratch.file("m"), "", "not an absolute path."},
        {"a root through a link to the temporary folder",
         "Root\t" + apps + "/link\nFolder\t" + apps + "/link\tprogram\tmade\n" +
             rec(tmp + "/other-user.txt", "program"),
         tmp, "", "a system folder."},
        {"control characters",
         "Root\t" + apps + "/\x1b]0;owned\x07\nFolder\t" + apps +
             "/\x1b]0;owned\x07\tprogram\tmade\nFile\t" + tmp + "/other-user.txt\x1b[2J\n",
         scratch.file("m"), "", "not an absolute path."},
        {"a staged root that is a system folder",
         "Root\t/usr\nFolder\t/usr\tprogram\tmade\nFolder\t/usr/lib\tprogram\tmade\n"
         "File\t/usr/lib/libc.so\tprogram\n",
         stage, stage, "a system folder."},
        {"a good root, the manifest outside it, a launcher record",
         "Root\t" + good + "\n" + goodFolders +
             rec(good + "/bin/kelvoplayer", "program") + rec(thesis, "launcher"),
         scratch.file("m"), "",
         "No installation root: " + good + ": the manifest does not lie in the root it names."},
        {"a good root with records outside it",
         "Root\t" + good + "\n" + goodFolders +
             rec(good + "/bin/kelvoplayer", "program") + rec(tmp + "/other-user.txt", "program") +
             "File\t" + good + "/../../../tmp/shared/f.txt\tprogram\n" +
             rec(thesis, "launcher") + "Folder\t" + home + "\tprogram\tmade\n" +
             rec(apps + "/link/other-user.txt", "program") + "File\t" + tmp +
             "/a\x1b[2Jb\x9b\tprogram\n",
         good, "", "Refused " + tmp + "/other-user.txt: outside the installation."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string manifest = c.manifestIn + "/hostile.manifest";
        ASSERT_TRUE(kvtest::writeFile(manifest, c.records));
        UNI_Options options;
        // With a destDir the manifest path is given as seen from inside it: stage +
        // "/hostile.manifest" becomes "/hostile.manifest".
        options.manifest = c.destDir.empty() ? manifest : manifest.substr(c.destDir.size());
        options.destDir = c.destDir;
        options.systemFolders = systemFolders;
        options.userFolders = userFolders;
        std::vector<std::string> said;
        options.line = [&](const std::string &l) { said.push_back(l); };
        UNI_Result result = UNIuninstall(options);
        EXPECT_FALSE(result.complete);
        // The closing text joins the lines, so the searches and the control character check below
        // cover it too.
        said.push_back(result.text);
        std::string all;
        for (const std::string &l : said)
            all += l + "\n";
        // The newline pins the text to the end of a line; some cases give just the reason and
        // leave the path before it open.
        EXPECT_NE(all.find(c.want + "\n"), std::string::npos) << all;
        EXPECT_NE(all.find("Nothing was removed.\n"), std::string::npos) << all;
        for (const std::string &v : victims)
            EXPECT_TRUE(SYSexists(v.c_str())) << v;
        EXPECT_TRUE(SYSexists((good + "/bin/kelvoplayer").c_str()));
        // Unsigned, since a plain char may be signed, and a byte such as 0x9b would then be
        // negative and pass for one below 0x20. Newlines are let through because the closing text
        // spans several lines; a tab counts as raw.
        for (const std::string &l : said)
            for (unsigned char ch : l)
                EXPECT_FALSE((ch < 0x20 && ch != '\n') || ch == 0x7f)
                    << "raw control character in: " << l;
        // Several cases share a folder, and a manifest left behind would be a foreign file there
        // for the next one.
        SYSremoveFile(manifest.c_str());
    }
    // The link must outlive the cases as well as the files behind it.
    EXPECT_TRUE(SYSisLink((apps + "/link").c_str()));
}
