// The guides around a 3D viewport's scene: grids in the principal planes
// and the origin axes in world space; the view-axes gnomon, the field
// chart and the safe area over the viewport in screen space. Which appear
// is given by the guide bits of the viewport's view state.
#pragma once

// The drawing itself is GR_ViewState's (drawWorldGuides, drawScreenGuides
// and the single guides); these are the frame and the list caches.

// The 4:3 frame of a W x H box in 0..1 coordinates: left, bottom, width,
// height. 0 for an empty box.
int GRguideFrame(int w, int h, float frame[4]);
// The number of origin-axes and gnomon lists built; forgetting the lists
// (tests).
int GRgetGuideListBuilds();
void GRresetGuides();
