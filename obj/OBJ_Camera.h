// The camera object: the object through which viewers look, and the base
// of the light objects. It adds view parameters (projection, focal length,
// aperture, clipping planes, resolution, a window into the image plane with
// a roll), clear and fog settings for the viewport and a visible mask.
#pragma once

#include <memory>

#include "mov/MV_MoviePlay.h"
#include "obj/OBJ_Node.h"
#include "op/OP_CameraView.h"

class MV_MovieHandle;

class UT_IntArray;
class UT_PtrArray;

// The view record handed to callers: the operators' camera view.
typedef OP_CameraView OBJ_ViewParms;

class OBJ_Camera : public OBJ_Node {
public:
    OBJ_Camera(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Camera() override;

    int getObjectType() const override { return OBJ_MASK_CAMERA; }
    int *getParmIndexCache() const override;
    int cookMe(OP_Context &ctx) override;
    void opChanged(int event, intptr_t data = 0) override;
    void addDisplayDependencies(OP_Context &ctx) override;

    // Projection and resolution are always read at time 0.
    virtual int getProjection(float time);
    virtual float getOrthoWidth(float time);
    virtual int getResX(float time);
    virtual int getResY(float time);
    virtual float getFocal(float time);
    virtual float getAperture(float time);
    virtual float getNear(float time);
    virtual float getFar(float time);
    virtual float getWinX(float time);
    virtual float getWinY(float time);
    virtual float getWinSize(float time);
    virtual float getWinRoll(float time);
    // A heap copy of the background movie's file name (owned by the caller)
    // and a 0 flag, when the movie comes from a file.
    virtual void addFileReferences(UT_PtrArray &names, UT_IntArray &flags);

    void fillViewParms(OBJ_ViewParms *out, float time);
    // The window offset rotated by the negative roll (without the centre
    // 0.5), its size, and the negated roll in degrees.
    void getWindowParms(float *x, float *y, float *size, float *roll,
                        float time);
    // The browser's background colour when asked for and given, else
    // "clearcolor".
    void getClearColor(float rgb[3], float time);

    int getVisibleMaskSerial() const { return myVisibleMaskSerial; }

    // The background movie when moviesrc is on and a movie is open; null
    // otherwise. The viewers draw it behind the view through the camera.
    MV_MovieHandle *getBackgroundMovie();
    // The handle, made on the first cook with a movie source (tests).
    MV_MovieHandle *getMovieHandle() const { return myMovie.get(); }

protected:
    // The background movie's cook; run after every camera cook.
    virtual void cookBackgroundMovie(OP_Context &ctx);

    int myVisibleMaskSerial = 0;
    int myLastMovieSerial = -1;
    // The last stepped frame and the start frame of sequential playing.
    MV_PlayAnchor myMovieAnchor;
    std::unique_ptr<MV_MovieHandle> myMovie;
    UT_String myLastMovieName;
};
