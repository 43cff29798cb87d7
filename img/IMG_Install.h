// Start-up of the image library: the image formats and the inert raster
// source.
#pragma once

class UT_HookList;

void IMGinstall();
void IMGlistHooks(UT_HookList &list);
