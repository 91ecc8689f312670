#ifndef MMIRUNNER_MODEM_MODEM_H
#define MMIRUNNER_MODEM_MODEM_H

// The modem's AT channels: the exchange (command out, reply lines in up to "OK" or "ERROR"), the
// line reader and reply tokenizer under it, the start-up thread that opens the channels and
// caches what the information views show, and the SIM state query of case 15.

#include <atomic>

#define MODEM_LTE_PROPERTY "persist.modem.l.enable"
#define MODEM_LTE_COUNT_PROPERTY "ro.modem.l.count"
#define MODEM_W_COUNT_PROPERTY "ro.modem.w.count"

#define AT_CHANNEL_MAX 2
#define AT_LINE_BUF_SIZE 2048
#define AT_DEFAULT_TIMEOUT 5

#define MODEM_VERSION_SIZE 1024
#define CALI_INFO_SIZE 1024
#define IMEI_SIZE 128
#define SIM_REPLY_SIZE 512

// Sends cmd (ended by "\r") on fd and collects the reply lines between it and "OK" into buf,
// without separators and always NUL-terminated within len. fd < 0 is the default AT channel;
// timeout < 1 is 5 seconds: the wait for the first reply, and for each further line of it.
// Returns the bytes stored (0 without buf) on "OK", -1 on "ERROR", time-out, overflow or a
// channel error. Exchanges on one channel run one at a time; text left on the channel from an
// earlier exchange is dropped before the command goes out.
int modem_send_at(int fd, const char* cmd, char* buf, unsigned int len, int timeout);
// The same exchange on an explicit descriptor (the call test's channel).
int tel_send_at(int fd, const char* cmd, char* buf, unsigned int len, int timeout);

// Within an exchange on fd: the next non-empty line (NUL-terminated, in the channel's buffer),
// or NULL on a read error, end of stream or when no exchange holds fd.
char* at_read_line(int fd);
// The first CR or LF of s, or the end of s when s is exactly "> "; NULL when s has no line end.
char* at_find_eol(char* s);
// Moves *cursor past the first ':'. 0, or -1 with *cursor NULL when there is none.
int at_skip_prefix(char** cursor);
// The next comma-separated field of *cursor (white space skipped, double quotes removed), cut in
// place; *cursor moves past its comma or becomes NULL at the end. NULL when *cursor is NULL.
char* at_next_field(char** cursor);
// The next field as a decimal int. 0, or -1 when there is no field or it is not a number.
int at_next_int(char** cursor, int* value);

// 1 when "persist.modem.l.enable" is "1".
int modem_is_lte(void);
// The call test's channel: "/dev/stty_lte2" on LTE modems, else "/dev/stty_w2".
const char* modem_call_channel_path(void);
// The channel count property of the modem kind (0 when unset or not a number).
int modem_channel_count(void);

// Start-up thread body: opens the AT channels and fills the caches. Returns NULL.
void* modem_init_func(void* arg);
// 1 once modem_init_func has finished its exchange.
int modem_ready(void);
// Channels opened by modem_init_func (0 before it has opened them).
int modem_open_channels(void);
// The descriptor of AT channel k, -1 when it is not open.
int modem_channel_fd(int k);

// The modem mutex: held by the start-up exchange and by the call test around its radio switch-on.
void modem_lock(void);
void modem_unlock(void);

// Caches of the start-up exchange; "" until their exchange has succeeded.
const char* get_modem_version(void);
const char* get_cali_info(void);   // "AT+SGMR=1,0,3,0" + "BIT"
const char* get_cali_info1(void);  // "AT+SGMR=1,0,3,1" + "BIT"
const char* get_cali_info3(void);  // "AT+SGMR=1,0,3,3" + "BIT" (LTE modems)
const char* get_imei1(void);
const char* get_imei2(void);

// Asks channel k for its SIM state ("AT+EUICC?"). reply (SIM_REPLY_SIZE bytes) receives the
// reply and *line the text from "EUICC" on ("" when absent). Returns the state (0: SIM present
// and working) or -1 when the exchange failed or the reply holds no state.
int sim_get_state(int k, char* reply, const char** line);
// The SIM screen test's worker loop: for each open channel in order, while *running is 1, gets
// its state and calls shown(k, state, context) so that the screen can draw the channel's row.
// Returns the verdict (sim_check_verdict), or 0 when *running was cleared before a channel.
typedef void (*sim_channel_shown)(int k, int state, void* context);
int sim_check_channels(const std::atomic<int>* running, sim_channel_shown shown, void* context);
// Verdict of the SIM check: RESULT_PASS when every one of `channels` (at least one) had state 0,
// else RESULT_FAIL: a phone whose modem never came up must not pass.
int sim_check_verdict(int passed, int channels);
// Background pre-test of case 15: 1 when every open channel reports state 0, else 2 (also with
// no channel open: a modem that never came up fails). Stores and returns the verdict.
int test_sim_pretest(void);

// Closes the AT channels and empties the caches, so that start-up can run again (host harness).
void modem_shutdown(void);

#endif
