// Named stand-ins for the device tests and views that are not built yet. Each is replaced by
// its real handler; until then it reports "not tested" (0) and stores nothing.
#include "test_handlers.h"

#include "factory_log.h"
#include "result_store.h"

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

// Stand-in until the telephone call test lands.
int test_tel_start(void)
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
