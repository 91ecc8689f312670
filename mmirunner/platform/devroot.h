#ifndef MMIRUNNER_PLATFORM_DEVROOT_H
#define MMIRUNNER_PLATFORM_DEVROOT_H

// The one seam through which every absolute device path of the program goes. With the device
// root empty (on the phone) paths are used as they stand; otherwise they resolve under the root
// directory (the host simulator), so the same code runs in both. The root comes from the
// environment variable MMI_DEVICE_ROOT at start-up, or from devroot_set.

#include <dirent.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#define DEVROOT_ENV "MMI_DEVICE_ROOT"
#define DEVROOT_PATH_MAX 512

// Sets the root ("" or NULL: none). Not thread-safe: call before any thread starts.
void devroot_set(const char* root);
// Reads MMI_DEVICE_ROOT into the root setting.
void devroot_init_from_env(void);
// The root, "" when none.
const char* devroot_get(void);

// Resolves a device path into buf. Relative paths resolve from "/". Returns buf, or NULL with
// errno ENAMETOOLONG when the result does not fit.
const char* devroot_path(const char* path, char* buf, size_t size);

// The usual calls, on resolved paths. They fail like the calls themselves (-1 / NULL, errno).
int dev_open(const char* path, int flags, mode_t mode);
FILE* dev_fopen(const char* path, const char* how);
int dev_stat(const char* path, struct stat* st);
int dev_access(const char* path, int how);
int dev_mkdir(const char* path, mode_t mode);
int dev_chmod(const char* path, mode_t mode);
int dev_rename(const char* from, const char* to);
int dev_remove(const char* path);
DIR* dev_opendir(const char* path);

// Device calls on descriptors from dev_open. Under a root, devices with a simulator
// description (devsim.h) are answered from it; everything else goes to the system.
int dev_ioctl(int fd, unsigned long request, void* arg);
int dev_close(int fd);
// Reads and writes, with sysfs semantics for simulated sysfs nodes: a read at offset 0 takes a
// fresh value, a write replaces the whole value.
ssize_t dev_read(int fd, void* buf, size_t size);
ssize_t dev_pread(int fd, void* buf, size_t size, off_t offset);
ssize_t dev_write(int fd, const void* buf, size_t size);
// mount(2); under a root it is recorded and answered by the simulator, never by the system.
int dev_mount(const char* source, const char* target, const char* type, unsigned long flags,
              const void* data);

#endif
