// Simulated Bluetooth module. Its stack runs one thread from init to cleanup and makes every
// callback from there, after the script's delays; it asks for wake alarms through the
// operating-system callouts.
//
// ROOT/.sim/hw/bluetooth.script (read by init):
//   fail init | fail enable | fail disable | fail discovery
//                              that call returns BT_STATUS_FAIL
//   silent enable | silent disable | silent discovery
//                              the call succeeds, but the adapter never turns on / off, or
//                              discovery never stops (devices are still found)
//   on_delay MS                adapter on MS after enable (default 100)
//   off_delay MS               adapter off MS after disable (default 100)
//   discovery_time MS          discovery stops by itself MS after it started (default 10240)
//   cancel_delay MS            discovery stops MS after cancel_discovery; devices due before
//                              then are still reported (default 20)
//   device AFTER_MS ADDR[/LEN] [NAME...]
//                              found AFTER_MS after discovery started, with the properties name
//                              (when given; its bytes, not terminated), address (ADDR as
//                              11:22:33:44:55:66; /LEN reports only LEN of its bytes), class of
//                              device and RSSI; each property value is exactly its length
//   alarm AFTER_MS DELAY_MS    AFTER_MS after the adapter turned on, ask set_wake_alarm for an
//                              alarm in DELAY_MS; its callback notes "alarm N fired" (N counts
//                              the alarm lines from 1)
// Journal: "init", "set_os_callouts", "enable", "state on", "disable", "state off",
// "set_adapter_property TYPE VALUE", "start_discovery", "discovery started", "found ADDR",
// "cancel_discovery", "discovery stopped", "alarm N set DELAY_MS", "alarm N refused",
// "alarm N fired", "cleanup".

#include <hardware/bluetooth.h>

#include "hwsim.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

const char kModule[] = "bluetooth";
const size_t kMaxDevices = 256;
const size_t kMaxAlarms = 32;
const long kMaxDelay = 3600L * 1000;

enum Tag { kAdapter, kDiscovery, kAlarms };

struct Device {
    long after_ms;
    uint8_t address[6];
    int address_len;
    std::string name;  // "" for none
};

struct Alarm {
    long after_ms;
    long delay_ms;
};

struct Script {
    bool fail_init = false, fail_enable = false, fail_disable = false, fail_discovery = false;
    bool silent_enable = false, silent_disable = false, silent_discovery = false;
    long on_delay = 100, off_delay = 100, discovery_time = 10240, cancel_delay = 20;
    std::vector<Device> devices;
    std::vector<Alarm> alarms;
};

struct Stack {
    Script script;
    bt_callbacks_t callbacks;
    bt_os_callouts_t callouts;
    bool have_callouts = false;
    hwsim::EventQueue queue;
    std::thread thread;
    bool enabled = false;
    bool discovering = false;
    unsigned discovery = 0;  // one per start_discovery; work of older ones is stale
};

std::mutex g_mutex;
Stack* g_stack = nullptr;  // between init and cleanup

// The alarms' callback data: the alarm's number, for the whole run of the program.
int g_alarm_numbers[kMaxAlarms];

bool ParseAddress(const std::string& text, Device* d)
{
    unsigned b[6];
    int len = 6;
    char tail = 0;
    int n = sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x/%d%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                   &len, &tail);
    if (n < 6 || n == 8 || text.size() < 17 || (n == 6 && text.size() != 17) || len < 0 || len > 6)
        return false;
    for (int i = 0; i < 6; ++i)
        d->address[i] = (uint8_t)b[i];
    d->address_len = len;
    return true;
}

bool ParseFlag(const hwsim::Line& line, Script* s)
{
    const std::string& what = line.Arg(0);
    bool fail = line.Key() == "fail";
    bool* flag = what == "enable"      ? (fail ? &s->fail_enable : &s->silent_enable)
                 : what == "disable"   ? (fail ? &s->fail_disable : &s->silent_disable)
                 : what == "discovery" ? (fail ? &s->fail_discovery : &s->silent_discovery)
                 : what == "init" && fail ? &s->fail_init
                                          : nullptr;
    if (!flag || line.ArgCount() != 1)
        return false;
    *flag = true;
    return true;
}

