#include "app/PLAY_SynthInfo.h"

#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "panels/GAD_ImageLook.h"
#include "si/SI_Confirm.h"
#include "sys/SYS_File.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "util/UT_FileUtil.h"
#include "util/UT_FontText.h"

#include <cctype>
#include <cstring>

const char *const PLAY_VERSION = "015";

namespace {

// The page offered when a synth needs a newer player.
const char *const theDownloadPage = "https://kelvo.example/download";

// The most a usage document may hold.
const size_t PLAY_MAX_USAGE_BYTES = size_t(16) << 20;

// Gadgets of the Help menu enabled by the members.
const char *const theEnableUsage = "enable.usage";
const char *const theEnableLogo = "enable.logo";

enum PLAY_InfoLabel {
    PLAY_INFO_VERSION = 0,
    PLAY_INFO_DATE = 1,
    PLAY_INFO_AUTHOR = 2,
    PLAY_INFO_EMAIL = 3,
    PLAY_INFO_WEB = 4
};

void managerTimer(UI_Object *target, int ms, UI_EventMethod handler)
{
    UI_Manager *m = UI_Object::getManager();
    if (!m)
        return;
    if (ms > 0)
        m->addTimer(target, ms, handler);
    else
        m->removeTimer(target);
}


// A descriptive member of the mounted synth as shown; 1 when it exists.
int readInfo(const char *name, std::string &out)
{
    std::string raw;
    if (!PLAYreadSynthText(name, raw, PLAY_MAX_INFO_TEXT * 4)) {
        out.clear();
        return 0;
    }
    out = PLAYinfoText(raw);
    return 1;
}

// The extension of a member name kept for the extracted file, so that the
// desktop picks the right viewer: letters and digits only, a few of them.
std::string safeSuffix(const std::string &name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot > 9)
        return std::string();
    std::string suffix = ".";
    for (size_t i = dot + 1; i < name.size(); ++i) {
        if (!isalnum(static_cast<unsigned char>(name[i])))
            return std::string();
        suffix += name[i];
    }
    return suffix.size() > 1 ? suffix : std::string();
}

// The Help menu measures its entries anew when it next opens: the
// information entries show the new texts through their formats, and an
// entry keeps the width its first text gave it until it is told to forget
// it (the texts change without an announcement).
void refitHelpMenu(PLAY_Application &player)
{
    auto *menu = dynamic_cast<UI_Feel *>(player.getObjectSymbol("PLAY.helpmenu"));
    if (!menu)
        return;
    for (int i = 0; i < menu->getChildCount(); i++) {
        UI_Feel *entry = menu->getChild(i);
        entry->setSize(0, 0);
        entry->flags().set(UI_FEEL_NATURAL_VALID, 0);
    }
    menu->setSize(0, 0);
    menu->flags().set(UI_FEEL_NATURAL_VALID, 0);
    menu->setLayoutValid(0);
}

void enableGadget(PLAY_Application &player, const char *name, int on)
{
    if (auto *feel = dynamic_cast<UI_Feel *>(player.getObjectSymbol(name)))
        feel->enable(on);
}

} // namespace

std::string PLAYinfoText(const std::string &raw)
{
    std::string out;
    for (char c : raw) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            continue;
        out += c;
    }
    if (out.size() > PLAY_MAX_INFO_TEXT) {
        // Cut before a whole character.
        out.resize(UTfontCharStart(out, PLAY_MAX_INFO_TEXT));
    }
    return out;
}

int PLAYversionIsNewer(const char *player, const char *synth)
{
    // Byte by byte: the designer writes its version as three digits, and
    // any other text sorts as its bytes do.
    return strcmp(player ? player : "", synth ? synth : "") < 0;
}

int PLAY_Application::showUsage(int show)
{
    std::string name;
    if (!readInfo("usagefile", name))
        return 0;
    if (!show)
        return 1;
    // The member goes to a file of a generated name in the synth's scratch
    // folder: a name from the synth never chooses where it is written nor
    // opens a file of the disk. A member is extracted once: a later request
    // of the same synth's member opens the file already written, so asking
    // again does not fill the scratch folder with copies.
    std::string folder =
        myCommands ? myCommands->getSynthScratchDir() : std::string();
    if (folder.empty())
        if (const char *tmp = UTgetTempDirectory())
            folder = tmp;
    const int index = myChoice.getInt();
    const std::string key = folder + '\n' +
                            (index >= 0 && size_t(index) < mySynths.size()
                                 ? mySynths[size_t(index)]
                                 : std::string()) +
                            '\n' + name;
    std::string target;
    std::string bytes;
    if (!myUsagePath.empty() && key == myUsageKey &&
        SYSexists(myUsagePath.c_str())) {
        target = myUsagePath;
    } else if (PLAYreadSynthText(name.c_str(), bytes, PLAY_MAX_USAGE_BYTES)) {
        char path[4096];
        const int fd =
            folder.empty()
                ? -1
                : SYSmakeTempFile(folder.c_str(), "usage_",
                                  safeSuffix(name).c_str(), path, sizeof(path));
        if (fd >= 0) {
            if (SYSwriteDataFile(fd, bytes.data(), bytes.size()) == 0)
                target = path;
            SYScloseDataFile(fd);
        }
        myUsageKey = key;
        myUsagePath = target;
    }
    if (target.empty()) {
        // A name that is no member opens only as a web page: as a path it
        // would open a file of the disk (one the synth may have written
        // into its scratch folder) at the user's rights.
        if (!PLAYisWebAddress(name.c_str())) {
            setStatus((" The synth's usage document " + name +
                       " is not in its archive and is not a web address (http or https):"
                       " it is not opened")
                          .c_str());
            return 1;
        }
        target = name;
    }
    runCommand(("viewfile " + PLAYquoteWord(target.c_str())).c_str());
    return 1;
}

