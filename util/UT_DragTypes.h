// Names of the data types that drag and drop carries between gadgets, and
// small helpers around them.
#pragma once

class UT_HelpBrowser;

// Each returns 1 when type is not null and equals the name exactly, else 0.
int UTisTextType(const char *type);                 // "text"
int UTisChanPathType(const char *type);             // "chan_path"
int UTisOpPathType(const char *type);               // "op_path"
int UTisParmPathType(const char *type);             // "parm_path"
int UTisShopPaletteType(const char *type);          // "shop_palette"
int UTisTrackPathType(const char *type);            // "track_path"
int UTisPersistentHandlePathType(const char *type); // "persistent_handle_path"

// 1 when both are not null and equal, else 0.
int UTsameString(const char *a, const char *b);

// The process-wide help-page opener, created on the first call.
UT_HelpBrowser *UTgetHelpBrowser();
