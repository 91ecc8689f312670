#ifndef MMIRUNNER_DEVICE_TESTS_STORAGE_H
#define MMIRUNNER_DEVICE_TESTS_STORAGE_H

// The storage tests: eMMC, SD card (with its background pre-test) and USB OTG.

#define EMMC_BLOCK "/sys/block/mmcblk0"
#define EMMC_SIZE "/sys/block/mmcblk0/size"
#define SD_PARTITION "/dev/block/mmcblk1p1"
#define SD_SIZE "/sys/block/mmcblk1/size"
#define SD_PLATFORM_PARTITION "/dev/block/platform/sdio_sd/mmcblk1p1"
#define SD_MOUNT_POINT "/storage/sdcard0"
#define SD_PRETEST_MOUNT_POINT "/sdcard"
#define OTG_SUPPORT "/sys/bus/platform/drivers/dwc_otg/is_support_otg"
#define OTG_STATUS "sys/devices/20200000.usb/otg_status"
#define OTG_MODE "sys/devices/20200000.usb/mode"
#define USB_STICK "/sys/block/sda"
#define USB_STICK_SIZE "/sys/block/sda/size"

void* otg_check_thread(void* unused);
// Writes the check file under the external storage and reads it back: 0 when equal, else -1.
int sdcard_rw(void);

#endif
