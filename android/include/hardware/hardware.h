#ifndef ANDROID_INCLUDE_HARDWARE_HARDWARE_H
#define ANDROID_INCLUDE_HARDWARE_HARDWARE_H

// Hardware modules: shared objects under "/system/lib/hw" named "<id>.<variant>.so", each
// exporting one module record under the symbol HAL_MODULE_INFO_SYM. A module's open method
// hands out devices whose first member is a hw_device_t.

#include <stdint.h>
#include <sys/cdefs.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAKE_TAG_CONSTANT(A, B, C, D) (((A) << 24) | ((B) << 16) | ((C) << 8) | (D))

#define HARDWARE_MODULE_TAG MAKE_TAG_CONSTANT('H', 'W', 'M', 'T')
#define HARDWARE_DEVICE_TAG MAKE_TAG_CONSTANT('H', 'W', 'D', 'T')

#define HARDWARE_MAKE_API_VERSION(maj, min) ((((maj) & 0xff) << 8) | ((min) & 0xff))
#define HARDWARE_MODULE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)
#define HARDWARE_DEVICE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)
#define HARDWARE_HAL_API_VERSION HARDWARE_MAKE_API_VERSION(1, 0)

#define HAL_MODULE_INFO_SYM HMI
#define HAL_MODULE_INFO_SYM_AS_STR "HMI"

struct hw_module_t;
struct hw_module_methods_t;
struct hw_device_t;

typedef struct hw_module_t {
    uint32_t tag;                 // HARDWARE_MODULE_TAG
    uint16_t module_api_version;
    uint16_t hal_api_version;
    const char* id;               // the id it is looked up by ("sensors", "gps", ...)
    const char* name;
    const char* author;
    struct hw_module_methods_t* methods;
    void* dso;                    // set by the loader
#ifdef __LP64__
    uint64_t reserved[32 - 7];
#else
    uint32_t reserved[32 - 7];
#endif
} hw_module_t;

typedef struct hw_module_methods_t {
    int (*open)(const struct hw_module_t* module, const char* id, struct hw_device_t** device);
} hw_module_methods_t;

typedef struct hw_device_t {
    uint32_t tag;                 // HARDWARE_DEVICE_TAG
    uint32_t version;
    struct hw_module_t* module;
#ifdef __LP64__
    uint64_t reserved[12];
#else
    uint32_t reserved[12];
#endif
    int (*close)(struct hw_device_t* device);
} hw_device_t;

// Finds the module for id, loads it and checks it. 0 and *module set, or a negative errno:
// -ENOENT no file for any variant, -ENAMETOOLONG the path does not fit, -EINVAL the file does
// not load or is not the module asked for (or an argument is NULL).
int hw_get_module(const char* id, const struct hw_module_t** module);

// The same for the module "<class_id>.<inst>" (just class_id when inst is NULL).
int hw_get_module_by_class(const char* class_id, const char* inst, const struct hw_module_t** module);

#ifdef __cplusplus
}
#endif

#endif
