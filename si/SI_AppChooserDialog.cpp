#include "si/SI_AppChooserDialog.h"

#include "si/SI_Look.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Vector.h"
#include "ui/UI_Window.h"
#include "render/RE_OGLFont.h"

#include <algorithm>

const char *const SI_AppChooserDialog::theDialogFile = "SI015/SI_AppChooserDialog.ui";

namespace {

const int theAppChooserEntryLook = 24;
// Room beside the widest label, UI units.
const float theAppChooserWidthPad = 0.5f;
// The data word with which the open state opens or closes the window.
const int theAppChooserOpenData = 1;

std::unique_ptr<SI_AppChooserDialog> &theAppChooserDialog()
{
    static std::unique_ptr<SI_AppChooserDialog> dialog;
    return dialog;
}

UI_EventMethod appChooserDialogHandler(void (SI_AppChooserDialog::*fn)(UI_Event *))
{
    return static_cast<UI_EventMethod>(fn);
}

} // namespace

SI_AppChooserDialog::SI_AppChooserDialog()
    : UI_SymbolTables("SI_AppChooserDialog"), myOpenState(0), myKeyInput("")
{
}

SI_AppChooserDialog::~SI_AppChooserDialog()
{
    clearMenu();
    cancelEvents(UI_APP_SPECIFIC, this);
    myOpenState.removeInterest(this);
    myKeyInput.removeInterest(this);
    // The quit request belongs to the UI manager: gone with it when it went
    // first.
    if (myQuitRequested && myQuitManager && UI_Object::getManager() == myQuitManager)
        myQuitRequested->removeInterest(this);
    // The window and its tree go before the values they are bound to.
    releaseAll();
    myWindow = nullptr;
}

void SI_AppChooserDialog::init(UI_Manager *manager)
{
    if (myAppChooser)
        return;
    myAppChooser = std::make_unique<SI_ChooserListValue>();
    setValueSymbol("myAppChooser", myAppChooser.get(), 0);
    setValueSymbol("myKeyInput", &myKeyInput, 0);
    setValueSymbol("myOpenState", &myOpenState, 0);
    if (!readUIFile(theDialogFile))
    {
        // The reader left its text in the manager's error message; no
        // format reports that text.
        const char *const readerText = nullptr;
        UI_Manager::errorMessage(manager, UI_MESSAGE_ERROR, readerText);
        return;
    }
    myWindow = dynamic_cast<UI_Window *>(getObjectSymbol("SI_AppChooserWindow"));
}

void SI_AppChooserDialog::bindValues()
{
    myOpenState.removeInterest(this);
    myOpenState.addInterest(this, appChooserDialogHandler(&SI_AppChooserDialog::openStateChanged));
    myKeyInput.removeInterest(this);
    myKeyInput.addInterest(this, appChooserDialogHandler(&SI_AppChooserDialog::keyInput));
    // A quit request closes the chooser and forgets its place, as a choice
    // does.
    if (UI_Manager *manager = UI_Object::getManager()) {
        if (myQuitRequested && myQuitManager == manager)
            myQuitRequested->removeInterest(this);
        myQuitRequested = manager->findValue("AP_QuitRequested", 1);
        myQuitManager = manager;
        if (myQuitRequested)
            myQuitRequested->addInterest(
                this, appChooserDialogHandler(&SI_AppChooserDialog::menuChosen));
    }
}

UI_MenuValue *SI_AppChooserDialog::getMenu() const
{
    return myAppChooser ? myAppChooser->getMenu() : nullptr;
}

void SI_AppChooserDialog::clearMenu()
{
    if (UI_MenuValue *menu = getMenu())
    {
        menu->removeInterest(this);
        myAppChooser->setMenu(nullptr);
    }
}

