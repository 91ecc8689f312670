#ifndef MMIRUNNER_DEVICE_TESTS_VIBRATOR_H
#define MMIRUNNER_DEVICE_TESTS_VIBRATOR_H

// The vibrator, backlight and status-LED tests and their sysfs nodes.

#define VIBRATOR_ENABLE "/sys/class/timed_output/vibrator/enable"
#define LCD_BACKLIGHT_MAX "/sys/class/backlight/plmx_backlight/max_brightness"
#define LCD_BACKLIGHT "/sys/class/backlight/plmx_backlight/brightness"
#define KEY_BACKLIGHT_MAX "/sys/class/leds/keyboard-backlight/max_brightness"
#define KEY_BACKLIGHT "/sys/class/leds/keyboard-backlight/brightness"
#define LED_RED "/sys/class/leds/red/brightness"
#define LED_GREEN "/sys/class/leds/green/brightness"
#define LED_BLUE "/sys/class/leds/blue/brightness"

// Setters: 0, or -1 when the node cannot be opened.
int enable_vibrator(int ms);
int en_lcd_backlight(int level);
int en_key_backlight(int level);
int ledSetValue_red(int value);
int ledSetValue_green(int value);
int ledSetValue_blue(int value);
// The maximum brightness; 0 when it cannot be read, -1 when the node cannot be opened.
int max_lcd_backlight(void);
int max_key_backlight(void);

void* led_thread(void* unused);

#endif
