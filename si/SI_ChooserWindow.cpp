#include "si/SI_ChooserWindow.h"

#include "si/SI_DirModel.h"
#include "si/SI_FileChooser.h"
#include "si/SI_MessageBox.h"
#include "si/SI_ValueWatch.h"
#include "sys/SYS_Dialog.h"
#include "sys/SYS_File.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Open.h"
#include "render/RE_OGLRender.h"
#include "ui/NT_Window.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Window.h"
#include "util/UT_DirUtil.h"

#include <string.h>

#include <string>

namespace {

// The chooser's window, known to the program by its class name.
class ChooserNativeWindow : public NT_Window
{
public:
    explicit ChooserNativeWindow(const RE_WindowInfo &info) : NT_Window(info) {}
    const char *className() const override { return "SI_ChooserWindow"; }
};

} // namespace

SI_LocalDirModel *SInewContentDirModel()
{
    const VFS_Access access = CMDdataAccess();
    if (access.trust != VFS_Trust::SYNTH)
        return nullptr;
    const char *scratch =
        access.scratchDir.empty() ? "/\x01none" : access.scratchDir.c_str();
    auto *model = new SI_LocalDirModel(scratch);
    model->setConfinement(scratch);
    return model;
}

SI_ChooserWindow::SI_ChooserWindow(const SI_ChooserWindowSpec &spec)
    : mySpec(spec)
{
    std::vector<const char *> jumps;
    for (const std::string &j : spec.jumpList)
        jumps.push_back(j.c_str());
    jumps.push_back(nullptr);
    myChooser = new SI_FileChooser(spec.width, spec.rows,
                                   spec.jumpList.empty() ? nullptr : jumps.data(),
                                   spec.followTrust ? SInewContentDirModel() : nullptr);
    myChooser->setAuto(spec.autoClose);
    myChooser->setStretch(1, 1);
    RE_WindowInfo info;
    info.setTitle(spec.title.c_str());
    if (RE_OGLRender *r = UI_Object::getRenderer())
        info.visualType = r->resolveVisualType(0);
    info.framed = info.sizable = 1;
    myWindow = new ChooserNativeWindow(info);
    myWindow->setLayoutType(UI_LAYOUT_VERTICAL);
    myWindow->appendChild(myChooser);
    myChooser->setPattern(spec.pattern.c_str());
}

SI_ChooserWindow::~SI_ChooserWindow()
{
    close();
    myWindow->removeChild(myChooser);
    myChooser->setValue(nullptr);
    delete myChooser;
    delete myWindow;
}

void SI_ChooserWindow::open(UI_Value *target)
{
    if (myWindow->isOpen())
    {
        myChooser->setValue(target);
        myWindow->raise();
        return;
    }
    RE_OGLRender *r = UI_Object::getRenderer();
    // Laid out first: the chooser builds its gadgets in its first layout,
    // and only a built chooser takes the bound value's path, so the first
    // opening, too, starts on the name the caller hands in.
    myWindow->layout(r);
    myChooser->setValue(target);
    myWindow->setPosition(mySpec.x, mySpec.y);
    myWindow->setOpen(1);
    myWindow->requestRedraw(UI_REDRAW_QUEUE);
}

void SI_ChooserWindow::close()
{
    if (myWindow->isOpen())
        myWindow->setOpen(0);
}

int SI_ChooserWindow::isOpen() const
{
    return myWindow->isOpen();
}

// The modal dialog ----------------------------------------------------------

namespace {

// The first pattern of a filter list (pairs of label and pattern, ended
// by an empty label).
std::string patternOf(const char *filter)
{
    if (!filter)
        return "*";
    std::string best;
    const char *p = filter;
    while (*p)
    {
        const char *label = p;
        p += strlen(label) + 1;
        const char *pattern = p;
        p += strlen(pattern) + 1;
        if (best.empty() || strcmp(pattern, "*.*") != 0)
            best = pattern;
    }
    return best.empty() || best == "*.*" ? "*" : best;
}

} // namespace

int SIfileDialogAnswer(const std::string &chosen, int open, char *buf, size_t size)
{
    if (!buf || size == 0)
        return SYS_DIALOG_FAILED;
    if (chosen.empty())
        return SYS_DIALOG_CANCELLED;
    if (chosen.size() >= size)
    {
        // The message that rejects the name shows what fits of it.
        memcpy(buf, chosen.c_str(), size - 1);
        buf[size - 1] = '\0';
        return SYS_DIALOG_INVALID_NAME;
    }
    memcpy(buf, chosen.c_str(), chosen.size() + 1);
    if (open)
    {
        // An open dialog takes only a file that is there, in a folder that
        // is there.
        const std::string path = UTexpandPath(chosen.c_str(), 1);
        if (!SYSexists(path.c_str()) || SYSisDirectory(path.c_str()))
            return SI_DIALOG_SHOW_AGAIN;
    }
    return SYS_DIALOG_OK;
}

int SIshowFileDialog(const char *title, char *buf, size_t size,
                     const char *filter, int open, void *)
{
    for (;;)
    {
        UI_Queue *q = UI_Object::getQueue();
        if (!UI_Object::getRenderer() || !UI_Object::getManager() || !q || !buf ||
            size == 0)
            return SYS_DIALOG_CANCELLED;
        SI_ChooserWindowSpec spec;
        spec.title = title && *title ? title : "Choose File";
        spec.pattern = patternOf(filter);
        spec.autoClose = false;
        // Made for this one answer: a dialog that synth content's commands
        // reach is confined as a chooser of the synth's own dialogs is.
        spec.followTrust = true;
        SI_ChooserWindow dialog(spec);
        UI_Manager *m = UI_Object::getManager();
        m->setObjectSymbol("SI_ChooserWindow", dialog.getWindow());
        m->setObjectSymbol("SI_FileChooser", dialog.getChooser());
        UI_Value result(buf);
        bool answered = false;
        SI_ValueWatch watch([&answered](UI_Event *) { answered = true; });
        watch.watch(&dialog.getChooser()->answerValue());
        dialog.open(&result);
        // Until Accept or Cancel is pressed, or the window goes; the
        // chooser writes its answer in the pass that ends the wait.
        SIrunModal(dialog.getWindow(), [&answered] { return answered; }, 1);
        m->removeObjectSymbol("SI_FileChooser");
        m->removeObjectSymbol("SI_ChooserWindow");
        const int accepted = answered && dialog.getChooser()->answerValue().getInt() == 0;
        const std::string chosen = result.getString();
        watch.watch(nullptr);
        dialog.close();
        if (!accepted)
            return SYS_DIALOG_CANCELLED;
        const int answer = SIfileDialogAnswer(chosen, open, buf, size);
        // A name an open dialog cannot take: the dialog again, on that name.
        if (answer != SI_DIALOG_SHOW_AGAIN)
            return answer;
    }
}

void SIinstallFileDialog()
{
    SYSsetFileDialogHook(SIshowFileDialog);
}
