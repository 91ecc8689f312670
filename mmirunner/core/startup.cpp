/*
 * Brings the program to the point where the root menu can be shown, with the log capture running
 * beside it. factory_startup takes its steps one after another on the calling thread and hands two
 * jobs, the log capture and the modem set-up, to detached threads that it doesn't wait for. The
 * order matters most at the end, where the result files are made from the configuration and then
 * read.
 */
#include "core/startup.h"

#include "core/config.h"
#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "modem/modem.h"
#include "modem/modem_control.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// Fixed texts only: nothing from outside the program ever reaches the shell.
#define LOGCAT_COMMAND "logcat -v threadtime -f " CAPTURE_FILE " &"

static int shell_ok(const char* command)
{
    // system() gives a wait status, not an exit code: a command that exits with 1 gives 256, which
    // WEXITSTATUS turns back into 1. A command ended by a signal counts as failed too.
    int status = system(command);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void* test_printlog_thread(void*)
{
    LOGD("test_printlog_thread start\n");
    if (dev_access(CAPTURE_DIR, F_OK) < 0 && dev_mkdir(CAPTURE_DIR, 0777) < 0 && errno != EEXIST) {
        LOGE("mkdir /data/local/factorytest_log failed.[%d][%s][%d]\n");
        return NULL;
    }
    // The mode given to mkdir is cut by the process umask, so it is set again here; the capture
    // file gets the same treatment below.
    if (dev_chmod(CAPTURE_DIR, 0777) < 0) {
        LOGE("chmod /data/local/factorytest_log failed.[%d][%s][%d]\n");
        return NULL;
    }
    if (dev_access(CAPTURE_LAST_FILE, F_OK) == 0 && dev_remove(CAPTURE_LAST_FILE) < 0) {
        LOGE("remove failed.[%d][%s][%d]\n");
        return NULL;
    }
    if (dev_access(CAPTURE_FILE, F_OK) == 0 && dev_rename(CAPTURE_FILE, CAPTURE_LAST_FILE) < 0) {
        LOGE("rename failed.[%d][%s][%d]\n");
        return NULL;
    }
    int fd = dev_open(CAPTURE_FILE, O_RDWR | O_CREAT, 0777);
    if (fd < 0 && errno != EEXIST) {
        LOGE("creat /data/local/factorytest_log/factorytest.log failed.[%d][%s][%d]\n");
        return NULL;
    }
    if (fd >= 0)
        close(fd);
    if (dev_chmod(CAPTURE_FILE, 0777) < 0) {
        LOGE("chmod /data/local/factorytest_log/factorytest.log failed.[%d][%s][%d]\n");
        return NULL;
    }
    // The trailing & of the command lets the shell return at once; without it this thread would
    // wait here for as long as logcat runs.
    if (!shell_ok(LOGCAT_COMMAND)) {
        LOGE("system failed.[%d][%s][%d]\n");
        return NULL;
    }
    shell_ok("sync");
    return (void*)1;
}

static void start_detached(void* (*body)(void*), const char* failure)
{
    pthread_t thread;
    int rc = pthread_create(&thread, NULL, body, NULL);
    if (rc == 0) {
        pthread_detach(thread);
        return;
    }
    // pthread_create returns its error code and does not set errno, so the code is put there
    // before logging.
    errno = rc;
    LOGE("%s[%d][%s][%d]\n", failure);
}

// The board's own virtual keys are wanted when the key table has a "Menu" key.
static int menu_key_configured(void)
{
    for (int i = 0; i < key_count; ++i)
        if (strcmp(key_info[i].name, "Menu") == 0)
            return 1;
    return 0;
}

void factory_startup(void)
{
    LOGD("==== factory test start ====\n");
    start_detached(test_printlog_thread, "mmitest test_printlog_thread start failed.");
    if (factrory_parse_cmdline() == 1)
        detect_modem_control();
    start_detached(modem_init_func, "mmitest create modem_init_func thread failed.");
    ui_init();
    ui_reset_screen();
    test_tel_init();
    parse_config();
    input_set_board_keys(menu_key_configured());
    // Must follow parse_config, since a missing file is filled from the configuration, and precede
    // read_bin, since an array whose file can't be read is not written back later.
    test_result_mkdir();
    read_bin();
}
