#ifndef ANDROID_INCLUDE_HARDWARE_SENSORS_H
#define ANDROID_INCLUDE_HARDWARE_SENSORS_H

// Sensors module: a list of sensors and a poll device that switches them on and off and hands
// out their events.

#include <hardware/hardware.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SENSORS_HARDWARE_MODULE_ID "sensors"
#define SENSORS_HARDWARE_POLL "poll"

#define SENSORS_MODULE_API_VERSION_0_1 HARDWARE_MODULE_API_VERSION(0, 1)
#define SENSORS_DEVICE_API_VERSION_1_0 HARDWARE_DEVICE_API_VERSION(1, 0)

#define SENSOR_TYPE_ACCELEROMETER 1
#define SENSOR_TYPE_MAGNETIC_FIELD 2
#define SENSOR_TYPE_ORIENTATION 3
#define SENSOR_TYPE_GYROSCOPE 4
#define SENSOR_TYPE_LIGHT 5
#define SENSOR_TYPE_PRESSURE 6
#define SENSOR_TYPE_TEMPERATURE 7
#define SENSOR_TYPE_PROXIMITY 8

#define SENSOR_STATUS_UNRELIABLE 0
#define SENSOR_STATUS_ACCURACY_LOW 1
#define SENSOR_STATUS_ACCURACY_MEDIUM 2
#define SENSOR_STATUS_ACCURACY_HIGH 3

typedef struct {
    union {
        float v[3];
        struct {
            float x;
            float y;
            float z;
        };
    };
    int8_t status;
    uint8_t reserved[3];
} sensors_vec_t;

typedef struct sensors_event_t {
    int32_t version;    // sizeof(sensors_event_t)
    int32_t sensor;     // handle of the sensor that reported
    int32_t type;       // SENSOR_TYPE_...
    int32_t reserved0;
    int64_t timestamp;  // nanoseconds, monotonic
    union {
        float data[16];
        sensors_vec_t acceleration;  // m/s^2
        sensors_vec_t magnetic;
        sensors_vec_t orientation;
        sensors_vec_t gyro;
        float temperature;
        float distance;  // centimetres
        float light;     // lux
        float pressure;
    };
    uint32_t flags;
    uint32_t reserved1[3];
} sensors_event_t;

struct sensor_t {
    const char* name;
    const char* vendor;
    int version;
    int handle;  // what activate, setDelay and the events name the sensor by
    int type;
    float maxRange;
    float resolution;
    float power;  // mA
    int32_t minDelay;  // microseconds
    uint32_t fifoReservedEventCount;
    uint32_t fifoMaxEventCount;
    const char* stringType;
    const char* requiredPermission;
    int32_t maxDelay;
    uint32_t flags;
    void* reserved[2];
};

struct sensors_module_t {
    struct hw_module_t common;
    // Points *list at the module's sensors; returns their count.
    int (*get_sensors_list)(struct sensors_module_t* module, struct sensor_t const** list);
};

struct sensors_poll_device_t {
    struct hw_device_t common;
    // Switches one sensor on (enabled 1) or off (0). 0, or a negative errno.
    int (*activate)(struct sensors_poll_device_t* dev, int handle, int enabled);
    // Sets the sampling period of one sensor. 0, or a negative errno.
    int (*setDelay)(struct sensors_poll_device_t* dev, int handle, int64_t period_ns);
    // Waits for events and copies up to count of them. Their number, or a negative errno.
    int (*poll)(struct sensors_poll_device_t* dev, sensors_event_t* data, int count);
};

static inline int sensors_open(const struct hw_module_t* module, struct sensors_poll_device_t** device)
{
    return module->methods->open(module, SENSORS_HARDWARE_POLL, (struct hw_device_t**)device);
}

static inline int sensors_close(struct sensors_poll_device_t* device)
{
    return device->common.close(&device->common);
}

#ifdef __cplusplus
}
#endif

#endif
