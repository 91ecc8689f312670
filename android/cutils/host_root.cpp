#include "host_root.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

const char* host_device_path(const char* path, char* buf, size_t size)
{
    const char* root = getenv("MMI_DEVICE_ROOT");
    int n = snprintf(buf, size, "%s%s", root ? root : "", path);
    if (n < 0 || (size_t)n >= size) {
        errno = ENAMETOOLONG;
        return NULL;
    }
    return buf;
}
