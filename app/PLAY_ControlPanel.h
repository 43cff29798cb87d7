// The player's control panel: the panel gadget of the synth's panel
// operator tree, shown in the player's 3D area and scaled to it.
#pragma once

#include "app/PLAY_Application.h"

#include <memory>

class GAD_Panel;

// kind 2: the panel inside "PLAY.geoview"; kind 4: a full-screen window.
std::unique_ptr<PLAY_PanelHost> PLAYmakeControlPanel(int kind);
