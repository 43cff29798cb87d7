// Start-up of the composite operator family: its table is filled when the
// project's "comp" manager installs the family, the player's own types are
// added, and the surface family learns which COPs are materials.
#pragma once

struct UT_ModuleHooks;

// The family's hooks are the engine's (the "comp" family installer) and
// the surface family's (the material test): they list them.
void COPinstall();
// Process-wide state of the family (main thread only): the movie texture
// cache, the shared texture map of the image lookup functions and the
// "Cop" QEL context.
void COPresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks COPmoduleHooks;
