#ifndef HARDWARE_LEGACY_WIFI_H
#define HARDWARE_LEGACY_WIFI_H

// Wi-Fi control: the driver, the supplicant daemon and the control connection to it. All
// functions return 0 on success and -1 on failure unless said otherwise.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int wifi_load_driver(void);
int wifi_unload_driver(void);
// 1 when the driver is loaded, else 0.
int is_wifi_driver_loaded(void);

int wifi_start_supplicant(int p2p_supported);
int wifi_stop_supplicant(int p2p_supported);

int wifi_connect_to_supplicant(void);
void wifi_close_supplicant_connection(void);

// Waits for the supplicant's next event and copies its text, NUL-terminated, into buf (len bytes).
// Returns the text's length, or 0 or less when nothing could be read. A closed connection gives
// a "CTRL-EVENT-TERMINATING" event.
int wifi_wait_for_event(char* buf, size_t len);

// Sends a control command. *reply_len holds reply's size on entry and the reply's length (not
// NUL-terminated, cut to that size) on return.
int wifi_command(const char* command, char* reply, size_t* reply_len);

#ifdef __cplusplus
}
#endif

#endif
