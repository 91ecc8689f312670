/*
 * Sets the binary contract between a program and a Bluetooth stack loaded as a shared object; it
 * holds types and constants, no function bodies. Calls go in through the function pointers of
 * bt_interface_t, and outcomes come back later through bt_callbacks_t, often as a status with a
 * list of typed properties. The caller opens the device, fetches the table, calls init before
 * enable, and disable before cleanup. Both sides must be built with the same layouts, since a slot
 * is found by its offset and not by its name.
 */
#ifndef ANDROID_INCLUDE_HARDWARE_BLUETOOTH_H
#define ANDROID_INCLUDE_HARDWARE_BLUETOOTH_H

// Bluetooth module: its device hands out the stack's interface table. The stack reports through
// the callback table given to init, from threads of its own, and asks the operating system for
// wake alarms and wake locks through the callouts given to set_os_callouts.

#include <hardware/hardware.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BT_HARDWARE_MODULE_ID "bluetooth"
// Same string as the id above, so either macro leads hw_get_module to the same module; changing
// just one would break that.
#define BT_STACK_MODULE_ID "bluetooth"

// Success is 0 and the other codes count up to BT_STATUS_AUTH_REJECTED at 11. Compare with
// BT_STATUS_SUCCESS: a test for a negative value, as suits hw_get_module, would miss every
// failure.
typedef enum {
    BT_STATUS_SUCCESS = 0,
    BT_STATUS_FAIL,
    BT_STATUS_NOT_READY,
    BT_STATUS_NOMEM,
    BT_STATUS_BUSY,
    BT_STATUS_DONE,
    BT_STATUS_UNSUPPORTED,
    BT_STATUS_PARM_INVALID,
    BT_STATUS_UNHANDLED,
    BT_STATUS_AUTH_FAILURE,
    BT_STATUS_RMT_DEV_DOWN,
    BT_STATUS_AUTH_REJECTED,
} bt_status_t;

typedef enum { BT_STATE_OFF = 0, BT_STATE_ON = 1 } bt_state_t;

typedef enum { BT_DISCOVERY_STOPPED = 0, BT_DISCOVERY_STARTED = 1 } bt_discovery_state_t;

// Passed to thread_evt_cb on the stack's callback thread, so that a Java host can attach that
// thread to its virtual machine and detach it again at the end.
typedef enum { ASSOCIATE_JVM = 0, DISASSOCIATE_JVM = 1 } bt_cb_thread_evt;

typedef enum { BT_BOND_STATE_NONE = 0, BT_BOND_STATE_BONDING, BT_BOND_STATE_BONDED } bt_bond_state_t;

// Connected is 0 here, while in bt_state_t 0 means off. Compare with the names; used as a truth
// value this would read backwards.
typedef enum { BT_ACL_STATE_CONNECTED = 0, BT_ACL_STATE_DISCONNECTED } bt_acl_state_t;

typedef enum {
    BT_SSP_VARIANT_PASSKEY_CONFIRMATION = 0,
    BT_SSP_VARIANT_PASSKEY_ENTRY,
    BT_SSP_VARIANT_CONSENT,
    BT_SSP_VARIANT_PASSKEY_NOTIFICATION,
} bt_ssp_variant_t;

typedef enum {
    BT_SCAN_MODE_NONE = 0,
    BT_SCAN_MODE_CONNECTABLE = 1,
    BT_SCAN_MODE_CONNECTABLE_DISCOVERABLE = 2,
} bt_scan_mode_t;

