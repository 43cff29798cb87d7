// The view commands: viewers, their viewports and their view memories
// named from the command language ("viewer", "viewer.viewport",
// "viewer:memory"), for cameras, copies, display settings, projection,
// transforms, layouts, types, bars and options.
#include "viewer/OP3D_ViewCommands.h"

#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Network.h"
#include "op/OP_RootNetwork.h"
#include "ui/UI_Value.h"
#include "util/UT_Pattern.h"
#include "util/UT_NumberString.h"
#include "viewer/DM_Install.h"
#include "viewer/DM_ViewButtonState.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/OP3D_View.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// One view a command acts on: a viewport of a viewer, or a memory.
struct ViewRef {
    // A resolved ref holds its viewer and either a viewport or a memory, not both. All the
    // pointers are borrowed, so a ref must not be kept beyond the command that made it.
    OP3D_View *viewer = nullptr;
    DM_Viewport *viewport = nullptr;
    DM_ViewMemory *memory = nullptr;
    // Filled only for a memory, so that messages can name it; a viewport answers its own name.
    std::string memoryName;
    // Null when neither view is set. The commands dereference the result without a test, so they
    // may call it only on a ref that one of the resolve functions below reported as found.
    GR_ViewState *state() const
    {
        return viewport ? &viewport->getViewState()
                        : memory ? memory->viewState.get() : nullptr;
    }
};

// The viewports of a path "viewer" or "viewer.viewport".
void findViews(const char *spec, std::vector<ViewRef> &out)
{
    // The whole path is tried first as a viewer pattern, so a viewer with a dot in its name is
    // still found. Only when nothing matches is the path split at its last dot: "main.persp1"
    // becomes viewer "main" and viewport pattern "persp1", and "a.b.c" becomes "a.b" and "c".
    std::vector<OP3D_View *> viewers;
    std::string viewportPattern;
    OP3D_View::findViewers(spec, viewers);
    if (viewers.empty()) {
        const char *dot = std::strrchr(spec, '.');
        if (!dot)
            return;
        const std::string viewer(spec, size_t(dot - spec));
        viewportPattern = dot + 1;
        OP3D_View::findViewers(viewer.c_str(), viewers);
    }
    // findViewers appends last to first, so walking its result backwards yields the viewports in
    // the order of the viewer list.
    for (auto it = viewers.rbegin(); it != viewers.rend(); ++it) {
        DM_ViewData *vd = (*it)->getViewData();
        if (!vd)
            continue;
        std::vector<DM_Viewport *> vps;
        // The pattern is empty when the path matched a viewer as a whole, or when it ends in its
        // dot ("main."). Both mean every viewport of the viewer.
        if (viewportPattern.empty())
            vd->findViewportsByType(vps, DM_VIEW_ALL);
        else
            vd->findViewports(vps, viewportPattern.c_str());
        for (DM_Viewport *vp : vps) {
            ViewRef r;
            r.viewer = *it;
            r.viewport = vp;
            out.push_back(r);
        }
    }
}

// The viewer named exactly by the path's first part (cut at its
// colon, else its last dot).
OP3D_View *findViewer(const char *spec)
{
    // The colon is looked for first because a memory name may contain dots: "main:shot.2" must
    // give "main", not "main:shot". With neither separator the whole path is the name.
    const char *cut = std::strchr(spec, ':');
    if (!cut)
        cut = std::strrchr(spec, '.');
    const std::string name = cut ? std::string(spec, size_t(cut - spec)) : spec;
    const auto &list = OP3D_View::viewerList();
    // The name is compared literally, without patterns. The walk starts at the end of the list, so
    // of two viewers with the same name the later one is found.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (name == (*it)->getName())
            return *it;
    return nullptr;
}

// A colon anywhere makes the argument a memory; such an argument is never tried as a viewport.
bool isMemorySpec(const char *spec) { return std::strchr(spec, ':') != nullptr; }

