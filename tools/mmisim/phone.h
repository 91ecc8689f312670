#ifndef MMISIM_PHONE_H
#define MMISIM_PHONE_H

// A whole simulated phone around the real program: the device root it needs, starting and
// stopping the real mmirunner on it, and its result files decoded.

#include <stdio.h>

#define PHONE_HOST_DIR "/host"  // the simulator's own files under the root
#define PHONE_LOG "/host/mmirunner.log"
#define PHONE_OUTPUT "/host/mmirunner.out"
#define PHONE_PID "/host/mmirunner.pid"
#define PHONE_MODEM_SCRIPT "/host/modem.script"  // what `start` serves as the modem
#define PHONE_MODEM_PID "/host/modemsim.pid"
#define PHONE_MODEM_OUTPUT "/host/modemsim.out"
#define PHONE_START_SECONDS 20
#define PHONE_MODEM_START_SECONDS 30  // the control service may wait for another phone's

// The modem of a simulated phone.
struct sim_modem {
    const char* mode;  // "healthy", "silent" (channels that never answer), "nosim", "none" or a script file
    int lte;           // LTE modem ("/dev/stty_lte*") rather than the other kind ("/dev/stty_w*")
    int channels;      // AT channels, 1 or 2 (the channel-count property)
    int wait;          // the kernel command line says "modem=shutdown": start-up waits for "Modem Alive"
};

// The radios of a simulated phone, each "healthy" (Bluetooth devices and access points in range,
// satellites in view), "silent" (working, with nothing in range or view) or "fail" (the radio
// does not start).
struct sim_radios {
    const char* bt;
    const char* wifi;
    const char* gps;
};

// A fresh phone: framebuffer and input devices, properties, kernel command line, the folders
// the program writes to, and PCBA.conf (config_file's bytes, or one enabling every case, naming
// the simulated touch screen and three hardware keys when config_file is NULL).
int sim_new_phone(const char* root, const char* config_file, int xres, int yres, int bpp);
// Gives the phone made by sim_new_phone (which has a healthy modem with two channels of the other
// kind) this modem instead: its properties, kernel command line and the script `start` serves.
int sim_set_modem(const char* root, const struct sim_modem* modem);
// Installs the hardware modules of the phone's platform (sensors named as in the default
// configuration, the camera library, Bluetooth, GPS) and the radios' scripts; -1 for an unknown
// radio mode. sim_new_phone gives every phone healthy radios.
int sim_set_radios(const char* root, const struct sim_radios* radios);
// The configuration sim_new_phone writes by default.
const char* sim_default_config(void);

// Starts the phone's scripted modem (unless it has none), then the real program on the root in
// the background (its own session, logging into PHONE_LOG), and returns once the root menu is on
// screen. On failure the last lines of the log go to err and both are ended.
int sim_start(const char* root, FILE* err);
// Ends the program started on the root and everything it started, then the modem.
int sim_stop(const char* root);
// Both result files, one line per record "KIND ID ENABLED RESULT", each followed by
// "verdict KIND V"; -1 when a file is missing or not 256 bytes.
int sim_results(const char* root, FILE* out);

#endif
