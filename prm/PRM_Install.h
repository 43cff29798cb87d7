// The hook the parameter library offers (the export hook, filled by the
// operator engine's start-up).
#pragma once

class UT_HookList;

void PRMlistHooks(UT_HookList &list);
