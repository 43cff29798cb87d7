// The install step and the uninstaller together, as a packager, a system
// integrator and a user meet them, in throwaway trees (a fake home with
// its data folders, a staging folder, a prefix): the build installed into
// a staging folder (DESTDIR), into a prefix and into the user's own
// prefix, the manifest it writes checked against what landed on disk (the
// digests by the system's own tool), user files and other programs' files
// put beside the installation, and the installed uninstaller run on it.
#include "uninstaller/UNI_Uninstall.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvTestSupport.h"

namespace fs = std::filesystem;

namespace {

const char *const thePrefix = "/usr/local";
const std::string theRoot = std::string(thePrefix) + "/lib/kelvoplayer";

std::string fileRecord(const std::string &path, const std::string &named, const char *what)
{
    std::string bytes;
    kvtest::readFile(path, bytes);
    return "File\t" + named + "\t" + what + "\t" + std::to_string(bytes.size()) + "\t" +
           UTsha256Hex(bytes.data(), bytes.size()) + "\n";
}

// Runs a shell command line; its status, and its output in out (only this
// command's).
int sh(const std::string &cmd, std::string &out)
{
    out.clear();
    return kvtest::runCommand(cmd, &out);
}

// Every file (or link) below a folder, named from it.
std::vector<std::string> filesBelow(const std::string &top)
{
    std::vector<std::string> out;
    if (!SYSisDirectory(top.c_str()))
        return out;
    for (auto &e : fs::recursive_directory_iterator(top))
        if (!e.is_directory() || e.is_symlink())
            out.push_back(e.path().string().substr(top.size()));
    std::sort(out.begin(), out.end());
    return out;
}

// Every entry below a folder, folders too, by its full path.
std::set<std::string> treeBelow(const std::string &top)
{
    std::set<std::string> out;
    if (SYSisDirectory(top.c_str()))
        for (auto &e : fs::recursive_directory_iterator(top))
            out.insert(e.path().string());
    return out;
}

// The lines of a dry run that name paths.
std::set<std::string> listedPaths(const std::string &out)
{
    std::set<std::string> listed;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        if (!line.empty() && line[0] == '/')
            listed.insert(line);
    }
    return listed;
}

