// Named stand-ins for the device tests and views that are not built yet. Each is replaced by
// its real handler; until then it reports "not tested" (0) and stores nothing.
#include "test_handlers.h"

#include "factory_log.h"
#include "result_store.h"

// Stand-in until the front camera test lands.
int test_fcamera_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the rear camera and flash test lands.
int test_bcamera_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the main microphone loop test lands.
int test_loop_main_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the auxiliary microphone loop test lands.
int test_loop_aux_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the earpiece test lands.
int test_receiver_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the headset test lands.
int test_headset_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the acceleration sensor test lands.
int test_gsensor_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}

// Stand-in until the light and proximity sensor test lands.
int test_lsensor_start(void)
{
    LOGD("mmitest not built yet\n");
    return RESULT_UNTESTED;
}
