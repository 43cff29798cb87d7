// Command sets of the operator engine kept in their own files: the texture
// cache command and the viewer commands this program accepts without
// performing them. Installing again replaces the same commands, so the
// installers may run any number of times.
#pragma once

class CMD_Manager;

// texcache
void OPinstallTextureCommands(CMD_Manager &mgr);
// editor, viewcamera, ... chopscope, in their registration order.
void OPinstallViewerCommands(CMD_Manager &mgr);