// The memory's name is all that follows the first colon, later colons included: "main:a:b" asks
// viewer "main" for "a:b". On failure the ref may already hold the viewer and the name, so callers
// must go by the result and not by the fields.
bool resolveMemory(const char *spec, int create, ViewRef &out)
{
    OP3D_View *viewer = findViewer(spec);
    const char *name = std::strchr(spec, ':');
    if (!viewer || !name)
        return false;
    out.viewer = viewer;
    out.memoryName = name + 1;
    out.memory = viewer->findMemory(name + 1, create);
    return out.memory != nullptr;
}

// The views of one argument: a memory (made when missing with create),
// else the viewports of findViews.
void resolveViews(const char *spec, int create, std::vector<ViewRef> &out)
{
    // A memory that can't be resolved adds nothing to the list and does not fall through to the
    // viewports. An empty list is the only sign of failure.
    if (isMemorySpec(spec)) {
        ViewRef r;
        if (resolveMemory(spec, create, r))
            out.push_back(r);
        return;
    }
    findViews(spec, out);
}

// One view named exactly: "viewer:memory" or "viewer.viewport".
bool resolveExact(const char *spec, int create, ViewRef &out)
{
    if (isMemorySpec(spec))
        return resolveMemory(spec, create, out);
    OP3D_View *viewer = findViewer(spec);
    // This is the same last dot at which findViewer cuts, so the two halves agree: "a.b.c" is
    // viewport "c" of viewer "a.b". A bare viewer name has no dot and fails, since it names no
    // single view.
    const char *dot = std::strrchr(spec, '.');
    if (!viewer || !dot || !viewer->getViewData())
        return false;
    out.viewer = viewer;
    out.viewport = viewer->getViewData()->findViewport(dot + 1);
    return out.viewport != nullptr;
}

// Called after a view's state has been written. A memory is not on screen and needs nothing. The
// notice counts as a view change, which makes a viewport let go of its camera, so commands that
// must keep the camera request a refresh or redraw themselves instead.
void viewChanged(const ViewRef &r)
{
    if (!r.viewport)
        return;
    r.viewer->requestRefresh();
    r.viewport->notifyViewChanged(nullptr, 1);
}

// Only the low byte decides and higher bits are ignored: 0x100 may change its projection, 0x101
// may not.
int isOrthoOnlyType(int type) { return (type & 0xFF) != 0; }

// viewprojection ------------------------------------------------------------------

void cmdViewProjection(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    // The value stays -1 when the option is missing or not understood. Words are compared without
    // case and the long ones by their first five letters, so "Orthographic" and "perspective" both
    // work.
    const char *value = args.found('o') ? args.argp('o') : nullptr;
    int ortho = -1;
    if (value) {
        if (!strcasecmp(value, "on") || !strncasecmp(value, "ortho", 5))
            ortho = 1;
        else if (!strcasecmp(value, "off") || !strncasecmp(value, "persp", 5))
            ortho = 0;
    }
    for (int i = 1; i < args.argc(); i++) {
        std::vector<ViewRef> views;
        // Create is on, so naming a missing memory first stores the viewer's current view under
        // that name and then changes the stored view.
        resolveViews(args.argv(i), 1, views);
        for (const ViewRef &r : views) {
            const int type = r.viewport ? r.viewport->getType() : r.memory->viewType;
            if (isOrthoOnlyType(type)) {
                args.err() << "Cannot change the projection of ortho-only "
                           << (r.viewport ? "viewport " : "memory ")
                           << (r.viewport ? r.viewport->getName() : r.memoryName.c_str())
                           << "\n";
                continue;
            }
            // Tested after the ortho-only message, so a call without a usable value still reports
            // the ortho-only views but changes no projection.
            if (ortho < 0)
                continue;
            if (r.viewport) {
                // The button belongs to the view data, which the viewer's viewports share, while
                // the projection itself is kept in each viewport's own state. Both are set so that
                // they agree.
                if (DM_ViewData *vd = r.viewer->getViewData())
                    vd->setOrthoButton(ortho);
                r.viewport->getViewState().setOrtho(ortho);
                r.viewer->requestRefresh();
            } else {
                r.memory->viewState->setOrtho(ortho);
            }
        }
    }
}