int PLAY_Application::showLogo()
{
    const int index = myChoice.getInt();
    if (index < 0 || mySynths.empty())
        return 0;
    int loaded = 0;
    std::string logo;
    if (readInfo("logo", logo) && !logo.empty() && myLogoImage) {
        if (!myLogoLook) {
            myLogoLook = std::make_unique<GAD_ImageLook>();
            myLogoImage->setLook(myLogoLook.get());
        }
        auto *look = static_cast<GAD_ImageLook *>(myLogoLook.get());
        loaded = look->setImage(logo.c_str(), 1) ? 1 : 0;
    }
    if (myViewLogo.getInt() != loaded) {
        if (size_t(index) >= myLogoShown.size())
            myLogoShown.resize(size_t(index) + 1, 0);
        const int shownBefore = myLogoShown[size_t(index)];
        myViewLogo.setValue(shownBefore ? 0 : loaded);
        myViewLogo.changed(this);
        if (myViewLogo.getInt() == 1)
            myLogoShown[size_t(index)] = 1;
    }
    const PLAY_TimerFn timer = myLogoTimer ? myLogoTimer : managerTimer;
    timer(this, 0, nullptr);
    if (loaded)
        timer(this, PLAY_LOGO_MS,
                    static_cast<UI_EventMethod>(&PLAY_Application::hideLogo));
    return loaded;
}

void PLAY_Application::hideLogo(UI_Event *)
{
    if (myViewLogo.getInt()) {
        myViewLogo.setValue(0);
        myViewLogo.changed(this);
    }
}

void PLAY_Application::updateInfo(int hasUsage, int hasLogo)
{
    std::string text;
    std::string title = "Untitled";
    // The member that exists decides, even when its text is empty.
    if (readInfo("title", text))
        title = text;
    else if (readInfo("author", text))
        title = text;
    myTitle.setValue(title.c_str());
    // The status line a synth before wrote is drawn over by the title.
    redrawTitle();
    myTitle.changed(this);

    enableGadget(*this, theEnableUsage, hasUsage);
    enableGadget(*this, theEnableLogo, hasLogo);

    readInfo("version", text);
    myInfo[PLAY_INFO_VERSION].setValue(text.c_str());
    // The date the synth's scripts set among its own variables, else the
    // session's.
    const char *date = myCommands ? myCommands->getSynthVariable("_KVN_SAVETIME") : nullptr;
    if (!date && myCommands)
        date = myCommands->getVariableValue("_KVN_SAVETIME");
    myInfo[PLAY_INFO_DATE].setValue(PLAYinfoText(date ? date : "").c_str());

    const struct {
        const char *member;
        const char *gadget;
        int label;
    } entries[] = {{"author", "enable.author", PLAY_INFO_AUTHOR},
                   {"email", "enable.email", PLAY_INFO_EMAIL},
                   {"website", "enable.web", PLAY_INFO_WEB}};
    for (const auto &e : entries) {
        const int has = readInfo(e.member, text);
        enableGadget(*this, e.gadget, has);
        myInfo[e.label].setValue(text.c_str());
    }
    refitHelpMenu(*this);
}

void PLAY_Application::checkVersion()
{
    const char *version = myInfo[PLAY_INFO_VERSION].getString();
    if (!PLAYversionIsNewer(PLAY_VERSION, version))
        return;
    std::string text = "The file you are attempting to view is version ";
    text += version;
    text += ".\n\rHowever this player is only version ";
    text += PLAY_VERSION;
    text += ".\n\r\n\rDo you wish to exit and download the current\n\r"
            "player from the website instead?";
    // The window's message takes lines, not carriage returns.
    std::string shown;
    for (char c : text)
        if (c != '\r')
            shown += c;
    auto *box = new SI_Confirm(&myVersionAnswer, shown.c_str(),
                               SI_SEVERITY_WARNING);
    myVersionBox.reset(box);
    box->setTitle("Warning");
    box->addButton("Yes", 1);
    box->addButton("No", 0);
    myVersionAnswer.removeInterest(this);
    myVersionAnswer.addInterest(
        this, static_cast<UI_EventMethod>(&PLAY_Application::onVersionAnswer));
    myVersionAnswer.setValue(-1);
    myVersionAnswer.changed(nullptr, 1);
}

void PLAY_Application::onVersionAnswer(UI_Event *event)
{
    // The window's own opening announcement carries no answer.
    if (event && event->data == 4)
        return;
    if (myVersionAnswer.getInt() == 0) {
        runCommand(("viewfile " + PLAYquoteWord(theDownloadPage)).c_str());
        quit();
    }
}

void PLAYinstallSynthInfo()
{
    PLAY_LaterParts &later = PLAYgetLaterParts();
    later.refreshSynthInfo = [] {
        if (PLAY_Application *p = PLAY_Application::getPlayer()) {
            const int usage = p->showUsage(0);
            const int logo = p->showLogo();
            p->updateInfo(usage, logo);
        }
    };
    later.checkVersion = [] {
        if (PLAY_Application *p = PLAY_Application::getPlayer())
            p->checkVersion();
    };
}
