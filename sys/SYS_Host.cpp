/*
 * Wraps gethostname, which may leave a name that was cut unterminated.
 */
#include "sys/SYS_Host.h"

#include <unistd.h>

int SYSgetHostName(char *buf, size_t size)
{
    if (!buf || size == 0)
        return -1;
    if (gethostname(buf, size) != 0)
        return -1;
    buf[size - 1] = 0;
    return 0;
}
