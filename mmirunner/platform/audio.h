#ifndef MMIRUNNER_PLATFORM_AUDIO_H
#define MMIRUNNER_PLATFORM_AUDIO_H

// The audio paths the audio tests use: the audio service's test pipe, and the modem's audio
// loop, switched by AT commands on the first AT channel.

#define AUDIO_PIPE "/dev/pipe/mmi.audio.ctrl"
#define AUDIO_CMD_SIZE 1024
#define AUDIO_SAMPLE_FILE "/system/media/engtest_sample.pcm"
#define AUDIO_START_FORMAT \
    "out_devices_test=1;test_stream_route=%d;samplerate=44100;channels=2;filepath=%s;"
#define AUDIO_STOP_CMD "out_devices_test=0"
#define AUDIO_PIPE_FULL_WAIT_MS 1000  // how long a full pipe is waited for
#define AUDIO_AT_SIZE 89
#define AUDIO_LOOP_MAX_VOLUME 9

// Writes one command (without a terminating NUL) to the audio test pipe. The bytes written;
// when nothing could be written, the last write's result (0 or -1); -1 when data is NULL or
// the pipe cannot be opened.
int SendAudioTestCmd(const char* data, int data_len);

// The modem's audio loop on or off ("AT+SPVLOOP"); the volume is kept at most 9. 0, whatever
// the modem answers.
int at_cmd_audio_loop(int enable, int mode, int volume, int type, int format, int delay);
// The loop's output and input devices. 0, whatever the modem answers.
int at_cmd_change_outindevice(int outdevice, int indevice);

// The loop's modes and devices as the audio tests use them: volume 8, type 2, format 3, no
// delay.
#define AUDIO_LOOP_VOLUME 8
#define AUDIO_MODE_MAIN_MIC 1
#define AUDIO_MODE_HEADSET_MIC 2
#define AUDIO_MODE_AUX_MIC 3
#define AUDIO_MODE_HEADSET_NO_MIC 4
void audio_loop_on(int mode, int outdevice, int indevice);
void audio_loop_off(int mode);
// The loop off with every value 0, as sent before a loop starts and when the headset goes.
void audio_loop_reset(void);

#endif