// viewtype ------------------------------------------------------------------------

void cmdViewType(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    if (!args.found('t'))
        return;
    // A missing value becomes an empty name, which matches no type and ends in the error below.
    const char *name = args.argp('t') ? args.argp('t') : "";
    int type = 0;
    if (!strcasecmp(name, "top") || !strcasecmp(name, "ortho_top"))
        type = DM_VIEW_TOP;
    else if (!strcasecmp(name, "front") || !strcasecmp(name, "ortho_front"))
        type = DM_VIEW_FRONT;
    else if (!strcasecmp(name, "right") || !strcasecmp(name, "ortho_right"))
        type = DM_VIEW_RIGHT;
    else if (!strcasecmp(name, "perspective"))
        type = DM_VIEW_PERSPECTIVE;
    else {
        // The name is settled before any view is resolved, so an unknown type changes no view and
        // creates no memory.
        args.err() << "Unknown viewport type: " << name << "\n";
        return;
    }
    for (int i = 1; i < args.argc(); i++) {
        std::vector<ViewRef> views;
        resolveViews(args.argv(i), 1, views);
        for (const ViewRef &r : views) {
            // A viewport has to go through its own type change. For a memory only the recorded
            // type is replaced; its stored view state stays as it was.
            if (r.viewport)
                r.viewport->changeViewType(nullptr, type);
            else
                r.memory->viewType = type;
        }
    }
}

// viewlayout ----------------------------------------------------------------------

void cmdViewLayout(CMD_Args &args)
{
    // The answers are reduced to 0 or 1 so that their sum counts the options given. Exactly one of
    // the three must be present.
    const int q = args.found('q') != 0, s = args.found('s') != 0,
              d = args.found('d') != 0;
    if (q + s + d != 1) {
        args.showUsage();
        return;
    }
    int single = 0, a = 0, b = 0;
    char dir = 0;
    if (s) {
        // Viewports are counted from 1 to 4 in the command and from 0 in the layout: a value of 3
        // reaches showSingle as 2. A missing value counts as 0 and so gets the usage.
        single = args.argp('s') ? UTleadingInt(args.argp('s')) : 0;
        if (single < 1 || single > 4) {
            args.showUsage();
            return;
        }
    }
    // This option carries three values, the direction and two viewport numbers: "h", 1 and 3 lead
    // to showPairSideBySide(0, 2), while "v" stacks the pair. The direction must be exactly one of
    // these lower-case letters.
    if (d) {
        const char *h = args.argp('d', 0);
        a = args.argp('d', 1) ? UTleadingInt(args.argp('d', 1)) : 0;
        b = args.argp('d', 2) ? UTleadingInt(args.argp('d', 2)) : 0;
        if (!h || (std::strcmp(h, "h") && std::strcmp(h, "v")) || a < 1 ||
            a > 4 || b < 1 || b > 4) {
            args.showUsage();
            return;
        }
        dir = h[0];
    }
    for (int i = 1; i < args.argc(); i++) {
        std::vector<OP3D_View *> viewers;
        OP3D_View::findViewers(args.argv(i), viewers);
        for (OP3D_View *v : viewers) {
            // A viewer that has no workbench yet has no layout and is passed over without a
            // message.
            DM_Workbench *wb = v->getWorkbench();
            if (!wb)
                continue;
            DM_ViewLayout &l = wb->layout();
            if (q)
                l.showQuad();
            else if (s)
                l.showSingle(single - 1);
            else if (dir == 'h')
                l.showPairSideBySide(a - 1, b - 1);
            else
                l.showPairStacked(a - 1, b - 1);
        }
    }
}

