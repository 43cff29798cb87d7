// The viewport guides: grids and origin axes in world space, the gnomon,
// field chart and safe area in screen space.
#include "gr/GR_Guides.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "gr/GR_Render.h"
#include "gr/GR_ViewState.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_VertexSink.h"

namespace {

const float theGridCells = 20.0f;
const float theChartLines = 24.0f;
const int theMinGnomonPixels = 60;
const int theSolid = 0, theDashed = 2;

// The guide lists of one share group.
struct GuideLists {
    SYS_GLContext group = nullptr;
    long long axes = -1;
    float axesLength = -1.0f;
    int axesRebuilds = 0;
    long long gnomon = -1;
    int gnomonW = -1, gnomonH = -1;
    float gnomonRotation[16] = {};
};
GuideLists theLists;
int theBuilds = 0;

// The lists, forgotten when the share group they were made in is gone.
GuideLists &lists()
{
    const SYS_GLContext group = REgetSharedContext();
    if (group != theLists.group) {
        theLists = GuideLists();
        theLists.group = group;
    }
    return theLists;
}

void segment(GR_Render *r, float ax, float ay, float az, float bx, float by, float bz)
{
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    const float a[3] = {ax, ay, az}, b[3] = {bx, by, bz};
    r->beginLine();
    sink->vertex3fv(a);
    sink->vertex3fv(b);
    r->endLine();
}

const UT_Color &gridColor()
{
    return GRgetSceneColor("GridColor", 1, 1, 1);
}

// The ends of the gnomon's axes, half a unit from its origin: row k of the
// rotation is axis k as the camera turns it, made a unit long.
void gnomonEnds(const float *rot, float ends[3][3])
{
    for (int k = 0; k < 3; k++) {
        float v[3] = {rot[4 * k], rot[4 * k + 1], rot[4 * k + 2]};
        const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (len2 > FLT_MIN && len2 != 1.0f) {
            const float s = 1.0f / std::sqrt(len2);
            v[0] *= s;
            v[1] *= s;
            v[2] *= s;
        }
        for (int i = 0; i < 3; i++)
            ends[k][i] = 0.5f * v[i];
    }
}

// The letters x, y and z at the ends of the three axes, in their axes'
// colours. They are drawn each time from the font's atlas, outside the
// axes' lists: a list keeps letters as bitmaps, which the software renderer
// draws with shaders of their own, compiled in the first frame only for
// them, where the atlas's quads take the shaders of every other text. The
// render's font is left as it was.
void drawAxisLetters(const GR_ViewState &view, GR_Render *r, const float ends[3][3])
{
    RE_OGLFont *font = r->ogl()->getFont();
    r->pushColor();
    r->setFont(r->ogl()->getDefaultFont());
    const int colours[3] = {GR_X_AXES, GR_Y_AXES, GR_Z_AXES};
    for (int k = 0; k < 3; k++) {
        r->setColor(view.color(colours[k]), 1.0f);
        r->setTextPosition3f(ends[k][0], ends[k][1], ends[k][2]);
        r->putChar(char('x' + k));
    }
    r->popColor();
    r->ogl()->setFont(font);
}

// The 2-D unit square over the scissor box; 0 (nothing pushed) when the
// box is empty.
int beginScreenSpace(GR_Render *r, int &w, int &h)
{
    int x1 = 0, x2 = -1, y1 = 0, y2 = -1;
    r->getScissor(&x1, &x2, &y1, &y2);
    w = x2 - x1 + 1;
    h = y2 - y1 + 1;
    if (w <= 0 || h <= 0)
        return 0;
    r->pushMatrixAndProjection();
    r->ortho(0, 1, 0, 1, -1, 1);
    r->loadIdentity();
    return 1;
}

} // namespace

int GRguideFrame(int w, int h, float frame[4])
{
    if (w <= 0 || h <= 0)
        return 0;
    if (float(h) / float(w) <= 0.75f) {
        const float a = float(h) * 1.333333f / float(w);
        frame[0] = (1.0f - a) * 0.5f;
        frame[1] = 0;
        frame[2] = a;
        frame[3] = 1;
    } else {
        const float a = float(w) * 0.75f / float(h);
        frame[0] = 0;
        frame[1] = (1.0f - a) * 0.5f;
        frame[2] = 1;
        frame[3] = a;
    }
    return 1;
}

void GR_ViewState::drawGridPlane(GR_Render *r, char axis, float degrees, float size) const
{
    r->pushMatrixAndProjection();
    r->rotate(degrees, axis);
    r->pushColor();
    r->setColor(gridColor(), 1.0f);
    const float h = size * 0.5f;
    for (int i = 0; i <= int(theGridCells); i++) {
        const float c = float(i) * size / theGridCells - h;
        segment(r, -h, c, 0, h, c, 0);
        segment(r, c, -h, 0, c, h, 0);
    }
    r->pushLineWidth(2.0f);
    segment(r, -h, 0, 0, h, 0, 0);
    segment(r, 0, -h, 0, 0, h, 0);
    r->popLineWidth();
    r->popColor();
    r->popMatrixAndProjection();
}

