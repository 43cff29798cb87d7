// Start-up of the channel operator family: the channel networks' operator
// table, and the export table's access to cooked clips.
#pragma once

class UT_HookList;

void CHOPinstall();
