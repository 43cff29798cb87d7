// Start-up of the image library: the image formats and the inert raster
// source.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void IMGinstall();
void IMGlistHooks(UT_HookList &list);
void IMGresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks IMGmoduleHooks;
