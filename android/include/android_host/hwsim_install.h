#ifndef ANDROID_HOST_HWSIM_INSTALL_H
#define ANDROID_HOST_HWSIM_INSTALL_H

// Host-only: puts our simulated hardware modules into a simulated phone root, where
// hw_get_module and the camera test finder look for them. The built modules are taken from the
// build tree, or from the folder HWSIM_MODULE_DIR names.
//
// Modules: "sensors", "bluetooth", "gps"; the camera test library "camera" and its faulty
// variants "camera_noinit" (no eng_tst_camera_init), "camera_nodeinit" (no
// eng_tst_camera_deinit) and "camera_initfail" (init returns -1). Each is driven by its script,
// ROOT/.sim/hw/<sensors|bluetooth|gps|camera>.script; the module sources describe the formats.

#ifdef __cplusplus
extern "C" {
#endif

// Copies module to ROOT/system/lib/hw/<installed_as> ("sensors.default.so"). 0, or -1 with
// errno (EINVAL for a name holding '/').
int hwsim_install(const char* root, const char* module, const char* installed_as);

// A healthy phone's set: sensors.default.so, bluetooth.default.so, gps.default.so and the camera
// library as "camera.<platform>.so". 0, or -1 with errno.
int hwsim_install_all(const char* root, const char* platform);

#ifdef __cplusplus
}
#endif

#endif
