/*
 * Copies built module libraries into the module folder of a phone root. hwsim_install checks the
 * names, builds both paths, creates the folders and hands over to CopyFile; hwsim_install_all
 * calls it once per module. Failures come back as -1 with the reason in errno, which the cleanup
 * must therefore preserve.
 */
#include <android_host/hwsim_install.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kModuleDir[] = "/system/lib/hw";

// Accepts a single path component only, so that neither name can lead out of its folder.
bool PlainName(const char* name)
{
    return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

int MakeDirs(const char* root)
{
    char path[PATH_MAX];
    // Parents come first because mkdir creates one level; the root itself must already exist.
    const char* parts[] = {"/system", "/system/lib", kModuleDir};
    for (const char* part : parts) {
        int n = snprintf(path, sizeof path, "%s%s", root, part);
        if (n < 0 || (size_t)n >= sizeof path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (mkdir(path, 0755) != 0 && errno != EEXIST)
            return -1;
    }
    return 0;
}

// Writes a new file and renames it over the old one: a process may have the old one mapped.
int CopyFile(const char* from, const char* to)
{
    char temp[PATH_MAX];
    // The temporary file sits beside the target because rename works only within one filesystem.
    if (snprintf(temp, sizeof temp, "%s.new", to) >= (int)sizeof temp) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    int result = out < 0 ? -1 : 0;
    char buf[65536];
    ssize_t n;
    while (result == 0 && (n = read(in, buf, sizeof buf)) != 0) {
        if (n < 0 || write(out, buf, n) != n)
            result = -1;
    }
    close(in);
    // Close can report a late write error, so it is checked before the rename.
    if (out >= 0 && close(out) != 0)
        result = -1;
    if (result == 0)
        result = rename(temp, to);
    if (result != 0 && out >= 0) {
        // unlink may change errno, which the caller needs for the original failure.
        int saved = errno;
        unlink(temp);
        errno = saved;
    }
    return result;
}

}  // namespace

extern "C" int hwsim_install(const char* root, const char* module, const char* installed_as)
{
    if (!root || !PlainName(module) || !PlainName(installed_as)) {
        errno = EINVAL;
        return -1;
    }
    const char* dir = getenv("HWSIM_MODULE_DIR");
    char from[PATH_MAX];
    char to[PATH_MAX];
    // An empty HWSIM_MODULE_DIR counts as unset, and the built-in folder is used.
    int n = snprintf(from, sizeof from, "%s/%s.sim.so", dir && *dir ? dir : HWSIM_BUILT_DIR, module);
    int m = snprintf(to, sizeof to, "%s%s/%s", root, kModuleDir, installed_as);
    if (n < 0 || (size_t)n >= sizeof from || m < 0 || (size_t)m >= sizeof to) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (MakeDirs(root) != 0)
        return -1;
    return CopyFile(from, to);
}

extern "C" int hwsim_install_all(const char* root, const char* platform)
{
    char camera[PATH_MAX];
    int n = snprintf(camera, sizeof camera, "camera.%s.so", platform ? platform : "");
    if (n < 0 || (size_t)n >= sizeof camera) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Stops at the first failure; modules installed before it stay in place.
    if (hwsim_install(root, "sensors", "sensors.default.so") != 0 ||
        hwsim_install(root, "bluetooth", "bluetooth.default.so") != 0 ||
        hwsim_install(root, "gps", "gps.default.so") != 0)
        return -1;
    return hwsim_install(root, "camera", camera);
}
