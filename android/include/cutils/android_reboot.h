#ifndef CUTILS_ANDROID_REBOOT_H
#define CUTILS_ANDROID_REBOOT_H

// Reboot and power-off. On the host the request is appended as one line to
// ANDROID_HOST_REBOOT_RECORD under the simulated phone's root (MMI_DEVICE_ROOT): "restart",
// "poweroff" or "restart2 ARG" (ARG empty when none was given); then the process ends at once with
// status 0, as it would when the phone goes down.

#define ANDROID_RB_RESTART 0xDEAD0001
#define ANDROID_RB_POWEROFF 0xDEAD0002
#define ANDROID_RB_RESTART2 0xDEAD0003

#define ANDROID_RB_FLAG_NO_SYNC 0x1
#define ANDROID_RB_FLAG_NO_REMOUNT_RO 0x2

#define ANDROID_HOST_REBOOT_RECORD "/host/reboot"

#ifdef __cplusplus
extern "C" {
#endif

// Does not return on success; an unknown cmd gives -1 with errno EINVAL.
int android_reboot(unsigned cmd, int flags, const char* arg);

#ifdef __cplusplus
}
#endif

#endif
