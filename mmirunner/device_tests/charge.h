/*
 * Declares the charger test's thread and its helpers: the readers turn the text of a power-supply
 * node into a number or hand it back as text, while enable_charge and disable_charge write
 * opposite values to one shared node.
 */
#ifndef MMIRUNNER_DEVICE_TESTS_CHARGE_H
#define MMIRUNNER_DEVICE_TESTS_CHARGE_H

// The charger test and the power-supply nodes it reads.

#include <stddef.h>

#define POWER_SUPPLY "/sys/class/power_supply"
#define BATTERY_HEALTH POWER_SUPPLY "/battery/health"
#define USB_ONLINE POWER_SUPPLY "/usb/online"
#define AC_ONLINE POWER_SUPPLY "/ac/online"
#define BATTERY_STOP_CHARGE POWER_SUPPLY "/battery/stop_charge"
#define BATTERY_VOLTAGE POWER_SUPPLY "/battery/real_time_voltage"
#define CHARGER_VOLTAGE POWER_SUPPLY "/battery/charger_voltage"
#define CHARGE_CURRENT POWER_SUPPLY "/battery/real_time_current"
#define FGU_CURRENT POWER_SUPPLY "/plmxfgu/fgu_current"

int battery_current(void);  // mA, 0 when unreadable
float charge_get_batvol(void);  // volts, 0 when unreadable
float charge_get_chrvol(void);
// Leaves buf empty when the node cannot be read.
void charge_get_chrcur(char* buf, size_t size);
int charge_get_usbin(void);
int charge_get_acin(void);
int enable_charge(void);  // 1, or 0 on failure
int disable_charge(void);
void* charge_thread(void* unused);

#endif
