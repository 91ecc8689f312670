/*
 * Reads and writes small attribute files with one open and one close per call; sysfs_write_int
 * formats a number and hands it to sysfs_write.
 */
#include "platform/sysfs.h"

#include "platform/devroot.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

int sysfs_read(const char* path, char* buf, size_t size)
{
    if (size == 0)
        return -1;
    // Done before the open, so the caller finds an empty string even when that fails.
    buf[0] = '\0';
    int fd = dev_open(path, O_RDONLY, 0);
    if (fd < 0)
        return SYSFS_OPEN_FAILED;
    ssize_t n = dev_read(fd, buf, size - 1);
    // The close may change errno, which must still describe the read.
    int saved = errno;
    buf[n > 0 ? n : 0] = '\0';
    dev_close(fd);
    errno = saved;
    return (int)n;
}

int sysfs_write(const char* path, const void* data, size_t size)
{
    int fd = dev_open(path, O_RDWR, 0);
    if (fd < 0)
        return SYSFS_OPEN_FAILED;
    ssize_t n = dev_write(fd, data, size);
    int saved = errno;
    dev_close(fd);
    errno = saved;
    return n == (ssize_t)size ? 0 : -1;
}

int sysfs_write_int(const char* path, int value)
{
    char text[12];  // "-2147483648"
    int len = snprintf(text, sizeof text, "%d", value);
    return sysfs_write(path, text, (size_t)len);
}
