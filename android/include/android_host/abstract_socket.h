#ifndef ANDROID_HOST_ABSTRACT_SOCKET_H
#define ANDROID_HOST_ABSTRACT_SOCKET_H

// Host-only: the abstract namespace is one per host, so simulated phones (and tests running
// side by side) would reach each other's services. Under a device root (MMI_DEVICE_ROOT) an
// abstract name gets a suffix made from the root; without one it stays as it is.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the host's abstract name for name into buf. Returns its length, or -1 (ENAMETOOLONG).
int android_host_abstract_name(const char* name, char* buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
