// What the control panels read of the project they show. Panels are driven
// by the window's events, their layouts and the commands, never from inside
// a cook, and they always show the current project: these are the panels'
// one way to it.
#pragma once

class CH_Manager;
class OP_RootNetwork;

// The current root network, or null.
OP_RootNetwork *GADproject();
// The current project's channel manager (its present, range and rates), or
// null.
CH_Manager *GADprojectChannels();
// The current project's present (its evaluation time), 0 without a
// manager.
float GADprojectTime();
