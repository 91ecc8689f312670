#include "core/result_store.h"

#include "core/config.h"
#include "platform/devroot.h"
#include "core/factory_log.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

static_assert(sizeof(result_record) == 4, "a record is 4 bytes in memory and in the file");

unsigned char pcba_phone;

typedef struct result_file {
    const char* path;
    unsigned char kind;
    result_record records[RESULT_RECORD_COUNT];
    // Only an array read from its file may be written back: writing one that was not would
    // wipe every verdict stored in the file.
    bool loaded;
} result_file;

static result_file g_pcba = {PCBA_RESULT_PATH, RESULT_KIND_PCBA, {}, false};
static result_file g_phone = {PHONE_RESULT_PATH, RESULT_KIND_PHONE, {}, false};
static pthread_mutex_t g_result_lock = PTHREAD_MUTEX_INITIALIZER;

#define VERDICT_RECORD (RESULT_RECORD_COUNT - 1)

static result_file* active_file(void)
{
    return pcba_phone == 1 ? &g_pcba : &g_phone;
}

static bool valid_id(int id)
{
    return id >= 0 && id < RESULT_RECORD_COUNT;
}

result_record* get_result_record(int id)
{
    return valid_id(id) ? &active_file()->records[id] : NULL;
}

void save_result(int id, int verdict)
{
    if ((verdict != RESULT_PASS && verdict != RESULT_FAIL) || !valid_id(id))
        return;
    active_file()->records[id].result = (unsigned char)verdict;
    if (id == 25 || id == 26)  // OTG and call are board results as well, whatever the menu
        g_pcba.records[id].result = (unsigned char)verdict;
}

int case_enabled(int slot)
{
    return (slot >= 0 && slot < CASE_SLOT_COUNT) ? case_config[slot].enabled : 0;
}

const char* result_text(int result)
{
    switch (result) {
    case RESULT_PASS:
        return "成功";
    case RESULT_FAIL:
        return "失败";
    case RESULT_UNSUPPORTED:
        return "不支持";
    default:
        return "未测";
    }
}

enum file_status { FILE_DONE, FILE_OPEN_FAILED, FILE_IO_FAILED };

static ssize_t (*g_pwrite)(int, const void*, size_t, off_t) = pwrite;

void result_store_set_pwrite(ssize_t (*write_fn)(int, const void*, size_t, off_t))
{
    g_pwrite = write_fn ? write_fn : pwrite;
}

// Writes the 256 bytes of records at the start of fd. Returns what write returned; a short write
// fails with errno EIO.
static int write_image(int fd, const result_record* records)
{
    ssize_t n = g_pwrite(fd, records, RESULT_FILE_SIZE, 0);
    if (n >= 0 && n < RESULT_FILE_SIZE)
        errno = EIO;
    return (int)n;
}

// The records a new file of `file` starts with: {kind, i, enabled of slot i, untested}.
static void creation_image(const result_file* file, result_record* image)
{
    for (int i = 0; i < RESULT_RECORD_COUNT; ++i)
        image[i] = {file->kind, (unsigned char)i, (unsigned char)case_enabled(i), RESULT_UNTESTED};
    if (file->kind == RESULT_KIND_PCBA)
        image[0].enabled = 0;  // the board family has no screen test
}

