// Three small containers of a scene: the named viewport list (every
// viewport of a scene under a name unique within it), the guide-handle
// list (handles drawn in every viewport and picked as one group) and the
// viewer status line (the latest messages of the program with the time of
// day).
#pragma once

#include "math/UT_Vector3.h"
#include "util/UT_ErrorManager.h"

#include <map>
#include <string>
#include <vector>

class DM_Viewport;
class RE_OGLRender;
class UI_Value;
class UT_String;

class DM_ViewportList {
public:
    DM_ViewportList() = default;
    DM_ViewportList(const DM_ViewportList &) = delete;
    DM_ViewportList &operator=(const DM_ViewportList &) = delete;

    // The viewport's index: appended and entered under its present name
    // when new; -1 for null.
    int add(DM_Viewport *vp);
    // The former index, or -1 when absent.
    int remove(DM_Viewport *vp);
    // Moves the name table entry of the viewport's present name to
    // newName; 0 when the present name was not entered. The caller made
    // newName unique and stores it in the viewport.
    int rename(DM_Viewport *vp, const char *newName);
    int indexOf(const DM_Viewport *vp) const;
    DM_Viewport *findByName(const char *name) const;
    // A taken name gets the next free number in place of its trailing
    // digits: persp1 → persp2, persp → persp1, top09 → top10.
    void makeUnique(std::string &name) const;
    // Deletes every viewport, last first, and forgets every name.
    void deleteAll();

    int entries() const { return int(myViewports.size()); }
    DM_Viewport *operator()(int i) const { return myViewports[size_t(i)]; }

private:
    std::vector<DM_Viewport *> myViewports;
    std::map<std::string, DM_Viewport *> myNames;
};

// A guide handle: an object of the scene drawn in every viewport.
class DM_GuideHandle {
public:
    enum Flag : unsigned char {
        ACTIVE = 1u << 0,     // takes part in the active-handle pick
        SKIP_MARKED = 1u << 2 // left out of pick drawing on request
    };
    virtual ~DM_GuideHandle() = default;
    virtual void draw(RE_OGLRender *r, int x, int y) = 0;
    virtual void drawActiveForPick(RE_OGLRender *r, int x, int y) = 0;
    virtual void drawForPick(RE_OGLRender *r, int x, int y, int index) = 0;
    virtual void pickHit(const unsigned *names, int count) = 0;
    // The guide point or edge of an index, for snapping: 1, or 0 when the
    // handle has none.
    virtual int guidePoint(int, UT_Vector3 &) const { return 0; }
    virtual int guideEdge(int, UT_Vector3 &, UT_Vector3 &) const { return 0; }
    unsigned char flags = 0;
};

class DM_GuideHandleList {
public:
    void append(DM_GuideHandle *h) { myHandles.push_back(h); }
    void clear() { myHandles.clear(); }
    // For a handle: its first entry removed, the former index returned;
    // for null: the last entry dropped and its index returned; -1 when
    // there is nothing to remove.
    int remove(DM_GuideHandle *h);
    void drawAll(RE_OGLRender *r, int x, int y);
    void drawActiveForPick(RE_OGLRender *r, int x, int y);
    int anyActive() const;
    void drawForPick(RE_OGLRender *r, int x, int y, int skipMarked);
    // record: the name count, then the names; the first name is a handle
    // index. The handle hit, or null.
    DM_GuideHandle *resolvePick(const unsigned *record);
    int entries() const { return int(myHandles.size()); }
    // The handle of an index, or null.
    DM_GuideHandle *get(int i) const
    {
        return i >= 0 && size_t(i) < myHandles.size() ? myHandles[size_t(i)]
                                                      : nullptr;
    }

private:
    std::vector<DM_GuideHandle *> myHandles;
};

class DM_StatusLine {
public:
    // text: the value the viewer pane shows as its status line (not owned).
    explicit DM_StatusLine(UI_Value *text) : myText(text) {}

    // Clears the program's records and its own; the text becomes a blank.
    void clear();
    // Shows the records of a severity (0 all) with the time of day, then
    // clears them; without a text the records stay.
    void report(int severity);
    void takeGlobalErrors();
    // Takes over every record of source, which is left empty.
    void takeErrors(UT_ErrorManager &source);
    UT_ErrorManager &errors() { return myErrors; }

private:
    void show(const char *text);

    UT_ErrorManager myErrors;
    UI_Value *myText;
};