// viewerstow and vieweroption ----------------------------------------------------------

void cmdViewerStow(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    // Only "1" or "stow" in any case stows the bar. Any other value, and a missing one, brings it
    // back.
    auto stowed = [&](int c) {
        const char *v = args.argp(c);
        return v && (!std::strcmp(v, "1") || !strcasecmp(v, "stow")) ? 1 : 0;
    };
    for (int i = 1; i < args.argc(); i++) {
        std::vector<OP3D_View *> viewers;
        OP3D_View::findViewers(args.argv(i), viewers);
        for (auto it = viewers.rbegin(); it != viewers.rend(); ++it) {
            // Each bar is touched only when its own option is given, so one call can stow some
            // bars and leave the rest as they are. The letters stand for the state tools (t), the
            // viewbar (b), the toolbar (l) and the memories (m).
            if (args.found('t'))
                (*it)->stowStateTools(stowed('t'));
            if (args.found('b'))
                (*it)->stowViewbar(stowed('b'));
            if (args.found('l'))
                (*it)->stowToolbar(stowed('l'));
            if (args.found('m'))
                (*it)->stowMemories(stowed('m'));
        }
    }
}

void cmdViewerOption(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    if (!args.found('a'))
        return;
    const char *text = args.argp('a');
    // The number is reduced to 0 or 1 before it is compared with the current value below: 5 is
    // stored as 1, and a missing value as 0.
    const int on = text && UTleadingInt(text) != 0 ? 1 : 0;
    for (int i = 1; i < args.argc(); i++) {
        std::vector<OP3D_View *> viewers;
        OP3D_View::findViewers(args.argv(i), viewers);
        for (auto it = viewers.rbegin(); it != viewers.rend(); ++it) {
            // The base viewer offers no option; only derived panes that answer yes here are asked
            // for their value.
            if (!(*it)->hasOption())
                continue;
            UI_Value *v = (*it)->getOptionValue();
            // A value that already agrees is left alone, so its listeners hear nothing when
            // nothing changes.
            if (!v || v->getInt() == on)
                continue;
            // The store comes before the notice, so that whoever is notified reads the new value.
            v->setValue(on);
            v->changed(nullptr);
        }
    }
}

// Stands behind command names that are accepted but do nothing: whatever the arguments, the answer
// is the usage text.
void cmdInvalidUsage(CMD_Args &args) { args.showUsage(); }

// viewtransform -------------------------------------------------------------------

// Reads a transform text into one named view and refreshes its viewer.
void applyTransform(const char *spec, const std::string &text, int version)
{
    // A path that names no view is passed over silently. A missing memory is created from the
    // current view and then overwritten by the text.
    ViewRef r;
    if (!resolveExact(spec, 1, r))
        return;
    // A new stream is made for each target, so when several views share one text each reads it
    // from the beginning.
    std::istringstream in(text);
    r.state()->loadPositional(in, version);
    if (r.viewport) {
        // A view set from its text is no longer waiting to be homed. The
        // viewer redraws it; no view change is announced, so a viewport
        // looking through a camera keeps it.
        if (DM_ViewData *vd = r.viewer->getViewData())
            vd->markViewport(r.viewport, 0);
        r.viewer->requestRefresh();
    }
}