// A new file must be in place whole or not at all: a file cut short by a power cut would be read
// as stored records of kind 0, id 0, disabled.
static void sync_result_dir(void)
{
    int fd = dev_open(RESULT_DIR, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// Creates the file of `file` when it is missing: written whole into a temporary file beside it,
// flushed, then renamed into place. writeLen gets what the write returned.
static file_status create_result_file(const result_file* file, int* writeLen)
{
    if (dev_access(file->path, F_OK) == 0 || errno != ENOENT)
        return FILE_DONE;
    char temp[DEVROOT_PATH_MAX];
    snprintf(temp, sizeof temp, "%s.tmp", file->path);
    int fd = dev_open(temp, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0777);
    if (fd < 0)
        return FILE_OPEN_FAILED;
    result_record image[RESULT_RECORD_COUNT];
    creation_image(file, image);
    *writeLen = write_image(fd, image);
    bool written = *writeLen == RESULT_FILE_SIZE && fsync(fd) == 0;
    close(fd);
    if (written && dev_rename(temp, file->path) == 0) {
        sync_result_dir();
        return FILE_DONE;
    }
    int savedErrno = errno;
    dev_remove(temp);
    errno = savedErrno;
    return FILE_IO_FAILED;
}

int test_result_mkdir(void)
{
    if (dev_chmod(RESULT_DIR, 0777) < 0) {
        LOGE("mmitest chmod /productinfo failed.[%d][%s][%d]\n");
        return 0;
    }
    int len = 0;
    switch (create_result_file(&g_pcba, &len)) {
    case FILE_OPEN_FAILED:
        LOGE("mmitest,create %s failed.[%d][%s][%d]\n", g_pcba.path);
        return 0;
    case FILE_IO_FAILED:
        LOGE("mmitest %s write_len = %d.[%d][%s][%d]\n", g_pcba.path, len);
        return 0;
    case FILE_DONE:
        break;
    }
    switch (create_result_file(&g_phone, &len)) {
    case FILE_OPEN_FAILED:
        LOGE("mmitest create %s failed.[%d][%s][%d]\n", g_phone.path);
        break;
    case FILE_IO_FAILED:
        LOGE("mmitest write %s failed! write_len = %d.[%d][%s][%d]\n", g_phone.path, len);
        break;
    case FILE_DONE:
        break;
    }
    return 0;
}

// Reads up to 256 bytes of the file into its array. What a shorter file lacks is rebuilt as its
// creation would have made it, so that every record stays valid and the verdict can be set.
// readLen gets what the failing read returned.
static file_status load_result_file(result_file* file, int* readLen)
{
    memset(file->records, 0, sizeof file->records);
    file->loaded = false;
    int fd = dev_open(file->path, O_RDWR, 0);
    if (fd < 0)
        return FILE_OPEN_FAILED;
    unsigned char* image = (unsigned char*)file->records;
    size_t have = 0;
    while (have < RESULT_FILE_SIZE) {
        ssize_t n = read(fd, image + have, RESULT_FILE_SIZE - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *readLen = (int)n;
            int savedErrno = errno;
            close(fd);
            errno = savedErrno;
            return FILE_IO_FAILED;
        }
        if (n == 0)
            break;
        have += (size_t)n;
    }
    close(fd);
    if (have < RESULT_FILE_SIZE) {
        result_record fresh[RESULT_RECORD_COUNT];
        creation_image(file, fresh);
        memcpy(image + have, (unsigned char*)fresh + have, RESULT_FILE_SIZE - have);
        errno = EIO;
        LOGE_AS("read_bin", "mmitest %s holds %d bytes, the rest rebuilt[%d][%s][%d]\n", file->path, (int)have);
    }
    file->loaded = true;
    return FILE_DONE;
}

void read_bin(void)
{
    pthread_mutex_lock(&g_result_lock);
    int len = 0;
    switch (load_result_file(&g_phone, &len)) {
    case FILE_OPEN_FAILED:
        LOGE("mmitest open %s failed[%d][%s][%d]\n", g_phone.path);
        break;
    case FILE_IO_FAILED:
        LOGE("read %s failed,len = %d[%d][%s][%d]\n", g_phone.path, len);
        break;
    case FILE_DONE:
        break;
    }
    switch (load_result_file(&g_pcba, &len)) {
    case FILE_OPEN_FAILED:
        LOGE("mmitest open %s failed.[%d][%s][%d]\n", g_pcba.path);
        break;
    case FILE_IO_FAILED:
        LOGE("read %s failed, len = %d[%d][%s][%d]\n", g_pcba.path, len);
        break;
    case FILE_DONE:
        break;
    }
    pthread_mutex_unlock(&g_result_lock);
}

// Real-time clock, OTG, call and eMMC never decide a file's overall verdict.
static bool counts_for_verdict(const result_record* r)
{
    return r->enabled == 1 && r->id != 24 && r->id != 25 && r->id != 26 && r->id != 45;
}

// A counted fail makes the verdict 2, all counted passed makes it 1; otherwise, and when
// nothing counts (nothing was tested on such a phone), it stays as it was.
static void update_verdict(result_record* records)
{
    int counted = 0;
    int passed = 0;
    for (int i = 0; i < VERDICT_RECORD; ++i) {
        if (!counts_for_verdict(&records[i]))
            continue;
        ++counted;
        if (records[i].result == RESULT_FAIL) {
            records[VERDICT_RECORD].result = RESULT_FAIL;
            return;
        }
        if (records[i].result == RESULT_PASS)
            ++passed;
    }
    if (counted > 0 && passed == counted)
        records[VERDICT_RECORD].result = RESULT_PASS;
}

static result_file* file_of(const char* path)
{
    if (strcmp(path, g_pcba.path) == 0)
        return &g_pcba;
    if (strcmp(path, g_phone.path) == 0)
        return &g_phone;
    return NULL;
}

void write_bin(const char* path)
{
    result_file* file = file_of(path);
    if (!file) {
        LOGD("mmitest %s is no result file\n", path);
        return;
    }
    pthread_mutex_lock(&g_result_lock);
    int fd = file->loaded ? dev_open(path, O_RDWR, 0) : -1;
    if (!file->loaded) {
        // The screen showed a verdict that is not kept.
        errno = ENOENT;
        LOGE("mmitest %s was not read at start-up, not written[%d][%s][%d]\n", path);
    } else if (fd < 0) {
        LOGE("mmitest open %s failed.[%d][%s][%d]\n", path);
    } else {
        update_verdict(file->records);
        int len = write_image(fd, file->records);
        if (len != RESULT_FILE_SIZE) {
            LOGE("write %s failed,len = %d[%d][%s][%d]\n", path, len);
        } else {
            sync();
            LOGD("%s pcba_phone = %d,len = %d\n", path, pcba_phone, len);
        }
        close(fd);
    }
    pthread_mutex_unlock(&g_result_lock);
}
