#ifndef CUTILS_PROPERTIES_H
#define CUTILS_PROPERTIES_H

// System properties. On the host they come from a text file of "key=value" lines,
// ANDROID_HOST_PROPERTY_FILE under the simulated phone's root (MMI_DEVICE_ROOT); "#" starts a
// comment line, white space around key and value is dropped, and a later line for the same key
// wins. The file is read on every call, so a test may change it at any time.

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#define ANDROID_HOST_PROPERTY_FILE "/system/build.prop"

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of key (or default_value, or "" when that is null) into value, which holds
// PROPERTY_VALUE_MAX bytes; longer values are cut to PROPERTY_VALUE_MAX - 1 characters. Returns
// the length of what was copied.
int property_get(const char* key, char* value, const char* default_value);

#ifdef __cplusplus
}
#endif

#endif
