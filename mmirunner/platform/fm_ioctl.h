#ifndef MMIRUNNER_PLATFORM_FM_IOCTL_H
#define MMIRUNNER_PLATFORM_FM_IOCTL_H

// The FM driver's interface behind "/dev/fm": its records and requests. The driver's request
// numbers carry a size field of 4 whatever record they take.

#include <stdint.h>

#define FM_DEVICE "/dev/fm"

struct fm_tune_parm {
    uint8_t err;
    uint8_t band;
    uint8_t space;
    uint8_t hilo;
    uint16_t freq;  // 100 kHz units: 875 is 87.5 MHz
};

struct fm_seek_parm {
    uint8_t err;
    uint8_t band;
    uint8_t space;
    uint8_t hilo;
    uint8_t seekdir;  // 1 up
    uint8_t seekth;
    uint16_t freq;  // start in, found frequency out
};

#define FM_IOCTL_POWERUP 0xc004f500UL    // struct fm_tune_parm
#define FM_IOCTL_POWERDOWN 0xc004f501UL  // int type
#define FM_IOCTL_TUNE 0xc004f502UL       // struct fm_tune_parm
#define FM_IOCTL_SEEK 0xc004f503UL       // struct fm_seek_parm
#define FM_IOCTL_GETRSSI 0xc004f507UL    // int, raw signal out

#endif
