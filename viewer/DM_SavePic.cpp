#include "viewer/DM_SavePic.h"

#include "cmd/CMD_Manager.h"
#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"
#include "viewer/DM_Viewport.h"

#include <cerrno>
#include <cstring>

namespace {

const char *const theExtensions[] = {".tif", ".jpg", ".bmp", ".pic"};
const int theExtensionCount = int(sizeof(theExtensions) / sizeof(*theExtensions));

UI_EventMethod handler(void (DM_SavePic::*m)(UI_Event *))
{
    return static_cast<UI_EventMethod>(m);
}

// The program's dialog: kept to the very end rather than destroyed among
// the static objects at exit, when its windows' display may be gone
// already; release() ends it earlier.
DM_SavePic *theDialog = nullptr;

// The texts of the error records added to the process's manager from
// index first on, which stay where they are.
std::string errorsSince(int first)
{
    UT_ErrorManager *global = UTgetErrorManager();
    if (!global || global->getNumErrors() <= first)
        return std::string();
    UT_ErrorManager taken;
    taken.stealErrors(*global, first);
    UT_String text;
    taken.getErrorMessages(text);
    global->stealErrors(taken);
    std::string out = text.buffer() ? text.buffer() : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' ||
                            out.back() == ' '))
        out.pop_back();
    for (char &c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

} // namespace

// The format menu -----------------------------------------------------------------

int DM_SavePicMenu::getEntryCount() const { return theExtensionCount; }

const char *DM_SavePicMenu::getEntryLabel(int i) const
{
    return i >= 0 && i < theExtensionCount ? theExtensions[i] : nullptr;
}

// Names ------------------------------------------------------------------------------

std::string DMreplaceExtension(const std::string &path, const char *extension)
{
    std::string out = path;
    const size_t dot = out.rfind('.');
    if (dot != std::string::npos && out.find('/', dot) == std::string::npos)
        out.erase(dot);
    if (extension)
        out += extension;
    return out;
}

std::string DMnextNumberedName(const std::string &name)
{
    UT_String whole(name.c_str(), 1), prefix, number, suffix;
    if (!whole.splitNumberedName(prefix, number, suffix))
        return name;
    // The number plus one in decimal, without leading zeros; counted up
    // digit by digit so that a run of any length is taken.
    std::string digits = number.buffer() ? number.buffer() : "";
    int i = int(digits.size()) - 1;
    for (; i >= 0; i--) {
        if (digits[size_t(i)] != '9') {
            digits[size_t(i)]++;
            break;
        }
        digits[size_t(i)] = '0';
    }
    if (i < 0)
        digits.insert(digits.begin(), '1');
    const size_t lead = digits.find_first_not_of('0');
    digits.erase(0, lead == std::string::npos ? digits.size() - 1 : lead);
    return std::string(prefix.buffer() ? prefix.buffer() : "") + digits +
           (suffix.buffer() ? suffix.buffer() : "");
}

// The dialog -------------------------------------------------------------------------

DM_SavePic::DM_SavePic() : myMenu(new DM_SavePicMenu)
{
    myMenu->addInterest(this, handler(&DM_SavePic::formatChosen));
    myPath.addInterest(this, handler(&DM_SavePic::pathChanged));
    myAccept.addInterest(this, handler(&DM_SavePic::accept));
    myOverride.addInterest(this, handler(&DM_SavePic::overrideChanged));
}

DM_SavePic::~DM_SavePic()
{
    myPath.removeInterest(this);
    myAccept.removeInterest(this);
    myOverride.removeInterest(this);
    myMenu->removeInterest(this);
    // The dialog's gadgets go before the values they show.
    releaseAll();
}

int DM_SavePic::init(UI_Manager *manager)
{
    setValueSymbol("sp.picmenu", myMenu.get(), 1);
    setValueSymbol("sp.accept", &myAccept, 1);
    setValueSymbol("sp.open", &myOpen, 1);
    setValueSymbol("sp.message", &myMessage, 1);
    setValueSymbol("sp.pathname", &myPath, 1);
    setValueSymbol("sp.autoIncrement", &myAutoIncrement, 1);
    setValueSymbol("sp.overrideres", &myOverride, 1);
    setValueSymbol("sp.resx", &myWidth, 1);
    setValueSymbol("sp.resy", &myHeight, 1);

    int ok = 1;
    if (!readUIFile("DirectManip015/DM_SavePic.ui")) {
        // The dialog is part of the program: without it the installation
        // is broken, and the program ends. The box shows the reader's own
        // message (no text is added here).
        UI_Manager::errorMessage(manager, UI_MESSAGE_FATAL, nullptr);
        ok = 0;
    }
    overrideChanged(nullptr);
    return ok;
}

void DM_SavePic::pathChanged(UI_Event *)
{
    const char *path = myPath.getString();
    // Enabling only sets the gadgets' flag: they are redrawn to look it.
    myAccept.sendEnable(path && *path);
    myAccept.sendRedraw();
}

void DM_SavePic::accept(UI_Event *)
{
    myOpen.setValue(0);
    myOpen.changed(this, 1);
}

