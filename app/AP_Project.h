// The project the player runs: its start-up, its dialogs, panels and
// commands reach the current root network through this one function.
#pragma once

class OP_RootNetwork;

// The current root network, or null.
OP_RootNetwork *APproject();
