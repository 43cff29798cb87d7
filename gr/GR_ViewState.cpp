#include "gr/GR_ViewState.h"

#include "io/UT_FilePath.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "render/RE_OGLRender.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <istream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The default display options of new view states, read from "view.pref"
// at the first construction of the process.
std::unique_ptr<GR_ViewState> theViewDefault;
bool theViewDefaultSearched = false;

const double theViewPi = 3.14159265358979323846;

// Longest word a stored view form may hold: every keyword, flag word and
// number is far shorter.
const size_t theViewWordMax = 64;

// Largest "view.pref" text (all its layers together) read for the default:
// a display-option form is a few kilobytes.
const size_t theViewPrefMax = size_t(1) << 20;

// Reads one whitespace-separated word of at most theViewWordMax
// characters; false at the end of the stream or for a longer word (the
// stream is then failed).
bool readViewWord(std::istream &is, std::string &word)
{
    word.clear();
    is >> std::ws;
    std::istream::sentry ok(is, true);
    if (!ok)
        return false;
    std::streambuf *sb = is.rdbuf();
    for (;;) {
        int c = sb->sgetc();
        if (c == std::char_traits<char>::eof()) {
            is.setstate(std::ios::eofbit);
            break;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
            c == '\v')
            break;
        if (word.size() >= theViewWordMax) {
            is.setstate(std::ios::failbit);
            return false;
        }
        word.push_back(char(c));
        sb->sbumpc();
    }
    if (word.empty()) {
        is.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool readViewFloat(std::istream &is, float &out)
{
    std::string w;
    if (!readViewWord(is, w))
        return false;
    char *end = nullptr;
    errno = 0;
    float v = std::strtof(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0') {
        is.setstate(std::ios::failbit);
        return false;
    }
    out = v;
    return true;
}

bool readViewFloats(std::istream &is, float *out, int n)
{
    for (int i = 0; i < n; i++)
        if (!readViewFloat(is, out[i]))
            return false;
    return true;
}

bool readViewShort(std::istream &is, short &out)
{
    std::string w;
    if (!readViewWord(is, w))
        return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(w.c_str(), &end, 10);
    if (end == w.c_str() || *end != '\0' || errno == ERANGE || v < -32768 ||
        v > 32767) {
        is.setstate(std::ios::failbit);
        return false;
    }
    out = short(v);
    return true;
}

// The three components of a vector, each stored as it is read.
bool readViewVector(std::istream &is, UT_Vector3 &out)
{
    for (int k = 0; k < 3; k++)
        if (!readViewFloat(is, out[k]))
            return false;
    return true;
}

// The first n entries of each of the first n rows of a matrix, row by row,
// each stored as it is read.
bool readViewRows(std::istream &is, UT_Matrix4 &m, int n)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (!readViewFloat(is, m[i][j]))
                return false;
    return true;
}

// A whole number of any size a long holds; false (the stream failed) for
// anything else.
bool readViewInt(std::istream &is)
{
    std::string w;
    if (!readViewWord(is, w))
        return false;
    char *end = nullptr;
    errno = 0;
    (void)std::strtol(w.c_str(), &end, 10);
    if (end == w.c_str() || *end != '\0' || errno == ERANGE) {
        is.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

// The flag letters: 'o' orthographic, 'a' and 'b' the carried bits; each
// bit is cleared when its letter is absent.
void applyViewFlagLetters(uint32_t &flags, const std::string &letters)
{
    auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    flags &= ~uint32_t(GR_VIEW_ORTHO | GR_VIEW_CARRIED_A | GR_VIEW_CARRIED_B);
    if (has('o'))
        flags |= GR_VIEW_ORTHO;
    if (has('a'))
        flags |= GR_VIEW_CARRIED_A;
    if (has('b'))
        flags |= GR_VIEW_CARRIED_B;
}

// rotation := rotation·R(axis, angle), skipping the null turn (whose axis
// has no direction).
void turnViewRotation(UT_Matrix4 &rotation, float ax, float ay, float angle)
{
    if (angle == 0.0f || (ax == 0.0f && ay == 0.0f))
        return;
    UT_Vector3 axis(ax, ay, 0.0f);
    rotation *= UT_Matrix4::rotationMat(axis, angle, 1);
}

} // namespace

// Construction -------------------------------------------------------------------

GR_ViewState::GR_ViewState(NoDefault) {}

GR_ViewState::GR_ViewState()
{
    if (const GR_ViewState *def = getDefault())
        GR_DisplayOption::operator=(*def);
}

GR_ViewState::GR_ViewState(const GR_ViewState &other) = default;
GR_ViewState &GR_ViewState::operator=(const GR_ViewState &other) = default;

const GR_ViewState *GR_ViewState::getDefault()
{
    if (theViewDefaultSearched)
        return theViewDefault.get();
    theViewDefaultSearched = true;

    // "view.pref" is a layered file: the highest-priority plain copy on the
    // search path (a user's own before the installed one) and the
    // ".append" copies above it are read one after the other as one text;
    // a ".hide" copy leaves nothing to read.
    UT_FilePath path;
    path.setSubdirectory("");
    path.setPattern("view.pref");
    path.rescan();
    path.applyHiding();
    std::unique_ptr<GR_ViewState> def(new GR_ViewState(NoDefault()));
    if (path.getFileCount(1) > 0) {
        std::string text;
        char line[256];
        bool tooLong = false;
        while (path.readLine(line, int(sizeof(line)))) {
            text += line;
            if (text.size() > theViewPrefMax) {
                tooLong = true;
                break;
            }
        }
        std::istringstream in(text);
        if (tooLong || def->GR_DisplayOption::load(in) != 0) {
            std::fputs("Unable to load default Viewport settings.\n", stderr);
            return nullptr;
        }
    }
    theViewDefault = std::move(def);
    return theViewDefault.get();
}

void GR_ViewState::resetDefault()
{
    theViewDefault.reset();
    theViewDefaultSearched = false;
}

void GR_ViewState::setOrtho(int on)
{
    if (on)
        myView.flags |= GR_VIEW_ORTHO;
    else
        myView.flags &= ~uint32_t(GR_VIEW_ORTHO);
}

// Viewport and projection ---------------------------------------------------------

void GR_ViewState::placeViewport(RE_OGLRender &r, int x, int y, int width,
                                 int height)
{
    int sx1, sx2, sy1, sy2;
    r.getScissor(&sx1, &sx2, &sy1, &sy2);
    myView.x1 = short(x);
    myView.x2 = short(x + width - 1);
    myView.y1 = short(y);
    myView.y2 = short(y + height - 1);
    r.applyViewport(myView.x1, myView.x2, myView.y1, myView.y2);
    r.setScissor(std::max<int>(sx1, myView.x1), std::min<int>(sx2, myView.x2),
                 std::max<int>(sy1, myView.y1), std::min<int>(sy2, myView.y2));
}

void GR_ViewState::viewportBox(short &x1, short &x2, short &y1,
                               short &y2) const
{
    x1 = myView.x1;
    x2 = myView.x2;
    y1 = myView.y1;
    y2 = myView.y2;
}

GR_ProjectionWindow GR_ViewState::computeProjection(short w, short h)
{
    float n = myView.nearDist, f = myView.farDist;
    if (n <= 0.0f) {
        f = f - n + 0.01f;
        n = 0.01f;
    }
    if (f - n < 0.01f)
        f = n + 0.01f;

    const int ortho = isOrtho();
    const float base = ortho ? myView.orthoWidth
                             : n * myView.aperture / myView.focal;
    // A viewport of no height keeps the base square.
    const float aspect = (w > 0 && h > 0) ? float(w) / float(h) : 1.0f;
    const float baseHeight = base / aspect;
    const float width = base * myView.widthScale;
    const float height = baseHeight * myView.heightScale;
    const float cx = width * myView.winX, cy = height * myView.winY;
    const float hw = width * myView.winSize * 0.5f;
    const float hh = height * myView.winSize * 0.5f;

    GR_ProjectionWindow win;
    win.ortho = ortho;
    win.left = cx - hw;
    win.right = cx + hw;
    win.bottom = cy - hh;
    win.top = cy + hh;
    win.nearDist = n;
    win.farDist = f;

    myView.lastNear = n;
    myView.lastFar = f;
    myView.lastCentreX = cx;
    myView.lastCentreY = cy;
    myView.lastWidth = width * myView.winSize;
    myView.lastHeight = height * myView.winSize;
    myView.lastBaseWidth = base;
    myView.lastBaseHeight = baseHeight;
    return win;
}

void GR_ViewState::setupProjection(RE_OGLRender &r, short w, short h)
{
    const GR_ProjectionWindow win = computeProjection(w, h);
    if (win.ortho)
        r.ortho(win.left, win.right, win.bottom, win.top, win.nearDist,
                win.farDist);
    else
        r.frustum(win.left, win.right, win.bottom, win.top, win.nearDist,
                  win.farDist);
    if (!r.isPicking())
        r.getMatrixByMode(2, myView.projection.data());
    updateView();
    r.setMatrixMode(1);
    // Row vectors with the translation in the last row lay out exactly as
    // GL's column-major matrices.
    r.loadMatrix(myView.view.data());
}

void GR_ViewState::buildView()
{
    const UT_Vector3 &p = myView.p, &t = myView.t;
    UT_Matrix4 m;
    m.identity();
    m.translate(-p.x(), -p.y(), -p.z());
    m *= myView.rotation;
    m.translate(p.x() - t.x(), p.y() - t.y(), p.z() - t.z());
    myView.view = m;
}

void GR_ViewState::updateView()
{
    if (myView.flags & GR_VIEW_DIRTY) {
        buildView();
        myView.flags &= ~uint32_t(GR_VIEW_DIRTY);
    }
}

void GR_ViewState::updateInverse()
{
    if (!(myView.flags & GR_VIEW_INVERSE_DIRTY))
        return;
    updateView();
    // A singular view (a rotation of zero scale from a stored form) keeps
    // the last good inverse.
    UT_Matrix4 inv;
    if (myView.view.invert(inv) == 0)
        myView.inverse = inv;
    myView.flags &= ~uint32_t(GR_VIEW_INVERSE_DIRTY);
}

// Navigation ----------------------------------------------------------------------

void GR_ViewState::rotate(int axisCode, float degrees)
{
    myView.rotation.rotate(axisCode, float(degrees * theViewPi / 180.0));
    dirty();
}

void GR_ViewState::rotate(const UT_Vector3 &axis, float degrees)
{
    if (axis.length2() <= 0.0)
        return;
    UT_Vector3 a(axis);
    myView.rotation *=
        UT_Matrix4::rotationMat(a, float(degrees * theViewPi / 180.0), 1);
    dirty();
}

void GR_ViewState::tumbleFromStart(float dx, float dy, int reset)
{
    const double k = 2.0 * theViewPi / double(navWidth());
    auto angleOf = [&](float ax, float ay) {
        return float(std::hypot(ax * k, ay * k) * theViewPi / 3.0);
    };
    float ax = myView.tumbleX, ay = myView.tumbleY;
    // Take back the turn applied for the drag so far ...
    turnViewRotation(myView.rotation, float(ay * k), float(-ax * k),
                     angleOf(ax, ay));
    ax += dx;
    ay += dy;
    // ... and apply the one of the whole drag.
    turnViewRotation(myView.rotation, float(-ay * k), float(ax * k),
                     angleOf(ax, ay));
    myView.tumbleX = ax;
    myView.tumbleY = ay;
    dirty();
    if (reset)
        myView.tumbleX = myView.tumbleY = 0.0f;
}

void GR_ViewState::track(float dx, float dy)
{
    float scale;
    if (isOrtho()) {
        scale = myView.orthoWidth / myView.homeOrthoWidth;
    } else {
        UT_Vector3 d(myView.p.x() - myView.t.x(), myView.p.y() - myView.t.y(),
                     myView.p.z() - myView.t.z());
        float dist = std::max(float(d.length()), 0.1f * myView.homeRadius);
        scale = dist / myView.homeDistance;
    }
    const float step = scale * myView.homePixelWidth * myView.winSize;
    // A framing of no finite size (an infinite ortho width) moves the view
    // nowhere rather than to no finite place.
    if (!std::isfinite(step * dx) || !std::isfinite(step * dy))
        return;
    myView.t.assign(myView.t.x() - step * dx, myView.t.y() - step * dy,
                    myView.t.z());
    dirty();
}

void GR_ViewState::dolly(float amount)
{
    const float W = float(navWidth());
    UT_Vector3 d(myView.p.x() - myView.t.x(), myView.p.y() - myView.t.y(),
                 myView.p.z() - myView.t.z());
    float dist = std::max(float(d.length()), 0.1f * myView.homeRadius);
    if (myView.homeDistance / dist < 1.0f / W)
        dist = W / myView.homeDistance;
    const float step = 2.0f * dist / W * amount;
    UT_Vector3 dir(myView.lastCentreX, myView.lastCentreY, myView.lastNear);
    dir.normalize();
    myView.t.assign(myView.t.x() - dir.x() * step,
                    myView.t.y() - dir.y() * step,
                    myView.t.z() - dir.z() * step);
    dirty();
}

void GR_ViewState::zoom(float amount)
{
    const float s = 2.0f * amount / float(navWidth());
    if (s > 0.0f)
        myView.winSize = myView.winSize / (1.0f + s);
    else
        myView.winSize = myView.winSize / (1.0f / (1.0f - s));
    dirty();
}

void GR_ViewState::boxZoom(short xa, short ya, short xb, short yb)
{
    // A box of one pixel column or row would divide by zero.
    const float wb = float(std::max(myView.x2 - myView.x1, 1));
    const float hb = float(std::max(myView.y2 - myView.y1, 1));
    myView.winX += ((xa + xb) * 0.5f / wb - 0.5f) * myView.winSize;
    myView.winY += ((ya + yb) * 0.5f / hb - 0.5f) * myView.winSize;
    const int adx = std::abs(xa - xb), ady = std::abs(ya - yb);
    if (adx < 5 && ady < 5) {
        myView.winSize *= 0.5f;
        return;
    }
    const float r = std::max(adx / wb, ady / hb);
    if (xa >= xb)
        myView.winSize /= r;
    else
        myView.winSize *= r;
}

void GR_ViewState::home(short w, short h, const UT_BoundingBox &box,
                        int direction)
{
    GR_ViewBlock &v = myView;
    v.winX = v.winY = 0.0f;
    v.winSize = 1.0f;
    const float cx = (box.xmin + box.xmax) * 0.5f;
    const float cy = (box.ymin + box.ymax) * 0.5f;
    const float cz = (box.zmin + box.zmax) * 0.5f;
    v.p.assign(cx, cy, cz);
    v.t.assign(cx, cy, cz);

    const float halfPi = float(theViewPi / 2.0);
    v.rotation.identity();
    switch (direction) {
    case GR_HOME_RIGHT_SIDE:
        v.rotation.rotate(2, -halfPi);
        v.rotation.rotate(4, -halfPi);
        break;
    case GR_HOME_TOP_SIDE:
        v.rotation.rotate(1, halfPi);
        v.rotation.rotate(4, halfPi);
        break;
    case GR_HOME_RIGHT:
        v.rotation.rotate(2, -halfPi);
        break;
    case GR_HOME_TOP:
        v.rotation.rotate(1, halfPi);
        break;
    default:
        break;
    }

    const float ex = box.xmax - box.xmin, ey = box.ymax - box.ymin,
                ez = box.zmax - box.zmin;
    float across, up, depth;
    switch (direction) {
    case GR_HOME_RIGHT_SIDE: across = ey; up = ez; depth = ex; break;
    case GR_HOME_TOP_SIDE: across = ez; up = ex; depth = ey; break;
    case GR_HOME_RIGHT: across = ez; up = ey; depth = ex; break;
    case GR_HOME_TOP: across = ex; up = ez; depth = ey; break;
    default: across = ex; up = ey; depth = ez; break;
    }
    across = std::max(across, 0.01f);
    up = std::max(up, 0.01f);
    depth = std::max(depth, 0.01f);

    float tz = cz + depth / 2.0f;
    const float aspect = (w > 0 && h > 0) ? float(w) / float(h) : 1.0f;
    if (across / up < aspect)
        across = aspect * up;
    if (v.focal / v.aperture > 1000.0f) {
        if (v.focal >= 1000.0f)
            v.focal = v.aperture * 1000.0f;
        else
            v.aperture = v.focal * 0.001f;
    }
    const float dist = std::max(across * v.focal / v.aperture, 0.1f);
    tz += dist * 1.111111111111111f;
    v.t.assign(cx, cy, tz);

    v.orthoWidth = across * 1.111111111111111f;
    v.homeRadius = float(std::sqrt(double(depth) * depth + double(up) * up +
                                   double(across) * across));
    v.homeDistance = std::fabs(v.p.z() - v.t.z());
    v.homePixelWidth = across / float(w > 0 ? w : 1);
    v.homeOrthoWidth = v.orthoWidth;

    float farDist = v.homeRadius * 1000.0f + v.homeDistance;
    if (farDist < 0.0f)
        farDist = -farDist;
    if (farDist == 0.0f)
        farDist = 10000.0f;
    v.farDist = farDist;
    v.nearDist = 0.1f;
    v.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY | GR_VIEW_STORED;
}

// Stored forms --------------------------------------------------------------------

int GR_ViewState::loadKeywords(std::istream &is)
{
    struct OneValue {
        const char *key;
        float GR_ViewBlock::*field;
    };
    static const OneValue ones[] = {
        {"orthowidth", &GR_ViewBlock::orthoWidth},
        {"focal", &GR_ViewBlock::focal},
        {"aperture", &GR_ViewBlock::aperture},
        {"winsize", &GR_ViewBlock::winSize},
        {"clear", &GR_ViewBlock::clear},
        {"winroll", &GR_ViewBlock::winRoll},
        {"aspectx", &GR_ViewBlock::aspectX},
        {"aspecty", &GR_ViewBlock::aspectY},
        {"pixelaspect", &GR_ViewBlock::pixelAspect},
        {"homedistance", &GR_ViewBlock::homeDistance},
        {"homepixelwidth", &GR_ViewBlock::homePixelWidth},
        {"homeorthowidth", &GR_ViewBlock::homeOrthoWidth},
        {"homeradius", &GR_ViewBlock::homeRadius},
    };

    GR_ViewBlock &v = myView;
    std::string key, mark;
    while (readViewWord(is, key)) {
        const OneValue *one = nullptr;
        for (const OneValue &o : ones)
            if (key == o.key)
                one = &o;
        // A word that is no keyword is skipped alone.
        const bool known = one || key == "version" || key == "flag" ||
                           key == "winxy" || key == "nearfar" ||
                           key == "resxy" || key == "txyz" ||
                           key == "pxyz" || key == "rotation";
        if (!known)
            continue;
        if (!readViewWord(is, mark))
            break;
        // Each number goes into its field as it is read, so that a form
        // ending inside a group keeps the numbers before the end.
        if (one) {
            if (!readViewFloat(is, v.*(one->field)))
                break;
        } else if (key == "version") {
            // The version is read past and not interpreted.
            if (!readViewInt(is))
                break;
        } else if (key == "flag") {
            std::string letters;
            if (!readViewWord(is, letters))
                break;
            applyViewFlagLetters(v.flags, letters);
        } else if (key == "winxy" || key == "nearfar" || key == "resxy") {
            float *dst = key == "winxy" ? &v.winX
                         : key == "nearfar" ? &v.nearDist : &v.resX;
            float *dst2 = key == "winxy" ? &v.winY
                          : key == "nearfar" ? &v.farDist : &v.resY;
            if (!readViewFloat(is, *dst) || !readViewFloat(is, *dst2))
                break;
        } else if (key == "txyz" || key == "pxyz") {
            if (!readViewVector(is, key == "txyz" ? v.t : v.p))
                break;
        } else { // rotation
            if (!readViewRows(is, v.rotation, 3))
                break;
        }
        if (!readViewWord(is, mark))
            break;
    }
    v.flags |= GR_VIEW_STORED;
    return is.bad() ? -1 : 0;
}

int GR_ViewState::loadPositional(std::istream &is, int version)
{
    GR_ViewBlock &v = myView;
    auto finish = [&](int result) {
        v.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY | GR_VIEW_STORED;
        return result;
    };
    std::string letters;
    if (!readViewWord(is, letters))
        return finish(-1);
    applyViewFlagLetters(v.flags, letters);

    // Each number goes into its field as it is read, so that a form that
    // ends early keeps every number before the end.
    float a[32];
    // A zero divisor is no ortho width: the stored form is refused there.
    if (!readViewFloat(is, v.orthoWidth) || !readViewFloat(is, a[0]) ||
        a[0] == 0.0f)
        return finish(-1);
    v.orthoWidth /= a[0];
    if (!readViewFloat(is, v.focal) || !readViewFloat(is, v.aperture) ||
        !readViewFloat(is, a[0]))
        return finish(-1);
    v.focal *= a[0];
    if (!readViewFloat(is, v.pixelAspect) || !readViewFloat(is, v.aspectX) ||
        !readViewFloat(is, v.nearDist) || !readViewFloat(is, v.farDist))
        return finish(-1);
    if (!readViewRows(is, v.rotation, 4))
        return finish(-1);
    if (version < 2 && !readViewFloats(is, a, 16))
        return finish(-1);
    if (!readViewVector(is, v.t) || !readViewVector(is, v.p))
        return finish(-1);
    if (!readViewFloats(is, a, 32))
        return finish(-1);
    for (short *s : {&v.x1, &v.x2, &v.y1, &v.y2})
        if (!readViewShort(is, *s))
            return finish(-1);
    for (float *f : {&v.homeDistance, &v.homePixelWidth, &v.homeOrthoWidth,
                     &v.homeRadius})
        if (!readViewFloat(is, *f))
            return finish(-1);
    if (!readViewFloats(is, a, 6))
        return finish(-1);
    return finish(0);
}
