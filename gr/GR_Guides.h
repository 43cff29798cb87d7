// The guides around a 3D viewport's scene: grids in the principal planes
// and the origin axes in world space; the view-axes gnomon, the field
// chart and the safe area over the viewport in screen space. Which appear
// is given by the guide bits of the viewport's view state.
#pragma once

class GR_Render;
class GR_ViewState;

// Grids (XY, XZ, YZ) of twice the home radius, then the origin axes.
void GRdrawWorldGuides(const GR_ViewState &view, GR_Render *r);
// The gnomon, the field chart, the safe area.
void GRdrawScreenGuides(const GR_ViewState &view, GR_Render *r, short width, short height);

// A grid of 20 by 20 cells of the size in the XY plane turned by the angle
// about the axis ('x', 'y' or 'z'), centre lines doubled in width.
void GRdrawGridPlane(const GR_ViewState &view, GR_Render *r, char axis, float degrees,
                     float size);
// The three axes from the origin, labelled (one list, rebuilt for a new
// length; the first two drawings of the process rebuild it).
void GRdrawOriginAxes(const GR_ViewState &view, GR_Render *r, float length);
// The world axes as the camera sees them, at the lower-left corner (one
// list, rebuilt for a new size or rotation); nothing in a viewport under
// 60 pixels either way.
void GRdrawViewAxes(const GR_ViewState &view, GR_Render *r, short width, short height);
// The 4:3 frame's 24 by 24 chart, and its safe rectangles (frame, action
// safe, title safe). Nothing for an empty scissor box.
void GRdrawFieldChart(const GR_ViewState &view, GR_Render *r);
void GRdrawSafeArea(const GR_ViewState &view, GR_Render *r);

// The 4:3 frame of a W x H box in 0..1 coordinates: left, bottom, width,
// height. 0 for an empty box.
int GRguideFrame(int w, int h, float frame[4]);
// The number of origin-axes and gnomon lists built; forgetting the lists
// (tests).
int GRgetGuideListBuilds();
void GRresetGuides();
