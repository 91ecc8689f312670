// hw_get_module: finds "<id>.<variant>.so" under the device root's "/system/lib/hw", trying the
// variants the properties name before "default", and checks the module record it exports.

#include <hardware/hardware.h>

#include <android/log.h>
#include <cutils/properties.h>

#include "host_root.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

const char kTag[] = "HAL";
const char kModuleDir[] = "/system/lib/hw";

// Properties naming the variant, most specific first; "%s" is the module name.
const char* const kVariantKeys[] = {"ro.hardware.%s", "ro.hardware", "ro.product.board",
                                    "ro.board.platform", "ro.arch"};

// Host path of the module file for variant, or -ENAMETOOLONG when it does not fit: a cut path
// must never name some other file.
int ModulePath(const char* name, const char* variant, char* path, size_t size)
{
    char rel[PATH_MAX];
    int n = snprintf(rel, sizeof rel, "%s/%s.%s.so", kModuleDir, name, variant);
    if (n < 0 || (size_t)n >= sizeof rel || !host_device_path(rel, path, size))
        return -ENAMETOOLONG;
    return 0;
}

// Finds the file of the first variant present. 0, -ENOENT, or -ENAMETOOLONG.
int FindModule(const char* name, char* path, size_t size)
{
    int result = -ENOENT;
    for (const char* key_format : kVariantKeys) {
        char key[256];
        char variant[PROPERTY_VALUE_MAX];
        int n = snprintf(key, sizeof key, key_format, name);
        if (n < 0 || (size_t)n >= sizeof key || property_get(key, variant, NULL) == 0)
            continue;
        int status = ModulePath(name, variant, path, size);
        if (status == 0 && access(path, R_OK) == 0)
            return 0;
        if (status != 0)
            result = status;
    }
    int status = ModulePath(name, "default", path, size);
    if (status != 0)
        return status;
    return access(path, R_OK) == 0 ? 0 : result;
}

int LoadModule(const char* id, const char* path, const struct hw_module_t** module)
{
    void* handle = dlopen(path, RTLD_NOW);
    if (!handle) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "load: module=%s\n%s", path, dlerror());
        return -EINVAL;
    }
    struct hw_module_t* hmi = (struct hw_module_t*)dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR);
    const char* problem = !hmi ? "no " HAL_MODULE_INFO_SYM_AS_STR
                          : hmi->tag != HARDWARE_MODULE_TAG ? "wrong tag"
                          : !hmi->id || strcmp(id, hmi->id) != 0 ? "wrong id"
                          : NULL;
    if (problem) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "load: %s in %s", problem, path);
        dlclose(handle);
        return -EINVAL;
    }
    hmi->dso = handle;
    *module = hmi;
    return 0;
}

}  // namespace

extern "C" int hw_get_module_by_class(const char* class_id, const char* inst,
                                      const struct hw_module_t** module)
{
    if (!class_id || !module)
        return -EINVAL;
    char name[PATH_MAX];
    int n = inst ? snprintf(name, sizeof name, "%s.%s", class_id, inst)
                 : snprintf(name, sizeof name, "%s", class_id);
    if (n < 0 || (size_t)n >= sizeof name)
        return -ENAMETOOLONG;
    char path[PATH_MAX];
    int status = FindModule(name, path, sizeof path);
    if (status != 0)
        return status;
    return LoadModule(class_id, path, module);
}

extern "C" int hw_get_module(const char* id, const struct hw_module_t** module)
{
    return hw_get_module_by_class(id, NULL, module);
}
