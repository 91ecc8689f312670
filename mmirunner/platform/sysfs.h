#ifndef MMIRUNNER_PLATFORM_SYSFS_H
#define MMIRUNNER_PLATFORM_SYSFS_H

// Attribute files of sysfs, through the device seam: one open, one read or write, close. The
// callers log their own failures, each under its own name.

#include <stddef.h>

#define SYSFS_OPEN_FAILED (-2)

// Reads at most size - 1 bytes and terminates them there. The read's own result (bytes read,
// 0 for nothing, -1 for an error), or SYSFS_OPEN_FAILED; errno tells why.
int sysfs_read(const char* path, char* buf, size_t size);
// Opens read-write and writes the bytes as the node's whole value: 0, -1 when the write fails
// or is short, or SYSFS_OPEN_FAILED.
int sysfs_write(const char* path, const void* data, size_t size);
// Writes the value as decimal text without a terminator.
int sysfs_write_int(const char* path, int value);

#endif