void cmdViewTransform(CMD_Args &args)
{
    // Every form needs at least one argument.
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    // Tested first, so this option wins when a version is given as well.
    if (args.found('p')) {
        // Printing a transform is not offered: every view that resolves
        // says so on the process's error stream.
        for (int i = 1; i < args.argc(); i++) {
            ViewRef r;
            if (resolveExact(args.argv(i), 1, r))
                std::fputs("Internal Error: RB  OP3D_ViewCommand \n\r", stderr);
        }
        return;
    }
    if (args.found('v')) {
        const int version = args.argp('v') ? UTleadingInt(args.argp('v')) : 0;
        if (version != 1 && version != 2) {
            args.err() << "Unknown version number. Use 1 or 2.\n";
            args.showUsage();
            return;
        }
        // With a version the numbers come first and the views last, so the word count fixes where
        // the views begin: for version 2, arguments 1 to 78 are the transform and argument 79 is
        // the first view. Fewer words than that end the command silently.
        const int words = version == 1 ? 94 : 78;
        if (args.argc() < words + 1)
            return;
        std::string text;
        for (int i = 1; i <= words; i++) {
            if (i > 1)
                text += ' ';
            text += args.argv(i);
        }
        for (int i = words + 1; i < args.argc(); i++)
            applyTransform(args.argv(i), text, version);
        return;
    }
    // Without a version the order is reversed: one view, then its numbers, read as version 2. A
    // view with no numbers gets the usage, except while the root network is loading, when it is
    // passed over quietly.
    if (args.argc() < 3) {
        OP_RootNetwork *root = DMproject();
        if (!(root && root->isLoading()))
            args.showUsage();
        return;
    }
    std::string text;
    for (int i = 2; i < args.argc(); i++) {
        text += ' ';
        text += args.argv(i);
    }
    // The words are not counted in this form; all that follow the view are handed to the reader.
    applyTransform(args.argv(1), text, 2);
}

// viewcopy ------------------------------------------------------------------------

void cmdViewCopy(CMD_Args &args)
{
    if (args.argc() < 3) {
        args.showUsage();
        return;
    }
    ViewRef source;
    const char *src = args.argv(1);
    // Create is off for the source: a misspelled memory must be an error here, not a new memory
    // holding the current view. The targets below are resolved with create on.
    const bool found = isMemorySpec(src) ? resolveMemory(src, 0, source)
                                         : resolveExact(src, 0, source);
    if (!found) {
        args.err() << "Cannot find view " << src << " to copy from\n";
        return;
    }
    // State and type are taken by value before any target is written, so every target gets the
    // view as it was at the start, even when a pattern also matches the source itself.
    const GR_ViewState copy(*source.state());
    const int type =
        source.viewport ? source.viewport->getType() : source.memory->viewType;
    for (int i = 2; i < args.argc(); i++) {
        std::vector<ViewRef> views;
        resolveViews(args.argv(i), 1, views);
        // A target that can't be found is reported and the copying goes on with the next argument.
        if (views.empty()) {
            args.err() << "Cannot find view " << args.argv(i) << " to copy to\n";
            continue;
        }
        for (const ViewRef &r : views) {
            *r.state() = copy;
            if (r.viewport) {
                viewChanged(r);
                // The state is already in place and announced here; the type follows only when it
                // differs, so a viewport of the same type is spared a type change.
                if (r.viewport->getType() != type)
                    r.viewport->changeViewType(nullptr, type);
            } else if (r.memory->viewType != type) {
                r.memory->viewType = type;
            }
        }
    }
}

// viewcamera ----------------------------------------------------------------------

// The camera object named under /obj; null unless it is a camera.
OBJ_Node *cameraNamed(const char *name)
{
    // Null covers every failure alike: no root, no "obj" network, a null or empty name, a node
    // that is no object, and an object without the camera bit. The caller has to look at the name
    // to tell "no camera wanted" from "not found".
    OP_RootNetwork *root = DMproject();
    auto *objects =
        root ? dynamic_cast<OP_Network *>(root->findChild("obj")) : nullptr;
    if (!objects || !name || !*name)
        return nullptr;
    auto *o = dynamic_cast<OBJ_Node *>(objects->findChild(name));
    // The type is a set of bits, so an object that carries other bits beside the camera's is
    // accepted too.
    return o && (o->getObjectType() & OBJ_MASK_CAMERA) ? o : nullptr;
}

