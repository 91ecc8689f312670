// Stand-ins for the modem channel's start-up functions; the modem channel replaces this file.
#include "modem_startup.h"

#include "factory_log.h"
#include "result_store.h"
#include "test_handlers.h"

// Stand-in: the modem channel replaces it with the start-up AT exchange.
void* modem_init_func(void*)
{
    LOGD("mmitest modem channel not built yet\n");
    return NULL;
}

// Stand-in: the modem channel replaces it with the wait for "Modem Alive" on "control_modem".
void detect_modem_control(void)
{
    LOGD("mmitest modem channel not built yet\n");
}

// Stand-in: the modem channel replaces it with the drain of one readback channel.
void* test_channel_init(void*)
{
    return NULL;
}

// Stand-in: the modem channel replaces it with the SIM state check of an automatic run.
int test_sim_pretest(void)
{
    return RESULT_UNTESTED;
}

// Stand-in: the modem channel replaces it with the calibration view.
int test_cali_info(void)
{
    return RESULT_UNTESTED;
}