void GR_ViewState::drawOriginAxes(GR_Render *r, float length) const
{
    const GR_ViewState &view = *this;
    GuideLists &l = lists();
    if (length != l.axesLength) {
        l.axesLength = length;
        if (l.axes >= 0)
            r->deleteList(unsigned(l.axes));
        l.axes = -1;
    }
    if (l.axes < 0) {
        l.axes = r->newList();
        theBuilds++;
        r->pushColor();
        r->setColor(view.color(GR_AXES), 1.0f);
        r->pushLineStyle(theSolid);
        RE_VertexSink *sink = r->ogl()->getVertexSink();
        const float origin[3] = {0, 0, 0};
        const int colours[3] = {GR_X_AXES, GR_Y_AXES, GR_Z_AXES};
        r->beginLines();
        for (int k = 0; k < 3; k++) {
            const float end[3] = {k == 0 ? length : 0, k == 1 ? length : 0, k == 2 ? length : 0};
            r->setColor(view.color(colours[k]), 1.0f);
            sink->vertex3fv(end);
            sink->vertex3fv(origin);
        }
        r->endLines();
        r->popLineStyle();
        r->popColor();
        r->endList();
    }
    r->callList(unsigned(l.axes));
    const float ends[3][3] = {{length, 0, 0}, {0, length, 0}, {0, 0, length}};
    drawAxisLetters(view, r, ends);
    // The first two drawings of the process build the list anew.
    if (l.axesRebuilds < 2) {
        l.axesRebuilds++;
        r->deleteList(unsigned(l.axes));
        l.axes = -1;
        l.axesLength = -1.0f;
    }
}

void GR_ViewState::drawViewAxes(GR_Render *r, short width, short height) const
{
    const GR_ViewState &view = *this;
    int x1 = 0, x2 = -1, y1 = 0, y2 = -1;
    r->queryViewport(&x1, &x2, &y1, &y2);
    if (x2 - x1 < theMinGnomonPixels || y2 - y1 < theMinGnomonPixels)
        return;
    r->pushMatrix();
    r->ortho(-0.6f, 0.028f * float(x2 - x1), -0.6f, 0.028f * float(y2 - y1), -20, 20);
    r->loadIdentity();
    GuideLists &l = lists();
    const float *rot = view.block().rotation.data();
    float ends[3][3];
    gnomonEnds(rot, ends);
    // The rotation is compared number by number (a zero of either sign is
    // the same), not bit by bit.
    bool same = width == l.gnomonW && height == l.gnomonH;
    for (int i = 0; same && i < 16; i++)
        same = rot[i] == l.gnomonRotation[i];
    if (!same || l.gnomon < 0) {
        l.gnomonW = width;
        l.gnomonH = height;
        std::memcpy(l.gnomonRotation, rot, sizeof(l.gnomonRotation));
        if (l.gnomon >= 0)
            r->deleteList(unsigned(l.gnomon));
        l.gnomon = r->newList();
        theBuilds++;
        r->pushLineStyle(theSolid);
        r->pushColor();
        const int colours[3] = {GR_X_AXES, GR_Y_AXES, GR_Z_AXES};
        for (int k = 0; k < 3; k++) {
            r->setColor(view.color(colours[k]), 1.0f);
            segment(r, 0, 0, 0, ends[k][0], ends[k][1], ends[k][2]);
        }
        r->popLineStyle();
        r->popColor();
        r->endList();
    }
    r->callList(unsigned(l.gnomon));
    drawAxisLetters(view, r, ends);
    r->popMatrix();
}

void GR_ViewState::drawFieldChart(GR_Render *r) const
{
    int w = 0, h = 0;
    float f[4] = {0, 0, 1, 1};
    if (!beginScreenSpace(r, w, h))
        return;
    GRguideFrame(w, h, f);
    r->pushColor();
    r->setColor(gridColor(), 1.0f);
    for (int i = 0; i <= int(theChartLines); i++) {
        const float t = float(i) / theChartLines;
        segment(r, f[0], f[1] + t * f[3], 0, f[0] + f[2], f[1] + t * f[3], 0);
        segment(r, f[0] + t * f[2], f[1], 0, f[0] + t * f[2], f[1] + f[3], 0);
    }
    r->popColor();
    r->popMatrixAndProjection();
}

void GR_ViewState::drawSafeArea(GR_Render *r) const
{
    const GR_ViewState &view = *this;
    int w = 0, h = 0;
    float f[4] = {0, 0, 1, 1};
    if (!beginScreenSpace(r, w, h))
        return;
    GRguideFrame(w, h, f);
    r->pushLineStyle(theDashed);
    r->pushColor();
    r->setColor(view.color(GR_GUIDE1), 1.0f);
    for (float inset : {0.0f, 0.05f, 0.1f})
        r->drawRect(f[0] + inset * f[2], f[1] + inset * f[3], f[0] + f[2] - inset * f[2],
                    f[1] + f[3] - inset * f[3]);
    r->popColor();
    r->popLineStyle();
    r->popMatrixAndProjection();
}

void GR_ViewState::drawWorldGuides(GR_Render *r) const
{
    const GR_ViewState &view = *this;
    const float radius = view.block().homeRadius;
    const float s = 2.0f * radius;
    if (view.wordB & GR_B_GRID_XY)
        drawGridPlane(r, 'x', 0, s);
    if (view.wordB & GR_B_GRID_XZ)
        drawGridPlane(r, 'x', 90, s);
    if (view.wordB & GR_B_GRID_YZ)
        drawGridPlane(r, 'y', 90, s);
    if (view.wordA & GR_A_GUIDE_ORIGIN)
        drawOriginAxes(r, 0.3f * radius);
}

void GR_ViewState::drawScreenGuides(GR_Render *r, short width, short height) const
{
    const GR_ViewState &view = *this;
    if (view.wordA & GR_A_GUIDE_VIEW_AXES)
        drawViewAxes(r, width, height);
    if (view.wordB & GR_B_FIELD_CHART)
        drawFieldChart(r);
    if (view.wordB & GR_B_SAFE_AREA)
        drawSafeArea(r);
}

int GRgetGuideListBuilds()
{
    return theBuilds;
}

void GRresetGuides()
{
    theLists = GuideLists();
    theBuilds = 0;
}