void cmdViewCamera(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    const char *name = args.found('c') ? args.argp('c') : nullptr;
    for (int i = 1; i < args.argc(); i++) {
        // Checked before the option is looked at, so a memory is refused even in a call that sets
        // no camera. The remaining arguments are still handled.
        if (isMemorySpec(args.argv(i))) {
            args.err() << "Cannot set camera for memory location " << args.argv(i)
                       << "\n";
            continue;
        }
        if (!args.found('c'))
            continue;
        std::vector<ViewRef> views;
        findViews(args.argv(i), views);
        for (const ViewRef &r : views) {
            // A viewer that takes no cameras is given none.
            const int cameras = r.viewer->hasCameras();
            OBJ_Node *camera = cameras ? cameraNamed(name) : nullptr;
            // An ortho-only viewport keeps what it has and the loop goes on with the next one, so
            // a pattern that covers mixed viewports still sets the camera on the others.
            if (r.viewport->isOrthoOnly()) {
                args.err() << "To assign a camera to the viewport '"
                           << r.viewer->getName() << "." << r.viewport->getName()
                           << "', you must first change it to the perspective "
                              "type using the 'viewtype' command.\n";
                continue;
            }
            // A viewport the user is turning stops before it follows the
            // camera.
            if (!r.viewer->getCamera(r.viewport))
                if (DM_ViewData *vd = r.viewer->getViewData())
                    if (auto *tool =
                            dynamic_cast<DM_ViewButtonState *>(vd->getViewTool()))
                        tool->stopMomentum(r.viewport);
            // A name that is no camera object is an error, not a request
            // to look through nothing (an empty name is that request):
            // taking it as no camera would drop the viewport's camera and
            // report the failed request as done.
            if (cameras && !camera && name && *name) {
                args.err() << "Error setting viewing camera, is" << name
                           << " a valid camera object?";
                continue;
            }
            // The camera may be null here: an empty or missing name releases the viewport from its
            // camera, and a viewer without cameras always gets null.
            r.viewer->setCamera(camera, r.viewport);
            // The view is redrawn, not moved by the user: a change event
            // would make the viewport let go of its camera again.
            r.viewport->requestViewRedraw(1, 1);
            // setCamera returns nothing, so the camera is read back to learn whether it was taken.
            // For the base viewer both sides are null and the viewer is simply refreshed.
            if (r.viewer->getCamera(r.viewport) == camera)
                r.viewer->requestRefresh();
            else
                args.err() << "Error setting viewing camera, is"
                           << (name ? name : "")
                           << " a valid camera object?";
        }
    }
}

// viewdisplay ---------------------------------------------------------------------

// A scope from the option's value: 3 all, 0 none, 1 selected, 2
// unselected; -1 keeps the field.
int scopeOf(const char *v)
{
    if (!v || !*v)
        return -1;
    // The two words are compared whole because they share a first letter. Otherwise the first
    // letter alone decides, in lower case: "all" and "a" both give 3, "unselected" gives 2, and
    // "ON" or "1" keep the field.
    if (!std::strcmp(v, "on"))
        return 3;
    if (!std::strcmp(v, "off"))
        return 0;
    switch (v[0]) {
    case 'a': return 3;
    case 'n': return 0;
    case 's': return 1;
    case 'u': return 2;
    default: return -1;
    }
}

// The setters answer whether the field now differs from before: only a
// changed field makes the view announce a change.
bool setScope(uint32_t &word, int field, int scope)
{
    if (scope < 0)
        return false;
    const uint32_t old = word;
    // Each field takes two bits of the word, the low one for selected and the high one for
    // unselected. Field 3 lies in bits 6 and 7: its mask is 0xC0, and scope 1 stores 0x40. A field
    // number must stay below 16.
    const uint32_t mask = 3u << (2 * field);
    word = (word & ~mask) | (uint32_t(scope) << (2 * field));
    return word != old;
}