// A type package and a launcher of another program, with the databases
// the desktop's tools make of them.
void addOtherProgram(const std::string &share, bool refresh)
{
    fs::create_directories(share + "/mime/packages");
    fs::create_directories(share + "/applications");
    kvtest::writeFile(share + "/mime/packages/other.xml",
                      "<?xml version=\"1.0\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                      "  <mime-type type=\"application/x-other\">\n"
                      "    <comment>Other</comment>\n    <glob pattern=\"*.oth\"/>\n"
                      "  </mime-type>\n</mime-info>\n");
    kvtest::writeFile(share + "/applications/other.desktop",
                      "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                      "MimeType=application/x-other;\n");
    if (refresh) {
        kvtest::runCommand("update-mime-database '" + share + "/mime' >/dev/null 2>&1");
        kvtest::runCommand("update-desktop-database '" + share + "/applications'");
    }
}

class UNI_InstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The uninstaller's per-user steps touch only this home.
        home = scratch.file("home");
        UTsetEnv("HOME", home.c_str());
        UTsetEnv("XDG_DATA_HOME", (home + "/.local/share").c_str());
        UTsetEnv("XDG_CONFIG_HOME", (home + "/.config").c_str());
        UTunsetEnv("XDG_DESKTOP_DIR");
        UTunsetEnv("XDG_DATA_DIRS");
        SYSmkdir(home.c_str());
        stage = scratch.file("stage");
        for (const char *p : {"bin/kelvoplayer", "bin/kvpack", "bin/uninstaller",
                              "bin/kelvoctlhost", "lib/libnpkelvo.so"})
            if (!SYSexists((kvtest::buildDir() + "/" + p).c_str()))
                GTEST_SKIP() << p << " is not built";
    }
    // Installs below the stage, or straight into prefix with an empty
    // stage. Answers the install step's status; its output goes to *out.
    int install(const std::string &prefix = thePrefix, bool staged = true,
                std::string *out = nullptr)
    {
        std::string text;
        const std::string dest = staged ? "DESTDIR='" + stage + "' " : "DESTDIR= ";
        int rc = sh(dest + "cmake --install '" + kvtest::buildDir() + "' --prefix '" +
                        prefix + "' 2>&1",
                    text);
        if (out)
            *out = text;
        return rc;
    }
    // The manifest's records of a kind, as installed (without the stage).
    std::vector<UNI_Record> manifest(const std::string &path)
    {
        std::string text;
        EXPECT_TRUE(kvtest::readFile(path, text)) << path;
        std::vector<UNI_Record> all;
        std::string error;
        EXPECT_EQ(UNIparseManifest(text.data(), text.size(), all, error), 1);
        return all;
    }
    std::vector<std::string> paths(const std::vector<UNI_Record> &all, UNI_Record::Kind kind)
    {
        std::vector<std::string> out;
        for (const UNI_Record &r : all)
            if (r.kind == kind)
                out.push_back(r.path);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> records(UNI_Record::Kind kind)
    {
        return paths(manifest(stage + theRoot + "/install.manifest"), kind);
    }
    // Runs an installed uninstaller with an answer on its input.
    int uninstall(const std::string &program, const std::string &args,
                  const std::string &answer, std::string &out)
    {
        return sh("printf '" + answer + "' | '" + program + "' " + args + " 2>&1", out);
    }
    int uninstallStaged(const std::string &answer, std::string &out,
                        const std::string &more = "")
    {
        return uninstall(stage + theRoot + "/bin/uninstaller", "--destdir '" + stage + "' " + more,
                         answer, out);
    }

    kvtest::SavedEnv env{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR",
                         "XDG_DATA_DIRS"};
    kvtest::ScratchDir scratch;
    std::string home, stage;
};

} // namespace

