#ifndef MMIRUNNER_MODEM_STARTUP_H
#define MMIRUNNER_MODEM_STARTUP_H

// What start-up does around the modem: the kernel command line's modem state, the wait for a
// restarting modem, the modem initialisation thread and the two readback channels on which the
// modem sends unsolicited text that nothing else reads.

#define CMDLINE_PATH "/proc/cmdline"
#define CMDLINE_BUF_SIZE 4096
#define READBACK_CHANNEL_COUNT 2

// 1 when the kernel command line holds "modem=" with the value "shutdown", else 0.
int factrory_parse_cmdline(void);
// Returns once the restarting modem has reported that it is alive.
void detect_modem_control(void);
// Thread body: the modem's start-up AT exchange.
void* modem_init_func(void* arg);
// Thread body, given the address of a readback channel's descriptor: drains it for ever.
void* test_channel_init(void* fd_address);
// Opens both readback channels ("persist.modem.l.enable" chooses the kind) and starts a drain
// thread for each, also for a channel that failed to open.
void test_tel_init(void);

#endif
