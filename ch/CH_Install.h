// Start-up of the channel library: the channel expression functions and
// the string expander, and the inert rename hook.
#pragma once

class UT_HookList;

void CHinstall();
void CHlistHooks(UT_HookList &list);
// Back to a clean state between tests: no current channel manager.
void CHresetState();
