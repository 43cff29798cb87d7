// Opens pages of the maker's online manual and support site in the default
// web browser. The single instance comes from UTgetHelpBrowser().
#pragma once

class UT_HelpBrowser
{
public:
    UT_HelpBrowser() {}
    virtual ~UT_HelpBrowser() {}

    // "Support/" + topic + ".asp"
    void showSupportPage(const char *topic);
    // The manual page of a dialog.
    void showDialogHelp(const char *dialogName);
    // "Tools/Kelvo000/Manual/" + page + ".html"
    void showManualPage(const char *page);

    // The address opened for a path below the web server (server + "/" +
    // path); exposed so the pages can be checked without a browser.
    static const char *makeUrl(const char *path);

    // What opens the address: by default the desktop's opener, started and
    // left alone. A program with a window of its own installs one that
    // says there when the page cannot be shown; null restores the default.
    typedef void (*Opener)(const char *url);
    static void setOpener(Opener open);
};

// The process-wide help-page opener, created on the first call.
UT_HelpBrowser *UTgetHelpBrowser();
