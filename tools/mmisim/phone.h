#ifndef MMISIM_PHONE_H
#define MMISIM_PHONE_H

// A whole simulated phone around the real program: the device root it needs, starting and
// stopping the real mmirunner on it, and its result files decoded.

#include <stdio.h>

#define PHONE_HOST_DIR "/host"  // the simulator's own files under the root
#define PHONE_LOG "/host/mmirunner.log"
#define PHONE_OUTPUT "/host/mmirunner.out"
#define PHONE_PID "/host/mmirunner.pid"
#define PHONE_START_SECONDS 20

// A fresh phone: framebuffer and input devices, properties, kernel command line, the folders
// the program writes to, and PCBA.conf (config_file's bytes, or one enabling every case, naming
// the simulated touch screen and three hardware keys when config_file is NULL).
int sim_new_phone(const char* root, const char* config_file, int xres, int yres, int bpp);
// The configuration sim_new_phone writes by default.
const char* sim_default_config(void);

// Starts the real program on the root in the background (its own session, logging into
// PHONE_LOG) and returns once the root menu is on screen. On failure the last lines of the log
// go to err and the program is ended.
int sim_start(const char* root, FILE* err);
// Ends the program started on the root and everything it started.
int sim_stop(const char* root);
// Both result files, one line per record "KIND ID ENABLED RESULT", each followed by
// "verdict KIND V"; -1 when a file is missing or not 256 bytes.
int sim_results(const char* root, FILE* out);

#endif
