#ifndef CUTILS_SOCKETS_H
#define CUTILS_SOCKETS_H

// Local (AF_UNIX) client sockets. The abstract namespace is the kernel's own; reserved names live
// in "/dev/socket/" and file-system names are paths, both under the simulated phone's root
// (MMI_DEVICE_ROOT) on the host.

#define ANDROID_SOCKET_NAMESPACE_ABSTRACT 0
#define ANDROID_SOCKET_NAMESPACE_RESERVED 1
#define ANDROID_SOCKET_NAMESPACE_FILESYSTEM 2

#define ANDROID_SOCKET_DIR "/dev/socket"

#ifdef __cplusplus
extern "C" {
#endif

// Connects a socket of the given type (SOCK_STREAM, ...) to name in namespaceId. Returns the
// descriptor, or -1 with errno set.
int socket_local_client(const char* name, int namespaceId, int type);

#ifdef __cplusplus
}
#endif

#endif
