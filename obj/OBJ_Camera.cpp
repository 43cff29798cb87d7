#include "obj/OBJ_Camera.h"

#include <cmath>
#include <cstring>

#include "ch/CH_Manager.h"
#include "input/UT_PlayState.h"
#include "math/UT_Floor.h"
#include "mov/MV_MovieHandle.h"
#include "op/OP_MovieSource.h"
#include "prm/PRM_ParmList.h"
#include "render/RE_Window.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_IntArray.h"
#include "util/UT_PtrArray.h"

namespace {
const double kPi = 3.14159265358979323846;
}

OBJ_Camera::OBJ_Camera(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : OBJ_Node(parent, name, type)
{
}

OBJ_Camera::~OBJ_Camera() = default;

MV_MovieHandle *OBJ_Camera::getBackgroundMovie()
{
    if (evalInt("moviesrc", slot(OBJ_I_MOVIESRC), 0, 0.0f) == 0 || !myMovie ||
        !myMovie->getEntry())
        return nullptr;
    return myMovie.get();
}

void OBJ_Camera::cookBackgroundMovie(OP_Context &ctx)
{
    enum { SRC_OFF = 0, SRC_GADGET = 1, SRC_FILE = 2 };
    const float t = ctx.time;
    const int src = evalInt("moviesrc", slot(OBJ_I_MOVIESRC), 0, 0.0f);
    if (src == SRC_OFF) {
        if (myMovie)
            myMovie->close();
        return;
    }
    OP_MovieSource info;
    UT_String name;
    if (!myMovie)
        myMovie = std::make_unique<MV_MovieHandle>();
    if (src == SRC_FILE) {
        evalString(name, "moviefile", slot(OBJ_I_MOVIEFILE), 0, t, 1);
    } else if (src == SRC_GADGET) {
        UT_String path;
        evalString(path, "moviegadget", slot(OBJ_I_MOVIEGADGET), 0, t, 1);
        OP_Node *root = getTreeRoot();
        OP_Node *node = (root && path.buffer() && *path.buffer())
                            ? root->findNode(path.buffer())
                            : nullptr;
        if (node) {
            OP_Context c(ctx);
            node->cook(c);
        }
        if (!node || !node->getMovieInfo(&info, -1)) {
            // The movie shown so far stays.
            UTaddWarning("OBJ", OBJ_ERR_MOVIE_OPEN,
                         path.buffer() ? path.buffer() : "");
            myLastMovieName.assign("");
            myLastMovieSerial = -1;
            return;
        }
        addExtraInput(node, OP_DEP_DATA);
        addExtraInput(node, OP_DEP_NAME);
        if (!info.fileName || !*info.fileName)
            return;
        name.assign(info.fileName);
    }
    if (!name.buffer() || !*name.buffer()) {
        myMovie->close();
        return;
    }
    int reopened = 0;
    if (!myLastMovieName.buffer() || !*myLastMovieName.buffer() ||
        !(myLastMovieName == name.buffer()) ||
        info.serial != myLastMovieSerial) {
        reopened = 1;
        UT_String path;
        getFullPath(path);
        if (myMovie->load(name.buffer(), 0, 0,
                          path.buffer() ? path.buffer() : "", 0, 1,
                          ctx.dataAccess(), ctx.interrupt) != 0) {
            UTaddWarning("OBJ", OBJ_ERR_MOVIE_OPEN, name.buffer());
            myLastMovieName.assign("");
            myLastMovieSerial = -1;
        } else {
            myLastMovieName.assign(name.buffer());
            myLastMovieSerial = info.serial;
        }
    }
    myMovie->setRange(info.rangeOn, info.rangeStart, info.rangeEnd);
    myMovie->setExtendMode(info.extendMode);

    CH_Manager *m = channelManager();
    float fps = m ? m->getFramesPerSecond() : 24.0f;
    if (fps <= 0)
        fps = 24.0f;
    const int access = evalInt("movieaccess", slot(OBJ_I_MOVIEACCESS), 0, 0.0f);
    if (access == int(MV_Access::RANDOM)) {
        const float mt = evalFloat("movietime", slot(OBJ_I_MOVIETIME), 0, t);
        myMovie->seek(MVrandomAccessSeconds(
            *myMovie, evalInt("movieunits", slot(OBJ_I_MOVIEUNITS), 0, 0.0f),
            mt, fps));
    } else if (access == int(MV_Access::SEQUENTIAL)) {
        UT_PlayState *play = UTgetPlayState();
        // Movie Reset is read as an integer (rounded): from one half up it
        // restarts the movie.
        const int reset =
            play->getRewound() ||
            evalInt("moviereset", slot(OBJ_I_MOVIERESET), 0, t) != 0;
        float seconds = 0;
        if (MVsequentialPosition(
                *myMovie, myMovieAnchor, UTtruncInt(play->getLastFrame()),
                info.mode == OP_MovieSource::MODE_STEP, reset,
                reopened && info.mode == OP_MovieSource::MODE_TIMED, fps,
                &seconds))
            myMovie->seek(seconds);
        flags().timeDependent = 1;
    }

    // Lights carry no placement parameters: their movie is placed as it
    // is, without evaluating names they do not have (read as 0 they would
    // scale the movie to nothing, so that a light's movie never showed).
    PRM_ParmList *pl = getParmList();
    const bool placed = pl && pl->getParmIndex("movietrans") >= 0 &&
                        pl->getParmIndex("moviescale") >= 0;
    myMovie->myTranslateX =
        placed ? evalFloat("movietrans", slot(OBJ_I_MOVIETRANS), 0, t) : 0.0f;
    myMovie->myTranslateY =
        placed ? evalFloat("movietrans", slot(OBJ_I_MOVIETRANS), 1, t) : 0.0f;
    myMovie->myScaleX =
        placed ? evalFloat("moviescale", slot(OBJ_I_MOVIESCALE), 0, t) : 1.0f;
    myMovie->myScaleY =
        placed ? evalFloat("moviescale", slot(OBJ_I_MOVIESCALE), 1, t) : 1.0f;

    // The frame at the new time is decoded here, polling the cook's
    // interrupt, so that the viewport's draw finds it at hand.
    int frameWidth = 0, frameHeight = 0;
    myMovie->getFrame(frameWidth, frameHeight, ctx.interrupt);
}

int *OBJ_Camera::getParmIndexCache() const
{
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

int OBJ_Camera::getProjection(float)
{
    return evalInt("projection", slot(OBJ_I_PROJECTION), 0, 0.0f);
}
int OBJ_Camera::getResX(float) { return evalInt("res", slot(OBJ_I_RES), 0, 0.0f); }
int OBJ_Camera::getResY(float) { return evalInt("res", slot(OBJ_I_RES), 1, 0.0f); }
float OBJ_Camera::getOrthoWidth(float t)
{
    return evalFloat("orthowidth", slot(OBJ_I_ORTHOWIDTH), 0, t);
}
float OBJ_Camera::getFocal(float t)
{
    return evalFloat("focal", slot(OBJ_I_FOCAL), 0, t);
}
float OBJ_Camera::getAperture(float t)
{
    return evalFloat("aperture", slot(OBJ_I_APERTURE), 0, t);
}
float OBJ_Camera::getNear(float t)
{
    return evalFloat("near", slot(OBJ_I_NEAR), 0, t);
}
float OBJ_Camera::getFar(float t)
{
    return evalFloat("far", slot(OBJ_I_FAR), 0, t);
}
float OBJ_Camera::getWinX(float t)
{
    return evalFloat("win", slot(OBJ_I_WIN), 0, t);
}
float OBJ_Camera::getWinY(float t)
{
    return evalFloat("win", slot(OBJ_I_WIN), 1, t);
}
float OBJ_Camera::getWinSize(float t)
{
    return evalFloat("winsize", slot(OBJ_I_WINSIZE), 0, t);
}
float OBJ_Camera::getWinRoll(float t)
{
    return evalFloat("winroll", slot(OBJ_I_WINROLL), 0, t);
}

int OBJ_Camera::cookMe(OP_Context &ctx)
{
    const float roll = getWinRoll(ctx.time);
    int severity = OBJ_Node::cookMe(ctx);
    if (severity < UT_SEVERITY_ERROR && roll != 0) {
        // The roll acts in the camera's own space, before its transform.
        const UT_DMatrix4 local = myLocal;
        OBJ_Node *parent = dynamic_cast<OBJ_Node *>(getParentObject());
        myLocal.identity();
        myLocal.rotate(4, -roll * 0.0055555557f * kPi);
        myLocal = myLocal * local;
        myWorld = myLocal;
        if (parent)
            myWorld = myWorld * parent->getWorldTransform(ctx);
        myInverseStale = 1;
    }
    cookBackgroundMovie(ctx);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

void OBJ_Camera::opChanged(int event, intptr_t data)
{
    if (event == OP_PARM_CHANNELS)
        myVisibleMaskSerial++;
    else if (event == OP_PARM_CHANGED && data >= 0 &&
             parmIndex(OBJ_I_VISIBLEMASK, "visiblemask") == data)
        myVisibleMaskSerial++;
    OBJ_Node::opChanged(event, data);
}

void OBJ_Camera::addDisplayDependencies(OP_Context &ctx)
{
    // Evaluated only so that the camera cooks again when any of them moves
    // with time.
    const float t = ctx.time;
    if (getProjection(t) == 1)
        getOrthoWidth(t);
    getFocal(t);
    getAperture(t);
    getWinX(t);
    getWinY(t);
    getWinSize(t);
    getWinRoll(t);
    evalFloat("clear", slot(OBJ_I_CLEAR), 0, t);
    evalInt("fog", slot(OBJ_I_FOG), 0, 0.0f);
    evalFloat("fogdensity", slot(OBJ_I_FOGDENSITY), 0, t);
    evalFloat("fognear", slot(OBJ_I_FOGNEAR), 0, t);
    evalFloat("fogfar", slot(OBJ_I_FOGFAR), 0, t);
    for (int i = 0; i < 3; i++)
        evalFloat("fogcolor", slot(OBJ_I_FOGCOLOR), i, t);
    evalFloat("fogalpha", slot(OBJ_I_FOGALPHA), 0, t);
    OBJ_Node::addDisplayDependencies(ctx);
}

void OBJ_Camera::fillViewParms(OBJ_ViewParms *out, float time)
{
    out->focal = getFocal(time);
    out->aperture = getAperture(time);
    out->projection = getProjection(time);
    if (out->projection == 1)
        out->focal = out->aperture = 1.0f;
    out->orthoWidth = getOrthoWidth(time);
    out->xres = getResX(time);
    out->yres = getResY(time);
    out->pixelAspect = 1.0f;
    float x, y, size, roll;
    getWindowParms(&x, &y, &size, &roll, time);
    const float s = size * 0.5f;
    const float cx = x + 0.5f, cy = y + 0.5f;
    out->winLeft = cx - s;
    out->winRight = cx + s;
    out->winBottom = cy - s;
    out->winTop = cy + s;
    out->nearClip = getNear(time);
    out->farClip = getFar(time);
}

void OBJ_Camera::getWindowParms(float *x, float *y, float *size, float *roll,
                                float time)
{
    const float resx = (float)getResX(time), resy = (float)getResY(time);
    const float winroll = getWinRoll(time);
    // A resolution without height leaves the window unscaled.
    const float aspect = resy != 0 ? resx / resy : 1.0f;
    const double a = -winroll * (1.0f / 180.0f) * kPi;
    const double wx = getWinX(time), wy = getWinY(time) / aspect;
    *x = (float)(std::cos(a) * wx + std::sin(a) * wy);
    *y = (float)((std::cos(a) * wy - std::sin(a) * wx) * aspect);
    *size = getWinSize(time);
    *roll = -winroll;
}

void OBJ_Camera::getClearColor(float rgb[3], float time)
{
    if (evalInt("usebcolor", slot(OBJ_I_USEBCOLOR), 0, 0.0f) &&
        REgetPluginBgColor(rgb))
        return;
    for (int i = 0; i < 3; i++)
        rgb[i] = evalFloat("clearcolor", slot(OBJ_I_CLEARCOLOR), i, time);
}

void OBJ_Camera::addFileReferences(UT_PtrArray &names, UT_IntArray &flags)
{
    if (evalInt("moviesrc", slot(OBJ_I_MOVIESRC), 0, 0.0f) != 2)
        return;
    UT_String file;
    evalString(file, "moviefile", slot(OBJ_I_MOVIEFILE), 0, 0.0f, 0);
    if (!file.buffer() || !*file.buffer())
        return;
    names.append(strdup(file.buffer()));
    flags.append(0);
}