// Decides how val in a bt_property_t is read. These are plain numbers and not flags (0x3 is the
// UUIDs, not name plus address), and they jump from 0xD to 0xFF, so they make a poor array index.
typedef enum {
    BT_PROPERTY_BDNAME = 0x1,       // name bytes, not NUL-terminated, at most 248
    BT_PROPERTY_BDADDR = 0x2,       // bt_bdaddr_t
    BT_PROPERTY_UUIDS = 0x3,
    BT_PROPERTY_CLASS_OF_DEVICE = 0x4,  // uint32_t
    BT_PROPERTY_TYPE_OF_DEVICE = 0x5,
    BT_PROPERTY_SERVICE_RECORD = 0x6,
    BT_PROPERTY_ADAPTER_SCAN_MODE = 0x7,  // bt_scan_mode_t
    BT_PROPERTY_ADAPTER_BONDED_DEVICES = 0x8,
    BT_PROPERTY_ADAPTER_DISCOVERY_TIMEOUT = 0x9,
    BT_PROPERTY_REMOTE_FRIENDLY_NAME = 0xA,
    BT_PROPERTY_REMOTE_RSSI = 0xB,  // int8_t
    BT_PROPERTY_REMOTE_VERSION_INFO = 0xC,
    BT_PROPERTY_LOCAL_LE_FEATURES = 0xD,
    BT_PROPERTY_REMOTE_DEVICE_TIMESTAMP = 0xFF,
} bt_property_type_t;

typedef struct {
    uint8_t address[6];
} __attribute__((packed)) bt_bdaddr_t;

// One byte more than the longest name of 248, which leaves room for a NUL.
typedef struct {
    uint8_t name[249];
} __attribute__((packed)) bt_bdname_t;

// val has no type of its own, so check type and then len before casting it. An address has len 6.
// A name of len 5 has no NUL after it: copy 5 bytes and add the terminator yourself.
typedef struct {
    bt_property_type_t type;
    int len;    // bytes at val
    void* val;
} bt_property_t;

// Packed, this takes 2 + 4 * 8 = 34 bytes with tx_time at offset 2; with 8-byte alignment it would
// take 40. Read the members through the struct, because a plain uint64_t pointer to one may be
// misaligned.
typedef struct {
    uint8_t status;
    uint8_t ctrl_state;
    uint64_t tx_time;
    uint64_t rx_time;
    uint64_t idle_time;
    uint64_t energy_used;
} __attribute__((packed)) bt_activity_energy_info;

typedef void (*adapter_state_changed_callback)(bt_state_t state);
typedef void (*adapter_properties_callback)(bt_status_t status, int num_properties,
                                            bt_property_t* properties);
typedef void (*remote_device_properties_callback)(bt_status_t status, bt_bdaddr_t* bd_addr,
                                                  int num_properties, bt_property_t* properties);
typedef void (*device_found_callback)(int num_properties, bt_property_t* properties);
typedef void (*discovery_state_changed_callback)(bt_discovery_state_t state);
typedef void (*pin_request_callback)(bt_bdaddr_t* remote_bd_addr, bt_bdname_t* bd_name, uint32_t cod,
                                     bool min_16_digit);
// The answer goes back through ssp_reply with the same address and variant. As that is a separate
// call, the callback can return while the user decides.
typedef void (*ssp_request_callback)(bt_bdaddr_t* remote_bd_addr, bt_bdname_t* bd_name, uint32_t cod,
                                     bt_ssp_variant_t pairing_variant, uint32_t pass_key);
typedef void (*bond_state_changed_callback)(bt_status_t status, bt_bdaddr_t* remote_bd_addr,
                                            bt_bond_state_t state);
typedef void (*acl_state_changed_callback)(bt_status_t status, bt_bdaddr_t* remote_bd_addr,
                                           bt_acl_state_t state);
typedef void (*callback_thread_event)(bt_cb_thread_evt evt);
typedef void (*dut_mode_recv_callback)(uint16_t opcode, uint8_t* buf, uint8_t len);
typedef void (*le_test_mode_callback)(bt_status_t status, uint16_t num_packets);
typedef void (*energy_info_callback)(bt_activity_energy_info* energy_info);
typedef void (*vendor_event_callback)(uint16_t event, uint8_t* buf, uint16_t len);

