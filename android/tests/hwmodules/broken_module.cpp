// A module file that must not load as the "sensors" module: wrong tag, wrong id, or no record.

#include <hardware/hardware.h>

#ifdef BROKEN_TAG
#define MODULE_TAG MAKE_TAG_CONSTANT('H', 'W', 'M', 'X')
#else
#define MODULE_TAG HARDWARE_MODULE_TAG
#endif

#ifdef BROKEN_ID
#define MODULE_ID "sensorz"
#else
#define MODULE_ID "sensors"
#endif

#ifdef BROKEN_NO_HMI
#define MODULE_SYMBOL HMX
#else
#define MODULE_SYMBOL HAL_MODULE_INFO_SYM
#endif

extern "C" {
__attribute__((visibility("default"))) hw_module_t MODULE_SYMBOL = {
    MODULE_TAG, 1, HARDWARE_HAL_API_VERSION, MODULE_ID, "broken", "test", nullptr, nullptr, {}};
}
