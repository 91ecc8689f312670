/*
 * Turns the names used on the phone into host names: device paths gain the MMI_DEVICE_ROOT prefix,
 * and abstract socket names gain a hash of that root, so that two simulated phones do not meet on
 * one kernel-wide name. Both functions read the environment on each call.
 */
#include "host_root.h"

#include <android_host/abstract_socket.h>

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

extern "C" int android_host_abstract_name(const char* name, char* buf, size_t size)
{
    const char* root = getenv("MMI_DEVICE_ROOT");
    int n;
    // An empty root counts as unset and leaves the name bare.
    if (root && *root) {
        // FNV-1a of the root: short, and the same in every process that shares the root.
        unsigned long long hash = 1469598103934665603ull;
        for (const char* p = root; *p; ++p)
            hash = (hash ^ (unsigned char)*p) * 1099511628211ull;
        n = snprintf(buf, size, "%s.%016llx", name, hash);
    } else {
        n = snprintf(buf, size, "%s", name);
    }
    if (n < 0 || (size_t)n >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return n;
}
