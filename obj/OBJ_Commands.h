// The object family's commands: "objparent" (keep position when objects
// are reparented) and "bonemoveend" (move the tip of a bone).
#pragma once

class CMD_Manager;

void OBJaddCommands(CMD_Manager &manager);
