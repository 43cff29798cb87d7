// The fixed-function GL steps of the 3D panes and views: their lights, the
// model-view transform of a detail, pixel space over a pane, the window's
// state kept around a pane, and the pane's background (its colour cleared
// inside the scissor box, or covered with a fading colour). They write GL
// state directly, without the renderer's state cache.
#pragma once

#include <vector>

class RE_Light;
class RE_OGLRender;

// Loads the lights other than the ambient ones, eight at most, into the GL
// lights from GL_LIGHT0 on, and enables them; answers how many. An
// infinite light shines along its direction (towards head's direction when
// it is the head light, whose direction already points at the light). A
// spot light is cut off at its cone unless openCones is set (a spotlight
// pass, whose projected cone texture shapes the light instead).
int RElightsToGL(const std::vector<RE_Light *> &lights, const RE_Light *head,
                 int openCones = 0);

// Makes the model-view matrix the current one.
void REselectModelView();
// Pushes the current matrix and multiplies it by m (16 floats, column
// major); REpopTransform takes it back.
void REpushTransform(const float *m);
void REpopTransform();

// Pixel space over a pane of w x h pixels (origin at its lower left
// corner) with both matrices pushed; REpopPixelSpace takes them back and
// leaves the model-view matrix current.
void REpushPixelSpace(int w, int h);
void REpopPixelSpace();

// Keeps every GL attribute and both matrices of the window around a pane
// that sets its own; REpopWindowState puts them back (the model-view
// matrix current).
void REpushWindowState();
void REpopWindowState();

// Clears the colour of the pane at x, y of w x h pixels to r, g, b inside
// the scissor box already set (the overlap of both), and the depth of the
// whole window; r, g, b become the clear colour. The GL state is left as
// it was.
void REclearPane(int x, int y, int w, int h, float r, float g, float b);
// Clears the colour buffer to r, g, b.
void REclearColor(float r, float g, float b);
// Covers a pane of w x h pixels with r, g, b: opaque at fade 1 or above,
// blended at opacity fade below it; inset pixels along every edge are left
// uncovered. The matrices, depth test and blending are left as they were.
void REcoverPane(RE_OGLRender *render, int w, int h, float r, float g,
                 float b, float fade, int inset = 0);
