/*
 * Tests drag type names through one shared comparison that accepts null.
 */
#include "input/UT_DragTypes.h"

#include <string.h>


namespace {

inline int
isType(const char *type, const char *name)
{
    // The null test must come first, since strcmp may not be given null. The match is exact and
    // case-sensitive: "text" gives 1, "Text" gives 0.
    return (type && strcmp(type, name) == 0) ? 1 : 0;
}

} // namespace

int UTisTextType(const char *type) { return isType(type, "text"); }
int UTisChanPathType(const char *type) { return isType(type, "chan_path"); }
int UTisOpPathType(const char *type) { return isType(type, "op_path"); }
int UTisParmPathType(const char *type) { return isType(type, "parm_path"); }
int UTisShopPaletteType(const char *type) { return isType(type, "shop_palette"); }
int UTisTrackPathType(const char *type) { return isType(type, "track_path"); }

int
UTisPersistentHandlePathType(const char *type)
{
    return isType(type, "persistent_handle_path");
}
