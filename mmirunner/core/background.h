#ifndef MMIRUNNER_CORE_BACKGROUND_H
#define MMIRUNNER_CORE_BACKGROUND_H

// The background work of an automatic run: the Wi-Fi and Bluetooth scans, and for the board run
// the early GPS start. A run's threads are finished before another run starts them again and
// before the run closes Wi-Fi and GPS, so two runs never scan or open GPS at the same time.

// Thread bodies.
void* eng_bt_wifi_start(void* unused);
void* test_gps_open(void* unused);

// Finishes any earlier run's threads, then starts the scans (and with board the GPS opening).
void background_start(int board);
// Waits until the threads started by background_start have ended.
void background_finish(void);
// Number of background threads started and not yet finished.
int background_pending(void);

#endif