// Every slot may be NULL: the stack skips callbacks it is not given.
typedef struct {
    // Set this before init, so that the stack can tell a table of another layout. Zero the rest of
    // the struct first, or unused slots hold garbage instead of NULL.
    size_t size;  // sizeof(bt_callbacks_t)
    adapter_state_changed_callback adapter_state_changed_cb;
    adapter_properties_callback adapter_properties_cb;
    remote_device_properties_callback remote_device_properties_cb;
    device_found_callback device_found_cb;
    discovery_state_changed_callback discovery_state_changed_cb;
    pin_request_callback pin_request_cb;
    ssp_request_callback ssp_request_cb;
    bond_state_changed_callback bond_state_changed_cb;
    acl_state_changed_callback acl_state_changed_cb;
    callback_thread_event thread_evt_cb;
    dut_mode_recv_callback dut_mode_recv_cb;
    le_test_mode_callback le_test_mode_cb;
    energy_info_callback energy_info_cb;
    vendor_event_callback vendor_event_cb;
} bt_callbacks_t;

typedef void (*alarm_cb)(void* data);
// Should return at once and have cb(data) run after delay_millis; should_wake asks for an alarm
// that wakes a suspended phone. The result tells whether the alarm was set.
typedef bool (*set_wake_alarm_callout)(uint64_t delay_millis, bool should_wake, alarm_cb cb, void* data);
typedef int (*acquire_wake_lock_callout)(const char* lock_name);
typedef int (*release_wake_lock_callout)(const char* lock_name);

typedef struct {
    size_t size;  // sizeof(bt_os_callouts_t)
    set_wake_alarm_callout set_wake_alarm;
    acquire_wake_lock_callout acquire_wake_lock;
    release_wake_lock_callout release_wake_lock;
} bt_os_callouts_t;

typedef struct {
    size_t size;  // sizeof(bt_interface_t)
    // Nothing here promises that the table is copied, so keep it alive until cleanup has returned.
    int (*init)(bt_callbacks_t* callbacks);
    // A successful return means the request was accepted; the radio is on once
    // adapter_state_changed_cb reports BT_STATE_ON.
    int (*enable)(bool guest_mode);
    int (*disable)(void);
    void (*cleanup)(void);
    int (*get_adapter_properties)(void);
    int (*get_adapter_property)(bt_property_type_t type);
    int (*set_adapter_property)(const bt_property_t* property);
    int (*get_remote_device_properties)(bt_bdaddr_t* remote_addr);
    int (*get_remote_device_property)(bt_bdaddr_t* remote_addr, bt_property_type_t type);
    int (*set_remote_device_property)(bt_bdaddr_t* remote_addr, const bt_property_t* property);
    int (*start_discovery)(void);
    int (*cancel_discovery)(void);
    int (*create_bond)(const bt_bdaddr_t* bd_addr, int transport);
    int (*remove_bond)(const bt_bdaddr_t* bd_addr);
    int (*cancel_bond)(const bt_bdaddr_t* bd_addr);
    int (*get_connection_state)(const bt_bdaddr_t* bd_addr);
    // pin_code is counted by pin_len and needs no NUL: the PIN "0000" is four characters with
    // pin_len 4. An accept of 0 refuses the pairing.
    int (*pin_reply)(const bt_bdaddr_t* bd_addr, uint8_t accept, uint8_t pin_len, void* pin_code);
    int (*ssp_reply)(const bt_bdaddr_t* bd_addr, bt_ssp_variant_t variant, uint8_t accept, uint32_t passkey);
    const void* (*get_profile_interface)(const char* profile_id);
    int (*dut_mode_configure)(uint8_t enable);
    int (*dut_mode_send)(uint16_t opcode, uint8_t* buf, uint8_t len);
    int (*le_test_mode)(uint16_t opcode, uint8_t* buf, uint8_t len);
    int (*config_hci_snoop_log)(uint8_t enable);
    int (*set_os_callouts)(bt_os_callouts_t* callouts);
    int (*read_energy_info)(void);
} bt_interface_t;

typedef struct bluetooth_device_t {
    // Must stay first: the module's open hands out a hw_device_t pointer, which the caller casts
    // to this type.
    struct hw_device_t common;
    const bt_interface_t* (*get_bluetooth_interface)(void);
} bluetooth_device_t;

typedef struct bluetooth_module_t {
    struct hw_module_t common;
} bluetooth_module_t;

#ifdef __cplusplus
}
#endif

#endif