bool ParseLine(const hwsim::Line& line, Script* s)
{
    const std::string& key = line.Key();
    if (key == "fail" || key == "silent")
        return ParseFlag(line, s);
    long* delay = key == "on_delay"         ? &s->on_delay
                  : key == "off_delay"      ? &s->off_delay
                  : key == "discovery_time" ? &s->discovery_time
                  : key == "cancel_delay"   ? &s->cancel_delay
                                            : nullptr;
    if (delay)
        return line.ArgCount() == 1 && line.Int(0, 0, kMaxDelay, delay);
    if (key == "device") {
        Device d;
        if (!line.Int(0, 0, kMaxDelay, &d.after_ms) || !ParseAddress(line.Arg(1), &d) ||
            s->devices.size() >= kMaxDevices)
            return false;
        d.name = line.Rest(2);
        s->devices.push_back(d);
        return true;
    }
    Alarm a;
    if (key != "alarm" || line.ArgCount() != 2 || !line.Int(0, 0, kMaxDelay, &a.after_ms) ||
        !line.Int(1, 0, kMaxDelay, &a.delay_ms) || s->alarms.size() >= kMaxAlarms)
        return false;
    s->alarms.push_back(a);
    return true;
}

std::string AddressText(const uint8_t* a)
{
    char text[18];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

// Runs fn on the stack thread with the state locked; what it returns, called unlocked after.
void Post(Stack* s, long delay_ms, int tag, std::function<std::function<void()>(Stack*)> fn)
{
    s->queue.Post(delay_ms, tag, [s, fn] {
        std::function<void()> then;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            then = fn(s);
        }
        if (then)
            then();
    });
}

void AlarmFired(void* data)
{
    int number = *static_cast<int*>(data);
    hwsim::Journal(kModule, "alarm %d fired", number);
}

std::function<void()> RequestAlarm(Stack* s, size_t index)
{
    if (!s->have_callouts || !s->callouts.set_wake_alarm)
        return nullptr;
    set_wake_alarm_callout set = s->callouts.set_wake_alarm;
    long delay = s->script.alarms[index].delay_ms;
    g_alarm_numbers[index] = (int)index + 1;
    int* data = &g_alarm_numbers[index];
    return [set, delay, data] {
        bool ok = set((uint64_t)delay, true, AlarmFired, data);
        hwsim::Journal(kModule, ok ? "alarm %d set %ld" : "alarm %d refused", *data, delay);
    };
}

std::function<void()> AdapterState(Stack* s, bool on)
{
    s->enabled = on;
    hwsim::Journal(kModule, on ? "state on" : "state off");
    if (on)
        for (size_t i = 0; i < s->script.alarms.size(); ++i)
            Post(s, s->script.alarms[i].after_ms, kAlarms, [i](Stack* st) { return RequestAlarm(st, i); });
    adapter_state_changed_callback cb = s->callbacks.adapter_state_changed_cb;
    return [cb, on] {
        if (cb)
            cb(on ? BT_STATE_ON : BT_STATE_OFF);
    };
}

std::function<void()> DiscoveryState(Stack* s, unsigned discovery, bool started)
{
    if (discovery != s->discovery || (!started && !s->discovering))
        return nullptr;
    s->discovering = started;
    hwsim::Journal(kModule, started ? "discovery started" : "discovery stopped");
    discovery_state_changed_callback cb = s->callbacks.discovery_state_changed_cb;
    return [cb, started] {
        if (cb)
            cb(started ? BT_DISCOVERY_STARTED : BT_DISCOVERY_STOPPED);
    };
}

// The properties of one found device, each value exactly as long as it says.
std::function<void()> Found(Stack* s, unsigned discovery, const Device& d)
{
    if (discovery != s->discovery || !s->discovering)
        return nullptr;
    hwsim::Journal(kModule, "found %s", AddressText(d.address).c_str());
    device_found_callback cb = s->callbacks.device_found_cb;
    return [cb, d] {
        if (!cb)
            return;
        uint32_t cod = 0x5a020c;
        int8_t rssi = -60;
        std::vector<uint8_t> name(d.name.begin(), d.name.end());
        std::vector<uint8_t> address(d.address, d.address + d.address_len);
        std::vector<bt_property_t> props;
        if (!d.name.empty())
            props.push_back({BT_PROPERTY_BDNAME, (int)name.size(), name.data()});
        props.push_back({BT_PROPERTY_BDADDR, (int)address.size(), address.data()});
        props.push_back({BT_PROPERTY_CLASS_OF_DEVICE, (int)sizeof cod, &cod});
        props.push_back({BT_PROPERTY_REMOTE_RSSI, (int)sizeof rssi, &rssi});
        cb((int)props.size(), props.data());
    };
}

