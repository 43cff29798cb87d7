// Command sets of the operator engine kept in their own files: the texture
// cache command and the viewer commands this program accepts without
// performing them. Installing again replaces the same commands, so the
// installers may run any number of times.
#pragma once

#include "cmd/CMD_Args.h"

class CMD_Manager;

// texcache
void OPinstallTextureCommands(CMD_Manager &mgr);
// editor, viewcamera, ... chopscope, in their registration order.
void OPinstallViewerCommands(CMD_Manager &mgr);

// The handler of "performance" (options "b:c:d:e:f:g:h:i:l:m:o:p:r:s:u:v:x:"),
// which the performance monitor window provides; until one is set the
// command accepts its options and does nothing. Managers made afterwards
// get it; setting it also installs it on the current manager.
void OPsetPerformanceCommand(CMD_Handler handler);
CMD_Handler OPgetPerformanceCommand();
// The handler of "audiopanel" (options "o::p::r::s::t::n::"), which the
// audio panel provides; the same arrangement as "performance".
void OPsetAudioPanelCommand(CMD_Handler handler);
CMD_Handler OPgetAudioPanelCommand();
