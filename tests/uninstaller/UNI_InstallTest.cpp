// The install step and the uninstaller together, as a packager and a user
// meet them: the build installed into a staging folder (DESTDIR), the
// manifest it writes checked against what landed on disk, user files put
// beside the installation, and the installed uninstaller run on it.
#include "uninstaller/UNI_Uninstall.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvTestSupport.h"

namespace fs = std::filesystem;

namespace {

const char *const thePrefix = "/usr/local";
const std::string theRoot = std::string(thePrefix) + "/lib/kelvoplayer";

class UNI_InstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The uninstaller's per-user steps touch only this home.
        UTsetEnv("HOME", scratch.file("home").c_str());
        UTsetEnv("XDG_DATA_HOME", scratch.file("home/.local/share").c_str());
        UTsetEnv("XDG_CONFIG_HOME", scratch.file("home/.config").c_str());
        SYSmkdir(scratch.file("home").c_str());
        stage = scratch.file("stage");
        for (const char *p : {"bin/kelvoplayer", "bin/kvpack", "bin/uninstaller",
                              "bin/kelvoctlhost", "lib/libnpkelvo.so"})
            if (!SYSexists((kvtest::buildDir() + "/" + p).c_str()))
                GTEST_SKIP() << p << " is not built";
    }
    void install()
    {
        std::string out;
        ASSERT_EQ(kvtest::runCommand("DESTDIR='" + stage + "' cmake --install '" +
                                         kvtest::buildDir() + "' --prefix " +
                                         thePrefix + " 2>&1",
                                     &out),
                  0)
            << out;
    }
    // The manifest's records of a kind, as installed (without the stage).
    std::vector<std::string> records(const char *kind)
    {
        std::string text;
        EXPECT_TRUE(kvtest::readFile(stage + theRoot + "/install.manifest", text));
        std::vector<UNI_Record> all;
        std::string error;
        EXPECT_EQ(UNIparseManifest(text.data(), text.size(), all, error), 1);
        std::vector<std::string> out;
        for (const UNI_Record &r : all) {
            const char *k = r.kind == UNI_Record::FILE_RECORD     ? "File"
                            : r.kind == UNI_Record::FOLDER_RECORD ? "Folder"
                            : r.kind == UNI_Record::ROOT_RECORD   ? "Root"
                                                                  : "Prefix";
            if (std::string(k) == kind)
                out.push_back(r.path);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every file (or link) below the stage, as installed.
    std::vector<std::string> filesOnDisk()
    {
        std::vector<std::string> out;
        if (!SYSisDirectory(stage.c_str()))
            return out;
        for (auto &e : fs::recursive_directory_iterator(stage))
            if (!e.is_directory() || e.is_symlink())
                out.push_back(e.path().string().substr(stage.size()));
        std::sort(out.begin(), out.end());
        return out;
    }
    int uninstall(const std::string &answer, std::string &out)
    {
        return kvtest::runCommand("printf '" + answer + "' | '" + stage + theRoot +
                                      "/bin/uninstaller' --destdir '" + stage + "'",
                                  &out);
    }

    kvtest::SavedEnv env{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    kvtest::ScratchDir scratch;
    std::string stage;
};

} // namespace

TEST_F(UNI_InstallTest, ManifestListsExactlyWhatWasInstalled)
{
    install();
    const std::vector<std::string> files = records("File");
    EXPECT_EQ(files, filesOnDisk());
    EXPECT_EQ(records("Root"), std::vector<std::string>{theRoot});
    EXPECT_EQ(records("Prefix"), std::vector<std::string>{thePrefix});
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
    // The player keeps the resources and the default synth appended to
    // its file: it is installed whole, never stripped.
    EXPECT_EQ(fs::file_size(stage + theRoot + "/bin/kelvoplayer"),
              fs::file_size(kvtest::buildDir() + "/bin/kelvoplayer"));
    // Every folder recorded was made by the step: the root and below, and
    // the shared folders the empty stage lacked; never the prefix itself.
    for (const std::string &d : records("Folder")) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(SYSisDirectory((stage + d).c_str()));
        EXPECT_NE(d, thePrefix);
        EXPECT_EQ(d.compare(0, strlen(thePrefix) + 1, std::string(thePrefix) + "/"), 0);
    }
    // The launcher and the type pass the desktop's own tools.
    std::string out;
    const std::string desktop =
        stage + thePrefix + "/share/applications/kelvoplayer.desktop";
    EXPECT_EQ(kvtest::runCommand("desktop-file-validate '" + desktop + "' 2>&1", &out), 0)
        << out;
    std::string text;
    ASSERT_TRUE(kvtest::readFile(desktop, text));
    EXPECT_NE(text.find("Exec=\"" + theRoot + "/bin/kelvoplayer\" %f\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("MimeType=application/x-vostr.kelvoplayer;\n"),
              std::string::npos);
    const std::string mime = scratch.file("mime");
    SYSmkdir(mime.c_str());
    SYSmkdir((mime + "/packages").c_str());
    ASSERT_EQ(kvtest::runCommand("cp '" + stage + thePrefix +
                                 "/share/mime/packages/kelvoplayer.xml' '" + mime +
                                 "/packages/' && update-mime-database '" + mime +
                                 "' 2>&1", &out),
              0)
        << out;
    EXPECT_TRUE(SYSexists((mime + "/application/x-vostr.kelvoplayer.xml").c_str()));
    ASSERT_TRUE(kvtest::readFile(mime + "/globs2", text));
    EXPECT_NE(text.find("application/x-vostr.kelvoplayer:*.kvs"), std::string::npos)
        << text;
    // The installed uninstaller's dry run names exactly the manifest's
    // files and folders, below the stage.
    ASSERT_EQ(kvtest::runCommand("'" + stage + theRoot + "/bin/uninstaller' --dry-run "
                                 "--destdir '" + stage + "'", &out),
              0);
    std::vector<std::string> listed, want;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        if (line.compare(0, stage.size(), stage) == 0)
            listed.push_back(line.substr(stage.size()));
    }
    for (const auto &v : {records("File"), records("Folder")})
        want.insert(want.end(), v.begin(), v.end());
    std::sort(listed.begin(), listed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want) << out;
    EXPECT_EQ(files, filesOnDisk()) << "a dry run removed something";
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
    install();
    const std::vector<std::string> files = records("File");
    for (const std::string &p : planted)
        EXPECT_EQ(std::count(files.begin(), files.end(), p), 0) << p;
    std::string out;
    ASSERT_EQ(uninstall("ok\\n", out), 0);
    EXPECT_NE(out.find("Removed File Components.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nUninstallation Complete\n"), std::string::npos) << out;
    for (const std::string &f : files)
        EXPECT_FALSE(SYSexists((stage + f).c_str())) << f;
    EXPECT_FALSE(SYSisDirectory((stage + theRoot).c_str()));
    std::vector<std::string> left = filesOnDisk(), want = planted;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
    // The shared folders the step made are gone; those that were there
    // before stay.
    EXPECT_FALSE(SYSisDirectory(
        (stage + thePrefix + "/share/icons/hicolor/48x48/mimetypes").c_str()));
    EXPECT_FALSE(SYSisDirectory((stage + thePrefix + "/share/mime").c_str()));
    EXPECT_TRUE(SYSisDirectory((stage + thePrefix + "/lib/mozilla/plugins").c_str()));
}

TEST_F(UNI_InstallTest, UserFilesInsideTheRootKeepTheirFolders)
{
    install();
    const std::vector<std::string> files = records("File");
    const std::string mine = theRoot + "/kelvo/my-notes.txt";
    ASSERT_TRUE(kvtest::writeFile(stage + mine, "mine"));
    std::string out;
    ASSERT_EQ(uninstall("OK\\n", out), 0);
    for (const std::string &f : files)
        EXPECT_FALSE(SYSexists((stage + f).c_str())) << f;
    EXPECT_TRUE(SYSexists((stage + mine).c_str()));
    EXPECT_NE(out.find("Uninstallation Incomplete"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + stage + theRoot + "/kelvo\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + stage + theRoot + "\n"), std::string::npos) << out;
    EXPECT_EQ(filesOnDisk(), std::vector<std::string>{mine});
}