bool setSwitch(uint32_t &word, int bit, int scope)
{
    if (scope < 0)
        return false;
    const uint32_t old = word;
    // A switch has a single bit, so only the scope's low bit counts: all (3) and selected (1) turn
    // it on, none (0) and unselected (2) turn it off.
    word = (scope & 1) ? word | (1u << bit) : word & ~(1u << bit);
    return word != old;
}

bool setFloat(float &field, float value)
{
    // The comparison is exact, so the smallest difference counts as a change.
    const bool changed = field != value;
    field = value;
    return changed;
}

// The F1 scope field of a letter of -p, -v or -P; -1 for other letters.
int lettered(char option, char letter)
{
    // The option is part of the key because the letters repeat: "t" is field 4 under -p, 7 under
    // -v and 13 under -P.
    static const struct {
        char option, letter;
        int field;
    } table[] = {{'p', 'l', 3}, {'p', 'm', 1}, {'p', 'n', 2}, {'p', 't', 4},
                 {'p', 'p', 5}, {'v', 'n', 6}, {'v', 't', 7}, {'P', 'n', 8},
                 {'P', 'l', 9}, {'P', 'h', 10}, {'P', 'b', 12}, {'P', 't', 13},
                 {'P', 'p', 14}};
    for (const auto &e : table)
        if (e.option == option && e.letter == letter)
            return e.field;
    return -1;
}

bool applyDisplay(CMD_Args &args, GR_ViewState &vs)
{
    // Results are gathered with |=, which always runs the setter on its right. A short-circuiting
    // || would skip every setting after the first that changed.
    bool changed = false;
    if (args.found('a'))
        changed |= setScope(vs.wordA, 0, scopeOf(args.argp('a')));
    for (char o : {'p', 'v', 'P'}) {
        if (!args.found(o) || !args.argp(o, 0))
            continue;
        // A leading dash is skipped, so "l" and "-l" name the same field. An unknown letter is
        // ignored, and a missing second value yields scope -1, which leaves the field alone.
        const char *letter = args.argp(o, 0);
        if (*letter == '-')
            letter++;
        const int field = lettered(o, *letter);
        if (field >= 0)
            changed |= setScope(vs.wordA, field, scopeOf(args.argp(o, 1)));
    }
    // The last column chooses the flag word: false is wordA, true is wordB. -h is therefore bit 22
    // of wordA, and -z bit 1 of wordB.
    static const struct {
        char option;
        int bit;
        bool second;
    } switches[] = {{'h', 22, false}, {'o', 29, false}, {'O', 30, false},
                    {'d', 31, false}, {'z', 1, true},   {'y', 2, true},
                    {'x', 3, true},   {'g', 4, true},   {'f', 7, true},
                    {'s', 8, true},   {'t', 9, true},   {'q', 10, true},
                    {'r', 11, true},  {'b', 13, true},  {'w', 14, true},
                    {'H', 18, true},  {'S', 19, true},  {'M', 20, true},
                    {'T', 21, true},  {'G', 23, true},  {'W', 24, true}};
    for (const auto &s : switches)
        if (args.found(s.option))
            changed |= setSwitch(s.second ? vs.wordB : vs.wordA, s.bit,
                                 scopeOf(args.argp(s.option)));
    // The first letter picks the mode in any case: w wireframe, h hidden wire, s or g shaded. Any
    // other letter re-applies what the view shows now, counting every mode other than 1 and 3 as
    // shaded.
    if (args.found('m') && args.argp('m') && *args.argp('m')) {
        const char m = char(std::tolower((unsigned char)*args.argp('m')));
        int mode;
        if (m == 'w')
            mode = 0;
        else if (m == 'h')
            mode = 1;
        else if (m == 's' || m == 'g')
            mode = 2;
        else {
            // Wireframe is stored as mode 3 while the first flag word is
            // set; both forms re-apply wireframe.
            const int current = vs.getDisplayMode();
            mode = current == 1 || current == 3 ? 0 : 2;
        }
        const uint32_t old = vs.wordB;
        if (mode == 1)
            vs.wordB |= GR_B_HIDDEN_WIRE;
        else
            vs.wordB &= ~uint32_t(GR_B_HIDDEN_WIRE);
        // Wireframe and hidden wire are both stored as display mode 1 and differ only in the flag
        // set or cleared above, so flag and mode have to be written together.
        vs.setDisplayMode(short(mode == 2 ? 2 : 1));
        changed |= vs.wordB != old;
    }
    struct Number {
        char option;
        float *field;
        float least;
        bool strict;
    };
    GR_ViewBlock &b = vs.block();
    // The pointers lead into the view's own block, so storing through them changes the view at
    // once. A strict number must be above zero and a bad one becomes 0.001; the others may be zero
    // and only negatives are raised to 0. Thus 0 for -l stores 0.001, while 0 for -C stays 0.
    const Number numbers[] = {{'l', &b.nearDist, 0.001f, true},
                              {'n', &b.farDist, 0.001f, true},
                              {'C', &b.carried[0], 0.0f, false},
                              {'V', &b.carried[1], 0.0f, false}};
    // Taken as given, without a lower limit. Text that is no number reads as 0, here and in the
    // loop below.
    if (args.found('e') && args.argp('e'))
        changed |= setFloat(b.clear, float(std::atof(args.argp('e'))));
    for (const Number &n : numbers) {
        if (!args.found(n.option) || !args.argp(n.option))
            continue;
        float v = float(std::atof(args.argp(n.option)));
        if (n.strict ? v <= 0.0f : v < 0.0f)
            v = n.least;
        changed |= setFloat(*n.field, v);
    }
    return changed;
}

