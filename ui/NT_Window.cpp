#include "ui/NT_Window.h"

#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

NT_Window::NT_Window(const char *title)
    : myTitle(title ? title : ""), myDrawDepth(0)
{
}

NT_Window::~NT_Window()
{
    flags().set(UI_FEEL_MAIN_WINDOW, 0);
    doClose();
    closeNative();
}

void NT_Window::closeNative()
{
    if (!myWindow)
        return;
    UI_Manager::removeListener(this);
    if (UI_Queue *q = getQueue())
        q->purgeWindow(getNativeWindow());
    myWindow->close();
    myWindow.reset();
    setNative(0);
}

void NT_Window::doOpen()
{
    RE_OGLRender *r = getRenderer();
    if (!myWindow && r && r->getServer())
    {
        updatePixelRect();
        RE_WindowInfo info;
        info.setTitle(myTitle.c_str());
        if (*getIconName())
            info.setSecondName(getIconName());
        myWindow.reset(new RE_Window(r->getServer(), info));
        // The pixel y of a top-level window counts from the screen's top.
        myWindow->setGeometry(getX(), getY(), getWidth() > 0 ? getWidth() : 1,
                              getHeight() > 0 ? getHeight() : 1);
        UI_NativeWindow w = myWindow->open();
        if (!w)
        {
            UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                     "%s::doOpen(\"%s\") failed.\n",
                                     className(), myTitle.c_str());
            myWindow.reset();
        }
        else
        {
            setNative(w);
            UI_Manager::addListener(this);
        }
    }
    UI_Window::doOpen();
}

void NT_Window::doClose()
{
    if (!isOpen() || flags().isSet(UI_FEEL_MAIN_WINDOW))
        return;
    UI_Window::doClose();
    closeNative();
}

void NT_Window::setTitle(const char *title)
{
    myTitle = title ? title : "";
    if (myWindow)
        myWindow->setTitle(myTitle.c_str());
}

void NT_Window::setIconName(const char *name)
{
    UI_Window::setIconName(name);
    if (myWindow)
        myWindow->setNames(myTitle.c_str(), getIconName());
}

void NT_Window::raise()
{
    if (myWindow)
        myWindow->raise();
}

void NT_Window::lower()
{
    if (myWindow)
        myWindow->lower();
}

void NT_Window::placeNative()
{
    if (!myWindow || !isOpen() || getWidth() <= 0 || getHeight() <= 0)
        return;
    myWindow->setGeometry(getX(), getY(), getWidth(), getHeight());
}

void NT_Window::updateFromNative()
{
    if (!myWindow)
        return;
    int x, y, w, h;
    myWindow->getGeometry(&x, &y, &w, &h);
    setPixelRect(x, y, w, h);
}

int NT_Window::beginDrawing(RE_OGLRender *r, int *x, int *y)
{
    if (!myWindow || !r)
        return 0;
    if (myDrawDepth++ == 0)
    {
        r->setContext(myWindow.get(), 1);
        r->applyViewport(0, short(getWidth() - 1), 0, short(getHeight() - 1));
        r->ortho2D(0, float(getWidth()), 0, float(getHeight()));
    }
    *x = 0;
    *y = 0;
    return 1;
}

void NT_Window::endDrawing(RE_OGLRender *r)
{
    if (myDrawDepth > 0 && --myDrawDepth == 0 && r)
        r->flush(0);
}

int NT_Window::beginPick(RE_OGLRender *r, unsigned *buffer, int words, int x,
                         int y, int side)
{
    if (!myWindow || !r)
        return 0;
    r->beginPick(buffer, words, short(x), short(y), short(side), short(side));
    r->ortho2D(0, float(getWidth()), 0, float(getHeight()));
    return 1;
}

int NT_Window::endPick(RE_OGLRender *r, unsigned *buffer)
{
    return r && r->isPicking() ? r->endPick(buffer) : 0;
}

void NT_Window::redrawNow()
{
    if (getWindowFlags() & UI_WINDOW_PLACEMENT_PENDING)
    {
        setWindowFlag(UI_WINDOW_REDRAW_OWED, 1);
        return;
    }
    RE_OGLRender *r = getRenderer();
    int x = 0, y = 0;
    if (!isOpen() || !beginDrawing(r, &x, &y))
        return;
    draw(r, x, y);
    endDrawing(r);
}
