#ifndef MMIRUNNER_DEVICE_TESTS_WIFI_H
#define MMIRUNNER_DEVICE_TESTS_WIFI_H

// Wi-Fi test (case 22): driver, supplicant and one active scan through the legacy Wi-Fi
// functions. An automatic run starts the scan in the background and closes Wi-Fi at its end.

#define WIFI_MAX_APS 20

// sStatus bits.
#define WIFI_STATUS_OPEN 2
#define WIFI_STATUS_SCANNING 4
#define WIFI_STATUS_FOUND 8

typedef struct wifi_ap {
    char bssid[32];
    char ssid[64];
    int sig;
    int freq;
} wifi_ap;

int test_wifi_start(void);
// Judges the background scan: 1 with an access point, else 2. Waits a bounded time for a scan
// still under way.
int test_wifi_pretest(void);

// Opens Wi-Fi (closing it first when it is open) and starts the scan thread; 0 or -1.
int eng_wifi_scan_start(void);
// 0, -1 driver not loaded, -3 supplicant not reachable.
int eng_wifi_open(void);
// Ends the scan and event threads, closes Wi-Fi and forgets the results. Returns 0.
int eng_wifi_close(void);
int eng_wifi_get_scan_result(void);
int wifiGetStatus(void);

// One supplicant command: the reply's length (reply NUL-terminated) or -1.
int wifiCommand(const char* command, char* reply, int size);
// One tab-separated scan-result line [start, end) into the record.
void wifiParseLine(const char* start, const char* end, wifi_ap* record);
// Records filled, -1 bad arguments, -2 no results.
int wifiGetScanResult(wifi_ap* list, int count);
// One active scan and its results: wifiGetScanResult's value, -1 bad arguments, -2 scan refused.
int wifiSyncScanAP(wifi_ap* list, int count);
void wifi_show_result(void);

// The access-point count of the last scan (-1 none yet) and a copy of the list.
int wifi_ap_count(void);
int wifi_ap_list(wifi_ap* out, int max);

#endif
