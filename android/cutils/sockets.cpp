// socket_local_client: real AF_UNIX sockets; abstract names are the kernel's own namespace,
// kept apart per simulated phone.

#include <cutils/sockets.h>

#include "host_root.h"

#include <android_host/abstract_socket.h>

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Fills addr for name in namespaceId; returns the address length, or -1 with errno set.
int MakeAddress(const char* name, int namespaceId, sockaddr_un* addr)
{
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    size_t nameLen = strlen(name);
    if (namespaceId == ANDROID_SOCKET_NAMESPACE_ABSTRACT) {
        // A leading NUL marks the abstract namespace; the name is not NUL-terminated.
        int hostLen = android_host_abstract_name(name, addr->sun_path + 1, sizeof addr->sun_path - 1);
        if (hostLen < 0)
            return -1;
        return (int)(offsetof(sockaddr_un, sun_path) + 1 + hostLen);
    }
    char device[sizeof addr->sun_path + 32];
    if (namespaceId == ANDROID_SOCKET_NAMESPACE_RESERVED) {
        if (snprintf(device, sizeof device, "%s/%s", ANDROID_SOCKET_DIR, name) >= (int)sizeof device) {
            errno = ENAMETOOLONG;
            return -1;
        }
    } else if (namespaceId == ANDROID_SOCKET_NAMESPACE_FILESYSTEM) {
        if (nameLen >= sizeof device) {
            errno = ENAMETOOLONG;
            return -1;
        }
        memcpy(device, name, nameLen + 1);
    } else {
        errno = EINVAL;
        return -1;
    }
    if (!host_device_path(device, addr->sun_path, sizeof addr->sun_path))
        return -1;
    return (int)(offsetof(sockaddr_un, sun_path) + strlen(addr->sun_path) + 1);
}

}  // namespace

extern "C" int socket_local_client(const char* name, int namespaceId, int type)
{
    sockaddr_un addr;
    int len = MakeAddress(name, namespaceId, &addr);
    if (len < 0)
        return -1;
    int fd = socket(AF_UNIX, type, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, (const sockaddr*)&addr, (socklen_t)len) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}
