// Start-up and process-wide state of the viewport drawing layer.
#pragma once

void GRinstall();
// The scene colour table, the level of detail and the default view
// options back to their start.
void GRresetState();
