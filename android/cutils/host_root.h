#ifndef CUTILS_HOST_ROOT_H
#define CUTILS_HOST_ROOT_H

// The host stand-in's view of the simulated phone: device paths resolve under MMI_DEVICE_ROOT,
// the same root that mmirunner's own device paths use.

#include <stddef.h>

// Writes root + path into buf. Returns buf, or NULL with errno ENAMETOOLONG when it does not fit.
const char* host_device_path(const char* path, char* buf, size_t size);

#endif
