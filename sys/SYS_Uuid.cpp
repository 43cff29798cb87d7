/*
 * Formats a fresh libuuid identifier into the caller's buffer.
 */
#include "sys/SYS_Uuid.h"

#include <uuid/uuid.h>

int SYSmakeUuidText(char *out, size_t size)
{
    // 37 is 36 characters plus the terminating null.
    if (!out || size < 37)
        return 0;
    uuid_t id;
    uuid_generate(id);
    uuid_unparse_lower(id, out);
    return 36;
}
