#ifndef MMIRUNNER_CORE_STARTUP_H
#define MMIRUNNER_CORE_STARTUP_H

// Start-up of the program, in its fixed order, up to the root menu; and the log capture.

#define CAPTURE_DIR "/data/local/factorytest_log"
#define CAPTURE_FILE "/data/local/factorytest_log/factorytest.log"
#define CAPTURE_LAST_FILE "/data/local/factorytest_log/last_factorytest.log"

// Thread body: keeps the previous run's capture, then starts logcat into a fresh capture file.
// Returns (void*)1 when logcat was started, NULL otherwise.
void* test_printlog_thread(void* unused);

// Everything before the root menu: log capture, the wait for a restarting modem, the modem
// thread, screen and input, readback channels, configuration and result files. Never fails;
// every failure is logged and start-up goes on with what it has.
void factory_startup(void);

#endif