void StopDiscoveryWork(Stack* s)
{
    s->queue.Drop(kDiscovery);
    s->discovering = false;
}

int Init(bt_callbacks_t* callbacks)
{
    if (!callbacks || callbacks->size < sizeof(size_t))
        return BT_STATUS_PARM_INVALID;
    Script script;
    for (const hwsim::Line& line : hwsim::LoadScript(kModule))
        if (!ParseLine(line, &script))
            hwsim::JournalBadLine(kModule, line);
    std::lock_guard<std::mutex> lock(g_mutex);
    hwsim::Journal(kModule, script.fail_init ? "init failed" : "init");
    if (script.fail_init)
        return BT_STATUS_FAIL;
    if (g_stack)
        return BT_STATUS_DONE;
    Stack* s = new Stack;
    s->script = script;
    memset(&s->callbacks, 0, sizeof s->callbacks);
    memcpy(&s->callbacks, callbacks, std::min(callbacks->size, sizeof s->callbacks));
    s->thread = std::thread([s] {
        if (s->callbacks.thread_evt_cb)
            s->callbacks.thread_evt_cb(ASSOCIATE_JVM);
        s->queue.Run();
        if (s->callbacks.thread_evt_cb)
            s->callbacks.thread_evt_cb(DISASSOCIATE_JVM);
    });
    g_stack = s;
    return BT_STATUS_SUCCESS;
}

int SetOsCallouts(bt_os_callouts_t* callouts)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    hwsim::Journal(kModule, "set_os_callouts");
    if (!g_stack)
        return BT_STATUS_NOT_READY;
    if (!callouts || callouts->size < sizeof(size_t))
        return BT_STATUS_PARM_INVALID;
    memset(&g_stack->callouts, 0, sizeof g_stack->callouts);
    memcpy(&g_stack->callouts, callouts, std::min(callouts->size, sizeof g_stack->callouts));
    g_stack->have_callouts = true;
    return BT_STATUS_SUCCESS;
}

int Enable(bool)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    hwsim::Journal(kModule, "enable");
    Stack* s = g_stack;
    if (!s)
        return BT_STATUS_NOT_READY;
    if (s->script.fail_enable)
        return BT_STATUS_FAIL;
    if (s->enabled)
        return BT_STATUS_DONE;
    if (!s->script.silent_enable)
        Post(s, s->script.on_delay, kAdapter, [](Stack* st) { return AdapterState(st, true); });
    return BT_STATUS_SUCCESS;
}

int Disable(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    hwsim::Journal(kModule, "disable");
    Stack* s = g_stack;
    if (!s)
        return BT_STATUS_NOT_READY;
    if (s->script.fail_disable)
        return BT_STATUS_FAIL;
    StopDiscoveryWork(s);
    s->queue.Drop(kAlarms);
    if (!s->script.silent_disable)
        Post(s, s->script.off_delay, kAdapter, [](Stack* st) { return AdapterState(st, false); });
    return BT_STATUS_SUCCESS;
}

void Cleanup(void)
{
    Stack* s;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hwsim::Journal(kModule, "cleanup");
        s = g_stack;
        g_stack = nullptr;
    }
    if (!s)
        return;
    s->queue.Quit();
    // Called from one of our own callbacks the thread cannot wait for itself.
    if (s->thread.get_id() == std::this_thread::get_id()) {
        s->thread.detach();
        return;  // the stack stays allocated: its thread still runs
    }
    s->thread.join();
    delete s;
}

