// A copy of a region of the window's back buffer kept in an off-screen
// frame buffer, so that a later frame can start from it (a pane that fades
// its old picture out instead of clearing it). The front buffer is never
// read: what a swap leaves there is undefined on many servers.
#pragma once

class RE_FrameStore
{
public:
    RE_FrameStore() = default;
    ~RE_FrameStore();
    RE_FrameStore(const RE_FrameStore &) = delete;
    RE_FrameStore &operator=(const RE_FrameStore &) = delete;

    // Copies the w × h region at (x, y) of the back buffer into the store,
    // which takes that size. 1 on success; 0 for an empty region or when
    // the off-screen buffer cannot be made.
    int store(int x, int y, int w, int h);
    // Copies the stored picture to (x, y) of the back buffer. 0 when
    // nothing is kept or the kept picture is not w × h.
    int restore(int x, int y, int w, int h);
    int isKept() const { return myKept; }
    // Lets the picture go (the buffers themselves are kept for reuse).
    void forget() { myKept = 0; }
    // Frees the GL objects (needs the context that made them).
    void release();

private:
    int ensure(int w, int h);

    unsigned myFbo = 0;
    unsigned myColor = 0;
    int myW = 0, myH = 0;
    int myKept = 0;
};