void SI_AppChooserDialog::setMenu(UI_MenuValue *menu)
{
    if (!myAppChooser || !menu)
        return;
    // A new menu starts unfiltered, and the field bound to the key input
    // is told, so it does not go on showing the last search.
    myKeyInput.setValue("");
    myKeyInput.changed(this);
    myAppChooser->setFilter("");
    myAppChooser->setMenu(menu);
    menu->removeInterest(this);
    menu->addInterest(this, appChooserDialogHandler(&SI_AppChooserDialog::menuChosen));
    UI_Event fit(UI_APP_SPECIFIC, this, appChooserDialogHandler(&SI_AppChooserDialog::fitWindow), this);
    if (UI_Queue *q = getQueue())
        q->queueEvent(fit, 1);
}

void SI_AppChooserDialog::open(UI_MenuValue *menu, short x, short y)
{
    if (!myAppChooser)
        return;
    clearMenu();
    setMenu(menu);
    myX = x;
    myY = y;
    myOpenState.setValue(menu ? 1 : 0);
    myOpenState.changed(this, theAppChooserOpenData);
}

void SI_AppChooserDialog::forgetMenu(UI_MenuValue *menu)
{
    if (!menu || menu != getMenu())
        return;
    // The owner of the shown menu value is going: the dialog lets the value
    // go and closes, so no window stays open on a list of nothing.
    clearMenu();
    myOpenState.setValue(0);
    myOpenState.changed(this, theAppChooserOpenData);
}

void SI_AppChooserDialog::fitWindow(UI_Event *)
{
    if (!myWindow)
        return;
    RE_OGLRender *r = getRenderer();
    const float ppu = float(UIpixelsPerUnit(r));
    if (myX >= 0 && myY >= 0)
        myWindow->setPosition(float(myX) / ppu, float(myY) / ppu);
    UI_MenuValue *menu = getMenu();
    if (!menu)
        myWindow->setSize(0, 0);
    else
    {
        UI_Look *look = SIgetLook(theAppChooserEntryLook, nullptr);
        RE_OGLFont *font = look ? look->getFont() : nullptr;
        int widest = 0;
        for (int i = 0; font && i < menu->getEntryCount(); i++)
            if (const char *label = menu->getEntryLabel(i))
                widest = std::max(widest, font->getStringWidth(label));
        myWindow->setSize(float(widest) / ppu + theAppChooserWidthPad, 0);
    }
    myWindow->setLayoutValid(0);
    myWindow->layout(r);
}

void SI_AppChooserDialog::menuChosen(UI_Event *)
{
    clearMenu();
    myX = myY = -1;
    myOpenState.setValue(0);
    myOpenState.changed(this, theAppChooserOpenData);
}

void SI_AppChooserDialog::openStateChanged(UI_Event *)
{
    if (myOpenState.getInt() == 0)
        clearMenu();
}

void SI_AppChooserDialog::keyInput(UI_Event *)
{
    if (myAppChooser)
        myAppChooser->setFilter(myKeyInput.getString());
}

SI_AppChooserDialog *SIgetAppChooserDialog()
{
    std::unique_ptr<SI_AppChooserDialog> &d = theAppChooserDialog();
    if (!d)
    {
        d = std::make_unique<SI_AppChooserDialog>();
        d->init(UI_Object::getManager());
        d->bindValues();
    }
    return d.get();
}

SI_AppChooserDialog *SIfindAppChooserDialog()
{
    return theAppChooserDialog().get();
}

void SIresetAppChooserDialog()
{
    theAppChooserDialog().reset();
}

void SIinstallAppChooserDialog()
{
    SI_MenuChooser chooser;
    chooser.open = [](UI_MenuValue *menu, int x, int y) {
        SIgetAppChooserDialog()->open(menu, short(x), short(y));
    };
    chooser.forget = [](UI_MenuValue *menu) {
        if (SI_AppChooserDialog *d = SIfindAppChooserDialog())
            d->forgetMenu(menu);
    };
    SI_MenuButton::setMenuChooser(chooser);
}