void cmdViewDisplay(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    for (int i = 1; i < args.argc(); i++) {
        std::vector<ViewRef> views;
        resolveViews(args.argv(i), 1, views);
        // Only a view whose settings really changed is announced, so repeating a command causes no
        // refresh and costs no viewport its camera.
        for (const ViewRef &r : views)
            if (applyDisplay(args, *r.state()))
                viewChanged(r);
    }
}

} // namespace

namespace {

void installViewCommands(CMD_Manager &mgr)
{
    // The colons after a letter give the number of values its handler reads: "c:" one, "p::" two,
    // "d:::" three. Letters are case-sensitive, so p and P are separate options. A new option
    // needs its letter here as well as in its handler.
    static const struct {
        const char *name, *options;
        CMD_Handler handler;
    } commands[] = {
        {"viewcamera", "c:", cmdViewCamera},
        {"viewcopy", "", cmdViewCopy},
        {"viewdisplay",
         "a:b:C:e:f:g:G:h:H:i:l:m:M:n:o:O:d:p::q:r:P::s:S:t:T:v::V:w:W:x:y:z:",
         cmdViewDisplay},
        {"viewprojection", "o:", cmdViewProjection},
        {"viewtransform", "v:p", cmdViewTransform},
        {"viewlayout", "qd:::s:", cmdViewLayout},
        {"viewtype", "t:", cmdViewType},
        {"viewerstow", "t:b:l:m:", cmdViewerStow},
        {"vieweroption", "a:", cmdViewerOption},
        {"viewportformat", "", cmdInvalidUsage},
        {"viewerformat", "", cmdInvalidUsage},
    };
    for (const auto &c : commands)
        mgr.installCommand(c.name, c.options, c.handler, CMD_SYNTH_ALLOWED);
}

} // namespace

// No command manager is needed at the time of the call: the installer is handed over as a function
// and receives the manager of each root as its argument.
void OP3DinstallViewCommands()
{
    // The current root gets them now and every root made from now on too,
    // after the stand-ins; registering again changes nothing.
    OPaddRootCommandInstaller(installViewCommands);
}
