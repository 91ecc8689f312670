#ifndef MMIRUNNER_CORE_FACTORY_LOG_H
#define MMIRUNNER_CORE_FACTORY_LOG_H

// Every log line of the program goes to the Android log under "FACTORY" and begins with the
// reporting function's name. Error lines pass errno, its text and the source line for the
// "[%d][%s][%d]" that ends their format.

#include <android/log.h>
#include <errno.h>
#include <string.h>

#define FACTORY_TAG "FACTORY"

#define LOGD(fmt, ...) \
    __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: " fmt, __func__, ##__VA_ARGS__)

// A debug line under the name of the function the helper works for (a worker's steps).
#define LOGD_AS(name, fmt, ...) \
    __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: " fmt, name, ##__VA_ARGS__)

// fmt ends with "[%d][%s][%d]\n" as the log texts give it.
#define LOGE(fmt, ...)                                                                    \
    do {                                                                                  \
        int logErrno_ = errno;                                                            \
        __android_log_print(ANDROID_LOG_ERROR, FACTORY_TAG, "%s: " fmt, __func__,         \
                            ##__VA_ARGS__, logErrno_, strerror(logErrno_), __LINE__);     \
    } while (0)

// An error line under the name of the function the helper works for.
#define LOGE_AS(name, fmt, ...)                                                           \
    do {                                                                                  \
        int logErrno_ = errno;                                                            \
        __android_log_print(ANDROID_LOG_ERROR, FACTORY_TAG, "%s: " fmt, name,             \
                            ##__VA_ARGS__, logErrno_, strerror(logErrno_), __LINE__);     \
    } while (0)

#endif
