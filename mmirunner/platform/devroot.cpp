/*
 * Maps device paths to the configured root and carries out the file calls on the result.
 * devroot_set fills g_root, devroot_path puts it in front of a path, and the wrappers built on
 * RESOLVE_OR do this before their system call. Under a root, dev_open offers the path to the
 * simulator first; the ioctl, read and write calls also ask the simulator and fall back to the
 * system when it does not answer.
 */
#include "platform/devroot.h"

#include <android_host/devsim.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

static char g_root[DEVROOT_PATH_MAX];

void devroot_set(const char* root)
{
    size_t len = root ? strlen(root) : 0;
    // Device paths bring their own slash, so "/tmp/sim//" becomes "/tmp/sim"; a lone "/" is kept.
    while (len > 1 && root[len - 1] == '/')
        --len;
    if (len >= sizeof g_root)
        len = 0;  // an unusable root is no root rather than a truncated one
    if (len)
        memcpy(g_root, root, len);
    g_root[len] = '\0';
    devsim_set_root(g_root);  // the simulated devices live under the same root
}

void devroot_init_from_env(void)
{
    devroot_set(getenv(DEVROOT_ENV));
}

const char* devroot_get(void)
{
    return g_root;
}

const char* devroot_path(const char* path, char* buf, size_t size)
{
    // With root "/sim", both "/dev/fm" and "dev/fm" give "/sim/dev/fm"; with no root both give
    // "/dev/fm".
    const char* sep = (path[0] == '/') ? "" : "/";
    int n = snprintf(buf, size, "%s%s%s", g_root, sep, path);
    if (n < 0 || (size_t)n >= size) {
        errno = ENAMETOOLONG;
        return NULL;
    }
    return buf;
}

// Expands to several statements and declares resolved_ in the caller's scope, so it can stand only
// once in a scope and not as the body of an unbraced if.
#define RESOLVE_OR(path, failure)                              \
    char resolved_[DEVROOT_PATH_MAX];                          \
    if (!devroot_path((path), resolved_, sizeof resolved_))    \
        return failure;

int dev_open(const char* path, int flags, mode_t mode)
{
    RESOLVE_OR(path, -1);
    if (g_root[0]) {
        int fd = devsim_open(path, resolved_, flags, (int)mode);
        // -2 means the simulator leaves this path to the system; another result, -1 included, is
        // final.
        if (fd != -2)
            return fd;
    }
    int fd = open(resolved_, flags, mode);
    devsim_forget(fd);  // the number may have belonged to a simulated device closed directly
    return fd;
}

FILE* dev_fopen(const char* path, const char* how)
{
    RESOLVE_OR(path, NULL);
    return fopen(resolved_, how);
}

int dev_stat(const char* path, struct stat* st)
{
    RESOLVE_OR(path, -1);
    return stat(resolved_, st);
}

int dev_access(const char* path, int how)
{
    RESOLVE_OR(path, -1);
    return access(resolved_, how);
}

int dev_mkdir(const char* path, mode_t mode)
{
    RESOLVE_OR(path, -1);
    return mkdir(resolved_, mode);
}

int dev_chmod(const char* path, mode_t mode)
{
    RESOLVE_OR(path, -1);
    return chmod(resolved_, mode);
}

int dev_rename(const char* from, const char* to)
{
    // The macro supplies a single buffer, so the target path needs its own.
    char resolvedTo[DEVROOT_PATH_MAX];
    RESOLVE_OR(from, -1);
    if (!devroot_path(to, resolvedTo, sizeof resolvedTo))
        return -1;
    return rename(resolved_, resolvedTo);
}

int dev_remove(const char* path)
{
    RESOLVE_OR(path, -1);
    return remove(resolved_);
}

DIR* dev_opendir(const char* path)
{
    RESOLVE_OR(path, NULL);
    return opendir(resolved_);
}

int dev_ioctl(int fd, unsigned long request, void* arg)
{
    int result;
    if (devsim_ioctl(fd, request, arg, &result))
        return result;
    return ioctl(fd, request, arg);
}

int dev_close(int fd)
{
    // Forget comes first: once closed, the number can be given to another thread's open, whose
    // entry would then be dropped.
    devsim_forget(fd);
    return close(fd);
}

ssize_t dev_read(int fd, void* buf, size_t size)
{
    long result;
    if (devsim_read(fd, buf, size, -1, &result))
        return result;
    return read(fd, buf, size);
}

ssize_t dev_pread(int fd, void* buf, size_t size, off_t offset)
{
    long result;
    // dev_read passes -1 in place of an offset, so a negative offset is kept from the simulator
    // and left to pread, which rejects it.
    if (offset >= 0 && devsim_read(fd, buf, size, (long)offset, &result))
        return result;
    return pread(fd, buf, size, offset);
}

ssize_t dev_write(int fd, const void* buf, size_t size)
{
    long result;
    if (devsim_write(fd, buf, size, &result))
        return result;
    return write(fd, buf, size);
}

int dev_mount(const char* source, const char* target, const char* type, unsigned long flags,
              const void* data)
{
    if (g_root[0])
        return devsim_mount(source, target, type, flags);
    return mount(source, target, type, flags, data);
}
