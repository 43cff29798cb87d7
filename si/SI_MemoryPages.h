// The memory strips of several named owners, one shown at a time: each
// viewing tool with memory buttons adds them as a page under its name, the
// page of the current tool is selected when the tool changes, and a small
// menu switches pages by name. It also gives the viewers their memory keys:
// shifted digits store and plain digits recall a numbered memory of the
// current page.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Vector.h"

#include <memory>
#include <string>
#include <vector>

class SI_MemoryButtons;
class SI_MemoryCollection;
class SI_MemoryPages;
class UI_Event;
class UI_Text;
class SI_MenuButton;
class UI_Switcher;

// The page names as a menu; its int is the index of the current page.
class SI_MemoryPageMenu : public UI_MenuValue {
public:
    explicit SI_MemoryPageMenu(const SI_MemoryPages &pages) : myPages(pages) {}
    const char *className() const override { return "SI_MemoryPageMenu"; }
    int getEntryCount() const override;
    const char *getEntryLabel(int i) const override;

private:
    const SI_MemoryPages &myPages;
};

class SI_MemoryPages : public UI_Feel {
public:
    SI_MemoryPages();
    ~SI_MemoryPages() override;

    void valueChanged(int data) override;
    // The page menu is sized to its font once a renderer is known.
    void layout(RE_OGLRender *r) override;
    // The pages belong to the caller; the other parts are owned members.
    void destroy() override;
    bool takesChildren() const override { return false; }

    // Appends a page (both non-null) and makes it current.
    void addPage(const char *name, UI_Feel *page);
    // The first page of that name becomes current; unknown names do nothing.
    void selectPage(const char *name);
    // Takes the first page of that name out (the page is not deleted).
    void removePage(const char *name);
    // The collection of the named page's memory strip, or null.
    SI_MemoryCollection *getCollection(const char *name) const;
    int getCurrentPage() const;
    int getNumPages() const { return int(myNames.size()); }
    const char *getPageName(int i) const;
    UI_Feel *getPage(int i) const;
    // A memory key: the event's value is the key code. 1 when it stored
    // or recalled.
    virtual int handleKey(UI_Event *keyEvent);
    // The name and action a key code asks for: 1 with name and store
    // filled, 0 for a code that is not a memory key. The shifted digits of
    // the common keyboard store, the digits recall.
    static int keyAction(int code, char name[2], int &store);

    SI_MemoryPageMenu &pageMenu() { return *myMenuValue; }
    UI_Switcher *getSwitcher() const { return mySwitcher.get(); }
    SI_MenuButton *getMenuButton() const { return myMenuButton.get(); }

private:
    int indexOf(const char *name) const;

    std::vector<std::string> myNames;
    bool myMenuSized = false;
    std::unique_ptr<SI_MemoryPageMenu> myMenuValue;
    std::unique_ptr<UI_Text> myFace;
    std::unique_ptr<UI_Switcher> mySwitcher;
    std::unique_ptr<SI_MenuButton> myMenuButton;
};