TEST_F(UNI_InstallTest, ManifestListsExactlyWhatWasInstalledWithItsDigests)
{
    ASSERT_EQ(install(), 0);
    const std::vector<UNI_Record> all = manifest(stage + theRoot + "/install.manifest");
    const std::vector<std::string> files = paths(all, UNI_Record::FILE_RECORD);
    EXPECT_EQ(files, filesBelow(stage));
    EXPECT_EQ(paths(all, UNI_Record::ROOT_RECORD), std::vector<std::string>{theRoot});
    EXPECT_EQ(paths(all, UNI_Record::PREFIX_RECORD), std::vector<std::string>{thePrefix});
    const std::set<std::string> have(files.begin(), files.end());
    for (const std::string &p :
         {theRoot + "/bin/kelvoplayer", theRoot + "/bin/kvpack",
          theRoot + "/bin/uninstaller", theRoot + "/bin/kelvoctlhost",
          theRoot + "/install.manifest", theRoot + "/kelvo/config/resources",
          std::string(thePrefix) + "/lib/mozilla/plugins/libnpkelvo.so",
          std::string(thePrefix) + "/share/applications/kelvoplayer.desktop",
          std::string(thePrefix) + "/share/mime/packages/kelvoplayer.xml",
          std::string(thePrefix) + "/share/icons/hicolor/48x48/apps/kelvoplayer.png",
          std::string(thePrefix) +
              "/share/icons/hicolor/48x48/mimetypes/application-x-vostr.kelvoplayer.png"})
        EXPECT_TRUE(have.count(p)) << p;
    // Each file's size and digest, by the system's own tool; the manifest
    // alone carries none (it is the file the uninstaller reads).
    std::string list, out;
    for (const UNI_Record &r : all)
        if (r.kind == UNI_Record::FILE_RECORD && r.what != "manifest")
            list += " '" + stage + r.path + "'";
    ASSERT_EQ(sh("sha256sum" + list, out), 0);
    size_t pos = 0;
    for (const UNI_Record &r : all) {
        if (r.kind != UNI_Record::FILE_RECORD)
            continue;
        SCOPED_TRACE(r.path);
        if (r.what == "manifest") {
            EXPECT_EQ(r.path, theRoot + "/install.manifest");
            EXPECT_EQ(r.digest, "");
            continue;
        }
        const size_t nl = out.find('\n', pos);
        const std::string line = out.substr(pos, nl - pos);
        pos = nl + 1;
        EXPECT_EQ(line, r.digest + "  " + stage + r.path);
        EXPECT_EQ(r.size, (long long)fs::file_size(stage + r.path));
    }
    // The player keeps the resources and the default synth appended to
    // its file: it is installed whole, never stripped.
    EXPECT_EQ(fs::file_size(stage + theRoot + "/bin/kelvoplayer"),
              fs::file_size(kvtest::buildDir() + "/bin/kelvoplayer"));
    // Every folder recorded was made by the step in the empty stage: the
    // root and below, and the shared folders of the layout; never the
    // prefix itself.
    for (const UNI_Record &r : all) {
        if (r.kind != UNI_Record::FOLDER_RECORD)
            continue;
        SCOPED_TRACE(r.path);
        EXPECT_TRUE(SYSisDirectory((stage + r.path).c_str()));
        EXPECT_FALSE(r.before);
        EXPECT_NE(r.path, thePrefix);
        EXPECT_EQ(r.path.compare(0, strlen(thePrefix) + 1, std::string(thePrefix) + "/"), 0);
    }
    // The launcher and the type pass the desktop's own tools.
    const std::string desktop = stage + thePrefix + "/share/applications/kelvoplayer.desktop";
    EXPECT_EQ(sh("desktop-file-validate '" + desktop + "' 2>&1", out), 0)
        << out;
    std::string text;
    ASSERT_TRUE(kvtest::readFile(desktop, text));
    EXPECT_NE(text.find("Exec=\"" + theRoot + "/bin/kelvoplayer\" %f\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("MimeType=application/x-vostr.kelvoplayer;\n"), std::string::npos);
    // The installed uninstaller's dry run names exactly the manifest's
    // files and folders, below the stage.
    ASSERT_EQ(sh("'" + stage + theRoot + "/bin/uninstaller' --dry-run "
                                 "--destdir '" + stage + "'", out),
              0)
        << out;
    std::vector<std::string> listed, want;
    pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        if (line.compare(0, stage.size(), stage) == 0)
            listed.push_back(line.substr(stage.size()));
    }
    for (const auto &v : {records(UNI_Record::FILE_RECORD), records(UNI_Record::FOLDER_RECORD)})
        want.insert(want.end(), v.begin(), v.end());
    std::sort(listed.begin(), listed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want) << out;
    EXPECT_EQ(files, filesBelow(stage)) << "a dry run removed something";
}

TEST_F(UNI_InstallTest, UninstallRemovesExactlyTheInstalledFiles)
{
    // A system whose shared folders hold other programs' files before the
    // install.
    const std::vector<std::string> planted = {
        std::string(thePrefix) + "/share/applications/other.desktop",
        std::string(thePrefix) + "/lib/mozilla/plugins/libother.so",
        std::string(thePrefix) + "/share/icons/hicolor/48x48/apps/other.png",
        std::string(thePrefix) + "/bin/mytool",
        std::string(thePrefix) + "/lib/kelvoplayer-notes.txt"};
    for (const std::string &p : planted) {
        fs::create_directories(fs::path(stage + p).parent_path());
        ASSERT_TRUE(kvtest::writeFile(stage + p, "mine"));
    }
    ASSERT_EQ(install(), 0);
    const std::vector<std::string> files = records(UNI_Record::FILE_RECORD);
    for (const std::string &p : planted)
        EXPECT_EQ(std::count(files.begin(), files.end(), p), 0) << p;
    std::string out;
    ASSERT_EQ(uninstallStaged("ok\\n", out), 0) << out;
    // One line for each step, the desktop link and the path and uninstall
    // records this install does not make too: what is not there counts as
    // removed.
    EXPECT_NE(out.find("Removed Startup menu.\nRemoved Desktop Link.\n"
                       "Removed File Assocations.\nRemoved Path Registry.\n"
                       "Removed Uninstall Registry.\nRemoved File Components.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nUninstallation Complete\n"), std::string::npos) << out;
    for (const std::string &f : files)
        EXPECT_FALSE(SYSexists((stage + f).c_str())) << f;
    EXPECT_FALSE(SYSisDirectory((stage + theRoot).c_str()));
    std::vector<std::string> left = filesBelow(stage), want = planted;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
    // The shared folders the step made are gone; those that were there
    // before stay.
    EXPECT_FALSE(SYSisDirectory((stage + thePrefix + "/share/icons/hicolor/48x48/mimetypes").c_str()));
    EXPECT_FALSE(SYSisDirectory((stage + thePrefix + "/share/mime").c_str()));
    EXPECT_TRUE(SYSisDirectory((stage + thePrefix + "/lib/mozilla/plugins").c_str()));
}

TEST_F(UNI_InstallTest, UserFilesInsideTheRootKeepTheirFolders)
{
    ASSERT_EQ(install(), 0);
    const std::vector<std::string> files = records(UNI_Record::FILE_RECORD);
    const std::string mine = theRoot + "/kelvo/my-notes.txt";
    ASSERT_TRUE(kvtest::writeFile(stage + mine, "mine"));
    std::string out;
    // What stays (the user's folders) is reported, and the status says so.
    EXPECT_EQ(uninstallStaged("OK\\n", out), 1) << out;
    for (const std::string &f : files)
        EXPECT_FALSE(SYSexists((stage + f).c_str())) << f;
    EXPECT_TRUE(SYSexists((stage + mine).c_str()));
    EXPECT_NE(out.find("Uninstallation Incomplete"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + stage + theRoot + "/kelvo\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + stage + theRoot + "\n"), std::string::npos) << out;
    EXPECT_EQ(filesBelow(stage), std::vector<std::string>{mine});
}

// A copy of the real manifest inside the real root, with records added
// that name the user's files and other programs' files, digests and all,
// run with --manifest: refused, and nothing at all removed.
TEST_F(UNI_InstallTest, ExtraRecordsInACopyOfTheManifestRemoveNothing)
{
    const std::string p = std::string(thePrefix);
    const std::vector<std::string> others = {
        p + "/lib/mozilla/plugins/libother.so", p + "/share/applications/other.desktop",
        p + "/share/icons/hicolor/48x48/apps/other.png",
        p + "/share/mime/packages/other.xml"};
    for (const std::string &o : others) {
        fs::create_directories(fs::path(stage + o).parent_path());
        ASSERT_TRUE(kvtest::writeFile(stage + o, "another program's"));
    }
    // A user's file of the staged system.
    const std::string thesis = "/home/user/Desktop/thesis.odt";
    fs::create_directories(stage + "/home/user/Desktop");
    ASSERT_TRUE(kvtest::writeFile(stage + thesis, "my thesis"));
    ASSERT_EQ(install(), 0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(stage + theRoot + "/install.manifest", text));
    for (const std::string &o : others)
        text += fileRecord(stage + o, o, "launcher");
    text += fileRecord(stage + thesis, thesis, "launcher");
    ASSERT_TRUE(kvtest::writeFile(stage + theRoot + "/extra.manifest", text));
    const std::vector<std::string> before = filesBelow(stage);
    std::string out;
    EXPECT_EQ(uninstallStaged("ok\\n", out, "--manifest '" + theRoot + "/extra.manifest'"), 1)
        << out;
    for (const std::string &o : others)
        EXPECT_NE(out.find("Refused " + stage + o + ": not a file this program installs.\n"),
                  std::string::npos)
            << out;
    EXPECT_NE(out.find("Refused " + stage + thesis + ": outside the installation.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Nothing was removed.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Removed "), std::string::npos) << out;
    EXPECT_EQ(filesBelow(stage), before);
}

// A file changed or swapped for a link after the install: its record is
// refused and nothing is removed.
TEST_F(UNI_InstallTest, AFileChangedOrSwappedAfterTheInstallRemovesNothing)
{
    const std::string mine = scratch.file("mine.txt");
    ASSERT_TRUE(kvtest::writeFile(mine, "the user's"));
    struct Case {
        const char *name;
        std::string path; // as installed
        bool link;
        const char *reason;
    } cases[] = {{"a resource edited", theRoot + "/kelvo/config/resources", false,
                  "changed since the install"},
                 {"a program swapped for a link", theRoot + "/bin/kvpack", true,
                  "a symbolic link"},
                 {"the launcher edited",
                  std::string(thePrefix) + "/share/applications/kelvoplayer.desktop", false,
                  "changed since the install"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(stage);
        ASSERT_EQ(install(), 0);
        const std::string staged = stage + c.path;
        if (c.link) {
            ASSERT_EQ(unlink(staged.c_str()), 0);
            ASSERT_EQ(symlink(mine.c_str(), staged.c_str()), 0);
        } else {
            std::string bytes;
            ASSERT_TRUE(kvtest::readFile(staged, bytes));
            bytes[bytes.size() / 2] ^= 1; // same size, other content
            ASSERT_TRUE(kvtest::writeFile(staged, bytes));
        }
        const std::vector<std::string> before = filesBelow(stage);
        std::string out;
        EXPECT_EQ(uninstallStaged("ok\\n", out), 1) << out;
        EXPECT_NE(out.find("Refused " + staged + ": " + c.reason + ".\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("Nothing was removed.\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Removed "), std::string::npos) << out;
        EXPECT_EQ(filesBelow(stage), before);
        std::string bytes;
        EXPECT_TRUE(kvtest::readFile(mine, bytes) && bytes == "the user's");
    }
}

// Run by a user who may not change the installation's folders: nothing is
// removed, nothing is said to be removed, and the status is not 0.
TEST_F(UNI_InstallTest, AUserWithoutTheRightToRemoveRemovesNothing)
{
    ASSERT_EQ(install(), 0);
    const std::vector<std::string> before = filesBelow(stage);
    std::string program = stage + theRoot + "/bin/uninstaller";
    std::string run = "printf 'ok\\n' | '" + program + "' --destdir '" + stage + "' 2>&1";
    if (geteuid() == 0) {
        // Another user: the tree is readable (its digests can be read) but
        // not theirs to change.
        if (!kvtest::haveProgram("setpriv"))
            GTEST_SKIP() << "no setpriv to run as another user";
        ASSERT_EQ(kvtest::runCommand("chmod -R a+rX '" + scratch.path() + "'"), 0);
        run = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \"" + run + "\"";
    } else {
        ASSERT_EQ(kvtest::runCommand("chmod -R a-w '" + stage + "'"), 0);
    }
    std::string out;
    EXPECT_EQ(sh("HOME='" + home + "' " + run, out), 1) << out;
    if (geteuid() != 0)
        kvtest::runCommand("chmod -R u+w '" + stage + "'");
    EXPECT_NE(out.find(": you may not remove it (its folder is not yours to change).\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Nothing was removed.\n"), std::string::npos) << out;
    // Every file is the one installed: the final text blames the rights,
    // never a manifest that would not match the disk.
    EXPECT_NE(out.find("Nothing was removed, for these reasons: \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("does not match"), std::string::npos) << out;
    EXPECT_EQ(out.find("Removed "), std::string::npos) << out;
    EXPECT_EQ(filesBelow(stage), before);
}

// A blank in the prefix is carried by the launcher's quotes.
TEST_F(UNI_InstallTest, ABlankInThePrefixIsCarriedByTheLauncher)
{
    const std::string prefix = "/opt/my kelvo";
    ASSERT_EQ(install(prefix), 0);
    const std::string desktop = stage + prefix + "/share/applications/kelvoplayer.desktop";
    std::string text, out;
    ASSERT_TRUE(kvtest::readFile(desktop, text));
    EXPECT_NE(text.find("Exec=\"" + prefix + "/lib/kelvoplayer/bin/kelvoplayer\" %f\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(sh("desktop-file-validate '" + desktop + "' 2>&1", out), 0) << out;
    EXPECT_EQ(uninstall(stage + prefix + "/lib/kelvoplayer/bin/uninstaller",
                        "--destdir '" + stage + "'", "ok\\n", out),
              0)
        << out;
    EXPECT_TRUE(filesBelow(stage).empty());
}

// Installed into a prefix of its own: the desktop learns the type and its
// default, and after the uninstall knows neither.
TEST_F(UNI_InstallTest, APrefixInstallRefreshesTheDesktopDatabasesBothWays)
{
    for (const char *tool : {"update-mime-database", "update-desktop-database", "xdg-mime"})
        if (!kvtest::haveProgram(tool))
            GTEST_SKIP() << "no " << tool;
    const std::string prefix = scratch.file("prefix");
    ASSERT_EQ(install(prefix, false), 0);
    const std::string root = prefix + "/lib/kelvoplayer";
    std::string out;
    const std::string synth = home + "/x.kvs";
    ASSERT_TRUE(kvtest::writeFile(synth, "synth"));
    const std::string query = "XDG_DATA_DIRS='" + prefix + "/share:/usr/share' HOME='" + home +
                              "' XDG_DATA_HOME='" + home + "/.local/share' xdg-mime query ";
    ASSERT_EQ(sh(query + "filetype '" + synth + "'", out), 0);
    EXPECT_EQ(out, "application/x-vostr.kelvoplayer\n");
    sh(query + "default application/x-vostr.kelvoplayer", out);
    EXPECT_EQ(out, "kelvoplayer.desktop\n");

    ASSERT_EQ(uninstall(root + "/bin/uninstaller", "", "ok\\n", out), 0) << out;
    EXPECT_NE(out.find("\nUninstallation Complete\n"), std::string::npos) << out;
    sh(query + "filetype '" + synth + "'", out);
    EXPECT_NE(out, "application/x-vostr.kelvoplayer\n");
    sh(query + "default application/x-vostr.kelvoplayer", out);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(SYSisDirectory(root.c_str()));
}

// Installed straight into a prefix and uninstalled again, the tree the
// install found is there again, entry for entry: the folders it made
// (the prefix's lib and share among them) and the databases it made go,
// the folders and databases that were there before stay (the databases
// refreshed: they no longer know the type). The dry run lists exactly what
// the real run then removes.
TEST_F(UNI_InstallTest, AnUninstallLeavesTheTreeTheInstallFound)
{
    const bool tools =
        kvtest::haveProgram("update-mime-database") && kvtest::haveProgram("update-desktop-database");
    struct Case {
        const char *name;
        bool perUser;   // into the user's own ~/.local, else a prefix of its own
        int installs;   // one install, or a second over the first
        bool databases; // the prefix holds another program's databases before
    } cases[] = {{"an empty prefix", false, 1, false},
                 {"an empty ~/.local", true, 1, false},
                 {"an empty prefix installed twice", false, 2, false},
                 {"an empty ~/.local installed twice", true, 2, false},
                 {"a prefix with another program's databases", false, 1, true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.databases && !tools)
            continue;
        const std::string top = scratch.file("case" + std::to_string(n++));
        fs::remove_all(top);
        const std::string prefix = c.perUser ? top + "/.local" : top + "/prefix";
        fs::create_directories(prefix);
        // The user's own prefix is the one the install and the uninstaller
        // find through the home.
        UTsetEnv("HOME", top.c_str());
        UTsetEnv("XDG_DATA_HOME", (top + "/.local/share").c_str());
        UTsetEnv("XDG_CONFIG_HOME", (top + "/.config").c_str());
        if (c.databases)
            addOtherProgram(prefix + "/share", true);
        const std::set<std::string> found = treeBelow(top);
        for (int i = 0; i < c.installs; i++)
            ASSERT_EQ(install(prefix, false), 0);
        const std::string program = prefix + "/lib/kelvoplayer/bin/uninstaller";
        const std::set<std::string> installed = treeBelow(top);
        std::string out;
        ASSERT_EQ(sh("'" + program + "' --dry-run", out), 0) << out;
        const std::set<std::string> listed = listedPaths(out);
        EXPECT_EQ(treeBelow(top), installed) << "a dry run removed something";
        ASSERT_EQ(uninstall(program, "", "ok\\n", out), 0) << out;
        EXPECT_NE(out.find("\nUninstallation Complete\n"), std::string::npos) << out;
        const std::set<std::string> left = treeBelow(top);
        // What differs, both ways, so that a failure names it.
        auto unlike = [](const std::set<std::string> &a, const std::set<std::string> &b) {
            std::vector<std::string> out;
            std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                          std::back_inserter(out));
            return out;
        };
        EXPECT_EQ(unlike(left, found), std::vector<std::string>{});
        std::set<std::string> removed;
        for (const std::string &p : installed)
            if (!left.count(p))
                removed.insert(p);
        // A database that was there before is rewritten by its tool, which
        // drops its description of the type: that is the refresh's, not a
        // removal of the uninstaller's.
        if (c.databases)
            removed.erase(prefix + "/share/mime/application/x-vostr.kelvoplayer.xml");
        EXPECT_EQ(unlike(listed, removed), std::vector<std::string>{});
        if (c.databases) {
            // Refreshed, not removed: the other program's type and launcher
            // are still known, this program's are not.
            std::string globs, cache;
            ASSERT_TRUE(kvtest::readFile(prefix + "/share/mime/globs2", globs));
            EXPECT_NE(globs.find("application/x-other:*.oth"), std::string::npos) << globs;
            EXPECT_EQ(globs.find("kelvoplayer"), std::string::npos) << globs;
            ASSERT_TRUE(kvtest::readFile(prefix + "/share/applications/mimeinfo.cache", cache));
            EXPECT_NE(cache.find("application/x-other=other.desktop;"), std::string::npos)
                << cache;
            EXPECT_EQ(cache.find("kelvoplayer"), std::string::npos) << cache;
        }
    }
}

// The databases an install made stay, refreshed, while another program's
// package or launcher put in after the install needs them; the shared
// folders holding them stay, and the uninstall is still complete.
TEST_F(UNI_InstallTest, ADatabaseTheInstallMadeStaysWhileAnotherProgramNeedsIt)
{
    for (const char *tool : {"update-mime-database", "update-desktop-database"})
        if (!kvtest::haveProgram(tool))
            GTEST_SKIP() << "no " << tool;
    const std::string prefix = scratch.file("prefix");
    fs::create_directories(prefix);
    ASSERT_EQ(install(prefix, false), 0);
    addOtherProgram(prefix + "/share", false);
    std::string out;
    ASSERT_EQ(uninstall(prefix + "/lib/kelvoplayer/bin/uninstaller", "", "ok\\n", out), 0)
        << out;
    EXPECT_NE(out.find("\nUninstallation Complete\n"), std::string::npos) << out;
    EXPECT_FALSE(SYSisDirectory((prefix + "/lib").c_str()));
    std::string globs, cache;
    ASSERT_TRUE(kvtest::readFile(prefix + "/share/mime/globs2", globs));
    EXPECT_NE(globs.find("application/x-other:*.oth"), std::string::npos) << globs;
    EXPECT_EQ(globs.find("kelvoplayer"), std::string::npos) << globs;
    ASSERT_TRUE(kvtest::readFile(prefix + "/share/applications/mimeinfo.cache", cache));
    EXPECT_NE(cache.find("application/x-other=other.desktop;"), std::string::npos) << cache;
    EXPECT_EQ(cache.find("kelvoplayer"), std::string::npos) << cache;
    EXPECT_FALSE(SYSisDirectory((prefix + "/share/icons").c_str()));
}

// A prefix or staging folder a launcher or the shell cannot carry: the
// install ends with a clear message before it writes anything, through the
// install step and through the Makefile (which would otherwise expand a
// "$" itself).
TEST_F(UNI_InstallTest, PlacesALauncherCannotCarryAreRefusedBeforeAnythingIsWritten)
{
    const std::string base = scratch.file("places");
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    // The Makefile's cmake runs the check and nothing else: were the check
    // to let a place through, the rule's next step fails at once (and
    // leaves a mark) instead of building the program.
    std::string cmake;
    ASSERT_EQ(sh("command -v cmake", cmake), 0);
    cmake = cmake.substr(0, cmake.find('\n'));
    const std::string fake = scratch.file("fakebin"), mark = scratch.file("went-on");
    ASSERT_EQ(mkdir(fake.c_str(), 0700), 0);
    ASSERT_TRUE(kvtest::writeFile(fake + "/cmake", "#!/bin/sh\n"
                                                    "[ \"$1\" = -P ] && exec '" + cmake +
                                                        "' \"$@\"\n"
                                                        "touch '" + mark + "'\nexit 1\n"));
    ASSERT_EQ(chmod((fake + "/cmake").c_str(), 0755), 0);
    struct Case {
        const char *name;
        std::string prefix, destDir;
        const char *said;
    } cases[] = {
        {"a percent sign", base + "/a%b", "", "PREFIX holds \"%\""},
        {"a dollar sign", base + "/a$HOME", "", "PREFIX holds \"$\""},
        {"a double quote", base + "/a\"b", "", "PREFIX holds \"\"\""},
        {"a single quote", base + "/a'b", "", "PREFIX holds \"'\""},
        {"a backquote", base + "/a`b", "", "PREFIX holds \"`\""},
        {"a tab", base + "/a\tb", "", "PREFIX holds a control character"},
        {"a relative prefix", "rel/prefix", "", "PREFIX must be an absolute path"},
        {"a quote in the staging folder", "/usr/local", base + "/st'age",
         "DESTDIR holds \"'\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // The values reach the programs through the environment, whatever
        // they hold.
        UTsetEnv("KV_TEST_PREFIX", c.prefix.c_str());
        UTsetEnv("KV_TEST_DESTDIR", c.destDir.c_str());
        EXPECT_NE(sh("cd '" + base + "' && DESTDIR=\"$KV_TEST_DESTDIR\" cmake --install '" +
                         kvtest::buildDir() + "' --prefix \"$KV_TEST_PREFIX\" 2>&1",
                     out),
                  0);
        EXPECT_NE(out.find("Not installing: " + std::string(c.said)), std::string::npos) << out;
        const std::string nobuild = base + "/nobuild";
        EXPECT_NE(sh("PATH='" + fake + "':\"$PATH\" make -s -C '" + kvtest::sourceDir() +
                         "' install JOBS=1 BUILD='" + nobuild +
                         "' PREFIX=\"$KV_TEST_PREFIX\" DESTDIR=\"$KV_TEST_DESTDIR\" 2>&1",
                     out),
                  0);
        EXPECT_NE(out.find("Not installing: " + std::string(c.said)), std::string::npos) << out;
        EXPECT_TRUE(filesBelow(base).empty()) << "something was written";
        EXPECT_FALSE(SYSexists(mark.c_str())) << "the Makefile went on past the check";
        SYSremoveFile(mark.c_str());
    }
    UTunsetEnv("KV_TEST_PREFIX");
    UTunsetEnv("KV_TEST_DESTDIR");
}