void DM_SavePic::formatChosen(UI_Event *event)
{
    if (event && event->value)
        setFormat(event->value->getInt());
}

void DM_SavePic::overrideChanged(UI_Event *)
{
    const int on = myOverride.getInt() != 0;
    myWidth.sendEnable(on);
    myHeight.sendEnable(on);
    myWidth.sendRedraw();
    myHeight.sendRedraw();
}

void DM_SavePic::setFormat(int entry)
{
    const char *text = myPath.getString();
    const std::string path =
        DMreplaceExtension(text ? text : "", myMenu->getEntryLabel(entry));
    myPath.setValue(path.c_str());
    myPath.changed(this, 1);
}

void DM_SavePic::setDialogOpen(int open)
{
    if (open)
        myMessage.sendRedraw();
    myOpen.setValue(open);
    myOpen.changed(this, 1);
    if (open)
        pathChanged(nullptr);
}

void DM_SavePic::failed(const char *why)
{
    myMessage.setFormatted("Save failed: %s", why && *why ? why : "unknown error");
    myMessage.changed(this, 1);
}

int DM_SavePic::takeSnapshot(DM_Viewport *viewport)
{
    UI_Value name;
    name.setValue(myPath);
    name.expandVariables();
    name.expandHome();
    if (!viewport)
        return 0;
    RE_OGLRender *r = REgetAppRender();
    int x = 0, y = 0;
    if (!r || !viewport->beginDrawing(r, &x, &y)) {
        failed("the viewport has no drawing context");
        return 0;
    }
    viewport->updatePixelRect();
    const int w = viewport->getWidth(), h = viewport->getHeight();
    if (!IMGisSizeAllowed(w, h) || w > 32767 || h > 32767) {
        viewport->endDrawing(r);
        failed("the viewport has no pixels");
        return 0;
    }
    if (!myCapture)
        myCapture.reset(new IMG_Raster(short(w), short(h)));
    else if (myCapture->getXres() != w || myCapture->getYres() != h)
        myCapture->setSize(short(w), short(h));
    // The picture on screen may be covered or stale: the viewport draws
    // itself again into its back buffer (or frame-buffer object), which is
    // read before anything else draws there.
    viewport->draw(r, x, y);
    r->flush(1);
    const int read = myCapture->getPixels() &&
                     r->readDrawnPixels(short(x), short(y), short(w), short(h),
                                        myCapture->getPixels());
    const IMG_Raster *image = myCapture.get();
    int wantW = myWidth.getInt(), wantH = myHeight.getInt();
    int bad = 0, unscaled = 0;
    if (read && myOverride.getInt() && (wantW != w || wantH != h)) {
        if (wantW < 1 || wantH < 1 || wantW > 32767 || wantH > 32767 ||
            !IMGisSizeAllowed(wantW, wantH)) {
            bad = 1;
        } else {
            if (!myScaled)
                myScaled.reset(new IMG_Raster(short(wantW), short(wantH)));
            // A refused resampling leaves the scaled raster as it was (the
            // image of an earlier snapshot, or blank), which is not saved.
            if (myScaled->resize(myCapture.get(), short(wantW), short(wantH), 1,
                                 0.0f, 1, 0.0f))
                image = myScaled.get();
            else
                unscaled = 1;
        }
    }
    viewport->endDrawing(r);
    if (!read) {
        failed("the viewport's pixels cannot be read");
        return 0;
    }
    if (bad) {
        failed("the output resolution is out of range");
        return 0;
    }
    if (unscaled) {
        failed(std::strerror(ENOMEM));
        return 0;
    }

    const int firstError = UTgetErrorManager()->getNumErrors();
    const char *file = name.getString();
    // An empty name is a file that cannot be opened: the system's own text
    // for that is shown, as for any other name that cannot be written.
    errno = file && *file ? 0 : ENOENT;
    const int saved = file && *file && const_cast<IMG_Raster *>(image)->save(CMDdataAccess(), file, UTgetInterrupt());
    const int lastError = errno;
    if (!saved) {
        // The line shows the system's text for the last error; the image
        // library's own report stands in only when the system had none
        // (a refused format, an interrupted write).
        std::string why = lastError ? std::strerror(lastError) : errorsSince(firstError);
        if (why.empty())
            why = "cannot write the file";
        failed(why.c_str());
        return 0;
    }
    myLastImage = image;
    if (myAutoIncrement.getInt())
        incrementName();
    return 1;
}

void DM_SavePic::incrementName()
{
    const char *text = myPath.getString();
    const std::string path = text ? text : "";
    const std::string next = DMnextNumberedName(path);
    if (next == path)
        return;
    myPath.setValue(next.c_str());
    myPath.changed(nullptr, 1);
}

DM_SavePic *DM_SavePic::instance(UI_Manager *manager)
{
    if (!theDialog) {
        theDialog = new DM_SavePic;
        theDialog->init(manager);
    }
    return theDialog;
}

DM_SavePic *DM_SavePic::existing() { return theDialog; }

void DM_SavePic::release()
{
    DM_SavePic *dialog = theDialog;
    theDialog = nullptr;
    delete dialog;
}
