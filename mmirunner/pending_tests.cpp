// Named stand-ins for the device tests and views that are not built yet. Each is replaced by
// its real handler; until then it reports "not tested" (0) and stores nothing.
#include "test_handlers.h"

#include "factory_log.h"
#include "result_store.h"

// Stand-in until the vibrator and backlight test lands.
int test_vb_bl_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the LED test lands.
int test_led_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the charger test lands.
int test_charge_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the memory card test lands.
int test_sdcard_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the eMMC test lands.
int test_emmc_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the SIM card test lands.
int test_sim_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the RF calibration view lands.
int test_cali_info(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the real-time clock test lands.
int test_rtc_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the FM radio test lands.
int test_fm_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the telephone call test lands.
int test_tel_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the USB OTG test lands.
int test_otg_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the memory card check of an automatic run lands.
int test_sdcard_pretest(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the software version view lands.
int test_version_show(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the phone information view lands.
int test_phone_info_show(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}
