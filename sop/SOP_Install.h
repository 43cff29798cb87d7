// Start-up of the surface operator family: the inert composite material
// test.
#pragma once

class UT_HookList;

void SOPinstall();
void SOPlistHooks(UT_HookList &list);
