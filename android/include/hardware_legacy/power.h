#ifndef HARDWARE_LEGACY_POWER_H
#define HARDWARE_LEGACY_POWER_H

// Kernel wake locks, held by name: while one is held the phone does not suspend.

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PARTIAL_WAKE_LOCK = 1,  // the CPU stays on; the only kind the kernel knows
    FULL_WAKE_LOCK = 2,
};

// Both return the number of bytes written to the kernel's node, or a negative errno
// (-EINVAL for a lock kind other than PARTIAL_WAKE_LOCK or a NULL name).
int acquire_wake_lock(int lock, const char* id);
int release_wake_lock(const char* id);

#ifdef __cplusplus
}
#endif

#endif
