// Names of the data types that drag and drop carries between gadgets, and
// small helpers around them.
#pragma once

// Each returns 1 when type is not null and equals the name exactly, else 0.
int UTisTextType(const char *type);                 // "text"
int UTisChanPathType(const char *type);             // "chan_path"
int UTisOpPathType(const char *type);               // "op_path"
int UTisParmPathType(const char *type);             // "parm_path"
int UTisShopPaletteType(const char *type);          // "shop_palette"
int UTisTrackPathType(const char *type);            // "track_path"
int UTisPersistentHandlePathType(const char *type); // "persistent_handle_path"

