#include "util/UT_HelpBrowser.h"

#include "sys/SYS_Dialog.h"

#include <string>

namespace {

// The maker's web server; the manual and the support pages lie below it.
// The address carries its scheme: the desktop's opener takes a bare host
// name for a file path, so "www.host/..." alone would open no page.
const char *const theServer = "https://www.quenbury.com/";
const char *const theManual = "Tools/Kelvo000/Manual/";

std::string theUrl;
UT_HelpBrowser::Opener theOpener = nullptr;

void
openPage(const std::string &path)
{
    const char *url = UT_HelpBrowser::makeUrl(path.c_str());
    if (theOpener)
        theOpener(url);
    else
        SYSopenUrl(url);
}

} // namespace

void UT_HelpBrowser::setOpener(Opener open) { theOpener = open; }

const char *UT_HelpBrowser::makeUrl(const char *path)
{
    theUrl = theServer;
    if (path)
        theUrl += path;
    return theUrl.c_str();
}

void UT_HelpBrowser::showSupportPage(const char *topic)
{
    openPage(std::string("Support/") + (topic ? topic : "") + ".asp");
}

void UT_HelpBrowser::showDialogHelp(const char *dialogName)
{
    openPage(std::string(theManual) + "Interface/Dialogs/" +
             (dialogName ? dialogName : "") + ".html");
}

void UT_HelpBrowser::showManualPage(const char *page)
{
    openPage(std::string(theManual) + (page ? page : "") + ".html");
}

UT_HelpBrowser *
UTgetHelpBrowser()
{
    static UT_HelpBrowser *theBrowser = new UT_HelpBrowser;
    return theBrowser;
}