int SetAdapterProperty(const bt_property_t* property)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!property || property->len < 0 || (property->len > 0 && !property->val))
        return BT_STATUS_PARM_INVALID;
    long value = 0;
    if (property->len == 1)
        value = *(const uint8_t*)property->val;
    else if (property->len == (int)sizeof(int))
        memcpy(&value, property->val, sizeof(int));
    hwsim::Journal(kModule, "set_adapter_property %d %ld", (int)property->type, value);
    return g_stack && g_stack->enabled ? BT_STATUS_SUCCESS : BT_STATUS_NOT_READY;
}

int StartDiscovery(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    hwsim::Journal(kModule, "start_discovery");
    Stack* s = g_stack;
    if (!s || !s->enabled)
        return BT_STATUS_NOT_READY;
    if (s->script.fail_discovery)
        return BT_STATUS_FAIL;
    if (s->discovering)
        return BT_STATUS_BUSY;
    unsigned n = ++s->discovery;  // a late stop the last discovery's cancel asked for is stale
    Post(s, 0, kDiscovery, [n](Stack* st) { return DiscoveryState(st, n, true); });
    for (const Device& d : s->script.devices)
        Post(s, d.after_ms, kDiscovery, [n, d](Stack* st) { return Found(st, n, d); });
    if (!s->script.silent_discovery)
        Post(s, s->script.discovery_time, kDiscovery, [n](Stack* st) { return DiscoveryState(st, n, false); });
    return BT_STATUS_SUCCESS;
}

int CancelDiscovery(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    hwsim::Journal(kModule, "cancel_discovery");
    Stack* s = g_stack;
    if (!s || !s->enabled)
        return BT_STATUS_NOT_READY;
    s->queue.Drop(kDiscovery, s->script.cancel_delay);
    if (!s->script.silent_discovery)
        Post(s, s->script.cancel_delay, kDiscovery,
             [n = s->discovery](Stack* st) { return DiscoveryState(st, n, false); });
    return BT_STATUS_SUCCESS;
}

// The rest of the stack is beyond what the simulated phone offers.
int Unsupported(void)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedType(bt_property_type_t)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedAddr(bt_bdaddr_t*)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedAddrType(bt_bdaddr_t*, bt_property_type_t)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedAddrProperty(bt_bdaddr_t*, const bt_property_t*)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedBond(const bt_bdaddr_t*, int)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedConstAddr(const bt_bdaddr_t*)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedPin(const bt_bdaddr_t*, uint8_t, uint8_t, void*)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedSsp(const bt_bdaddr_t*, bt_ssp_variant_t, uint8_t, uint32_t)
{
    return BT_STATUS_UNSUPPORTED;
}
const void* NoProfile(const char*)
{
    return nullptr;
}
int UnsupportedByte(uint8_t)
{
    return BT_STATUS_UNSUPPORTED;
}
int UnsupportedHci(uint16_t, uint8_t*, uint8_t)
{
    return BT_STATUS_UNSUPPORTED;
}

const bt_interface_t g_interface = {
    sizeof(bt_interface_t), Init, Enable, Disable, Cleanup, Unsupported, UnsupportedType,
    SetAdapterProperty, UnsupportedAddr, UnsupportedAddrType, UnsupportedAddrProperty,
    StartDiscovery, CancelDiscovery, UnsupportedBond, UnsupportedConstAddr, UnsupportedConstAddr,
    UnsupportedConstAddr, UnsupportedPin, UnsupportedSsp, NoProfile, UnsupportedByte,
    UnsupportedHci, UnsupportedHci, UnsupportedByte, SetOsCallouts, Unsupported,
};

const bt_interface_t* GetInterface(void)
{
    return &g_interface;
}

int Open(const hw_module_t* module, const char* name, hw_device_t** device)
{
    if (!name || strcmp(name, BT_STACK_MODULE_ID) != 0)
        return -EINVAL;
    bluetooth_device_t* dev = hwsim::NewDevice<bluetooth_device_t>(module, 0);
    dev->get_bluetooth_interface = GetInterface;
    *device = &dev->common;
    return 0;
}

hw_module_methods_t g_methods = {Open};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) bluetooth_module_t HAL_MODULE_INFO_SYM = {
    {HARDWARE_MODULE_TAG, 1, HARDWARE_HAL_API_VERSION, BT_HARDWARE_MODULE_ID, "Simulated Bluetooth stack",
     "host", &g_methods, nullptr, {}},
};
}
