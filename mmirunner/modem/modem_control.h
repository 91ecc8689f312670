#ifndef MMIRUNNER_MODEM_MODEM_CONTROL_H
#define MMIRUNNER_MODEM_MODEM_CONTROL_H

// What start-up does around the modem: the wait for a restarting modem's control service and the
// readback channels, on which the modem sends unsolicited text that nothing else reads.

#define MODEM_CONTROL_SOCKET "control_modem"
#define MODEM_ALIVE_TEXT "Modem Alive"
#define CMDLINE_PATH "/proc/cmdline"
#define READBACK_CHANNEL_COUNT 2
#define READBACK_BUF_SIZE 2048

// 1 when the kernel command line holds "modem=shutdown" (the value ends at white space), else 0.
int factrory_parse_cmdline(void);
// Connects to the modem's control service (retrying every 10 ms) and returns once it has said
// "Modem Alive", also when the text comes in pieces; reconnects when the service goes away first.
void detect_modem_control(void);
// Thread body, given the address of a readback channel's descriptor: drains it for ever; a read
// that fails or ends logs and is tried again a second later.
void* test_channel_init(void* fd_address);
// Opens both readback channels ("persist.modem.l.enable" chooses the kind) and starts a drain
// thread for each, also for a channel that failed to open.
void test_tel_init(void);

#endif
