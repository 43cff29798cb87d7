// Start-up and process-wide state of the viewport drawing layer.
#pragma once

void GRinstall();
// The scene colour table and the level of detail back to their start.
void GRresetState();
