/*
 * Lays out the structures and function tables through which a program drives a GPS engine loaded
 * as a shared object. The caller opens the device, fetches GpsInterface, then calls init,
 * set_position_mode and start; fixes, satellite lists and status changes arrive through
 * GpsCallbacks until stop, and cleanup comes last. Status and mode values are sized integers with
 * macros, which fixes their width across the library boundary where an enum would leave it to the
 * compiler.
 */
#ifndef ANDROID_INCLUDE_HARDWARE_GPS_H
#define ANDROID_INCLUDE_HARDWARE_GPS_H

// GPS module: its device hands out the engine's interface table. The engine reports through
// the callbacks given to init, on threads it creates through create_thread_cb.

#include <hardware/hardware.h>

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GPS_HARDWARE_MODULE_ID "gps"

#define GPS_MAX_SVS 32

// Needs 64 bits: a signed 32-bit count of milliseconds overflows after about 24.8 days.
typedef int64_t GpsUtcTime;  // milliseconds since the epoch

typedef uint16_t GpsStatusValue;
#define GPS_STATUS_NONE 0
#define GPS_STATUS_SESSION_BEGIN 1
#define GPS_STATUS_SESSION_END 2
#define GPS_STATUS_ENGINE_ON 3
#define GPS_STATUS_ENGINE_OFF 4

typedef uint32_t GpsPositionMode;
#define GPS_POSITION_MODE_STANDALONE 0
#define GPS_POSITION_MODE_MS_BASED 1
#define GPS_POSITION_MODE_MS_ASSISTED 2

typedef uint32_t GpsPositionRecurrence;
#define GPS_POSITION_RECURRENCE_PERIODIC 0
#define GPS_POSITION_RECURRENCE_SINGLE 1

typedef uint16_t GpsAidingData;
#define GPS_DELETE_ALL 0xFFFF

#define GPS_CAPABILITY_SCHEDULING 0x0000001

#define GPS_LOCATION_HAS_LAT_LONG 0x0001
#define GPS_LOCATION_HAS_ALTITUDE 0x0002
#define GPS_LOCATION_HAS_SPEED 0x0004
#define GPS_LOCATION_HAS_BEARING 0x0008
#define GPS_LOCATION_HAS_ACCURACY 0x0010

typedef struct {
    size_t size;  // sizeof(GpsLocation)
    // Tells which members below hold data; a 0 in an unflagged one is not a reading. For example
    // 0x0013 is 0x0001 + 0x0002 + 0x0010: position, altitude and accuracy, but no speed or
    // bearing.
    uint16_t flags;
    double latitude;
    double longitude;
    double altitude;
    float speed;
    float bearing;
    float accuracy;
    GpsUtcTime timestamp;
} GpsLocation;

typedef struct {
    size_t size;  // sizeof(GpsStatus)
    GpsStatusValue status;
} GpsStatus;

typedef struct {
    size_t size;  // sizeof(GpsSvInfo)
    int prn;
    float snr;  // dB-Hz
    float elevation;
    float azimuth;
} GpsSvInfo;

typedef struct {
    size_t size;  // sizeof(GpsSvStatus)
    // Bounds the valid entries of sv_list. Limit it to GPS_MAX_SVS before looping, since the array
    // ends there whatever the engine reports.
    int num_svs;  // satellites in view
    GpsSvInfo sv_list[GPS_MAX_SVS];
    // The Android framework reads bit prn - 1 of these masks for a satellite, not its index in
    // sv_list: prn 5 is bit 4, or 0x10.
    uint32_t ephemeris_mask;
    uint32_t almanac_mask;
    uint32_t used_in_fix_mask;
} GpsSvStatus;

typedef void (*gps_location_callback)(GpsLocation* location);
typedef void (*gps_status_callback)(GpsStatus* status);
typedef void (*gps_sv_status_callback)(GpsSvStatus* sv_info);
typedef void (*gps_nmea_callback)(GpsUtcTime timestamp, const char* nmea, int length);
typedef void (*gps_set_capabilities)(uint32_t capabilities);
typedef void (*gps_acquire_wakelock)(void);
typedef void (*gps_release_wakelock)(void);
typedef void (*gps_request_utc_time)(void);
// Creates a thread that runs start(arg); the engine runs all its work on such threads.
typedef pthread_t (*gps_create_thread)(const char* name, void (*start)(void*), void* arg);

typedef struct {
    size_t size;  // sizeof(GpsCallbacks)
    gps_location_callback location_cb;
    gps_status_callback status_cb;
    gps_sv_status_callback sv_status_cb;
    gps_nmea_callback nmea_cb;
    gps_set_capabilities set_capabilities_cb;
    gps_acquire_wakelock acquire_wakelock_cb;
    gps_release_wakelock release_wakelock_cb;
    // start returns void while pthread_create wants a function returning a void pointer, so an
    // implementation needs a small wrapper that calls start(arg) and returns NULL.
    gps_create_thread create_thread_cb;
    gps_request_utc_time request_utc_time_cb;
} GpsCallbacks;

typedef struct {
    size_t size;  // sizeof(GpsInterface)
    int (*init)(GpsCallbacks* callbacks);
    int (*start)(void);
    int (*stop)(void);
    void (*cleanup)(void);
    // The usual answer to request_utc_time_cb.
    int (*inject_time)(GpsUtcTime time, int64_t timeReference, int uncertainty);
    int (*inject_location)(double latitude, double longitude, float accuracy);
    void (*delete_aiding_data)(GpsAidingData flags);
    int (*set_position_mode)(GpsPositionMode mode, GpsPositionRecurrence recurrence,
                             uint32_t min_interval, uint32_t preferred_accuracy, uint32_t preferred_time);
    const void* (*get_extension)(const char* name);
} GpsInterface;

struct gps_device_t {
    // Must stay first, so that the hw_device_t pointer from open can be cast to this type.
    struct hw_device_t common;
    const GpsInterface* (*get_gps_interface)(struct gps_device_t* dev);
};

#ifdef __cplusplus
}
#endif

#endif
