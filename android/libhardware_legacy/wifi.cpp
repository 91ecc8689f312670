// Wi-Fi control over a simulated driver and supplicant. The driver counts as loaded while
// ROOT/.sim/hw/wifi.driver exists, so a driver left loaded by an earlier process is seen as
// such. The supplicant runs inside this process and answers from its script.
//
// ROOT/.sim/hw/wifi.script (read when the driver loads and when the supplicant starts):
//   fail load | fail start          wifi_load_driver / wifi_start_supplicant fail
//   fail connect [N]                the first N connection attempts fail (every one without N)
//   fail command CMD...             wifi_command fails for CMD
//   reply CMD... | TEXT             the reply to CMD (escapes \n \t \\), in place of the default
//   ap BSSID FREQ SIGNAL FLAGS SSID...
//                                   one access point of the scan results (SSID to the line end)
//   scan_event AFTER_MS | scan_event never
//                                   "CTRL-EVENT-SCAN-RESULTS " AFTER_MS after each accepted
//                                   "SCAN" (default 200), or never
//   event AFTER_MS TEXT             an event AFTER_MS after the connection is made
//   terminate AFTER_MS              the supplicant ends by itself AFTER_MS after it starts
// CMD is the command without its "IFNAME=<interface> " prefix. Default replies: "PING" gives
// "PONG\n"; "SCAN" and "DRIVER SCAN-ACTIVE" give "OK\n"; "SCAN_RESULTS" gives the header line
// "bssid / frequency / signal level / flags / ssid" and one tab-separated line per ap; anything
// else "UNKNOWN COMMAND\n". A supplicant that stops queues "CTRL-EVENT-TERMINATING - signal 15
// received"; a closed connection reads as "CTRL-EVENT-TERMINATING - connection closed".
// Journal: "load", "unload", "start", "stop", "connect", "connect failed", "close",
// "command <text as sent>", "command <text> failed", "event <text>".

#include <hardware_legacy/wifi.h>

#include "hwsim.h"

#include "host_root.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>

namespace {

const char kModule[] = "wifi";
const char kDriverFile[] = "/.sim/hw/wifi.driver";
const char kScanEvent[] = "CTRL-EVENT-SCAN-RESULTS ";
const char kStopEvent[] = "CTRL-EVENT-TERMINATING - signal 15 received";
const char kClosedEvent[] = "CTRL-EVENT-TERMINATING - connection closed";
const size_t kMaxAps = 256;
const size_t kMaxEvents = 256;

using Clock = std::chrono::steady_clock;

struct Script {
    bool fail_load = false;
    bool fail_start = false;
    long fail_connects = 0;  // -1: every one
    std::map<std::string, std::string> replies;
    std::map<std::string, bool> failing;
    std::vector<std::string> aps;  // result lines
    long scan_event_ms = 200;      // -1: never
    std::vector<std::pair<long, std::string>> events;
    long terminate_ms = -1;
};

struct Supplicant {
    std::mutex mutex;
    std::condition_variable wake;
    Script script;
    bool running = false;
    bool connected = false;
    long connects_failed = 0;
    std::multimap<Clock::time_point, std::string> events;
    Clock::time_point terminate_at;
    bool terminates = false;
    std::string root;  // of the phone it runs on
};

Supplicant g_supplicant;

bool ParseLine(const hwsim::Line& line, Script* s)
{
    const std::string& key = line.Key();
    if (key == "fail") {
        const std::string& what = line.Arg(0);
        if (what == "load" || what == "start") {
            (what == "load" ? s->fail_load : s->fail_start) = true;
            return line.ArgCount() == 1;
        }
        if (what == "connect")
            return line.ArgCount() == 1 ? (s->fail_connects = -1, true)
                                        : line.Int(1, 0, 1000000, &s->fail_connects);
        if (what == "command" && line.ArgCount() > 1) {
            s->failing[line.Rest(1)] = true;
            return true;
        }
        return false;
    }
    if (key == "reply") {
        std::string rest = line.Rest(0);
        size_t bar = rest.find(" | ");
        if (bar == std::string::npos)
            return false;
        s->replies[rest.substr(0, bar)] = rest.substr(bar + 3);
        return true;
    }
    if (key == "ap") {
        if (line.ArgCount() < 5 || s->aps.size() >= kMaxAps)
            return false;
        s->aps.push_back(line.Arg(0) + "\t" + line.Arg(1) + "\t" + line.Arg(2) + "\t" + line.Arg(3) +
                         "\t" + line.Rest(4));
        return true;
    }
    if (key == "scan_event") {
        if (line.Arg(0) == "never") {
            s->scan_event_ms = -1;
            return true;
        }
        return line.Int(0, 0, 3600000, &s->scan_event_ms);
    }
    long ms;
    if (key == "event" && line.Int(0, 0, 3600000, &ms) && line.ArgCount() > 1 && s->events.size() < kMaxEvents) {
        s->events.emplace_back(ms, line.Rest(1));
        return true;
    }
    return key == "terminate" && line.Int(0, 0, 3600000, &s->terminate_ms);
}

Script ReadScript()
{
    Script s;
    for (const hwsim::Line& line : hwsim::LoadScript(kModule))
        if (!ParseLine(line, &s))
            hwsim::JournalBadLine(kModule, line);
    return s;
}

bool DriverPath(char* path, size_t size)
{
    return host_device_path(kDriverFile, path, size) != nullptr;
}

void QueueEvent(Supplicant& s, long after_ms, const std::string& text)
{
    if (s.events.size() < kMaxEvents)
        s.events.emplace(Clock::now() + std::chrono::milliseconds(after_ms), text);
    s.wake.notify_all();
}

// A supplicant whose scripted end has come stops as if told to.
void Stop(Supplicant& s)
{
    if (!s.running)
        return;
    s.running = false;
    s.terminates = false;
    s.events.clear();
    QueueEvent(s, 0, kStopEvent);
    hwsim::Journal(kModule, "stop");
}

std::string CurrentRoot()
{
    const char* root = getenv("MMI_DEVICE_ROOT");
    return root ? root : "";
}

// A supplicant belongs to the simulated phone it started on: on another one (the next test's)
// it is gone. One whose scripted end has come stops as if told to.
void Refresh(Supplicant& s)
{
    if (s.root != CurrentRoot()) {
        s.running = false;
        s.connected = false;
        s.events.clear();
        s.root = CurrentRoot();
        s.wake.notify_all();
    }
    if (s.running && s.terminates && Clock::now() >= s.terminate_at)
        Stop(s);
}

std::string ScanResults(const Script& script)
{
    std::string text = "bssid / frequency / signal level / flags / ssid\n";
    for (const std::string& ap : script.aps)
        text += ap + "\n";
    return text;
}

std::string DefaultReply(const Script& script, const std::string& command)
{
    if (command == "PING")
        return "PONG\n";
    if (command == "SCAN" || command == "DRIVER SCAN-ACTIVE")
        return "OK\n";
    if (command == "SCAN_RESULTS")
        return ScanResults(script);
    return "UNKNOWN COMMAND\n";
}

// The command as the supplicant reads it, without the interface prefix.
std::string Bare(const char* command)
{
    std::string text = command;
    if (text.compare(0, 7, "IFNAME=") == 0) {
        size_t blank = text.find(' ');
        text = blank == std::string::npos ? "" : text.substr(blank + 1);
    }
    return text;
}

}  // namespace

extern "C" int is_wifi_driver_loaded(void)
{
    char path[PATH_MAX];
    return DriverPath(path, sizeof path) && access(path, F_OK) == 0 ? 1 : 0;
}

extern "C" int wifi_load_driver(void)
{
    char path[PATH_MAX];
    if (ReadScript().fail_load || !DriverPath(path, sizeof path)) {
        hwsim::Journal(kModule, "load failed");
        return -1;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    close(fd);
    hwsim::Journal(kModule, "load");
    return 0;
}

extern "C" int wifi_unload_driver(void)
{
    char path[PATH_MAX];
    if (DriverPath(path, sizeof path))
        unlink(path);
    hwsim::Journal(kModule, "unload");
    return 0;
}

extern "C" int wifi_start_supplicant(int)
{
    Supplicant& s = g_supplicant;
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    if (s.running)
        return 0;
    s.script = ReadScript();
    if (s.script.fail_start || !is_wifi_driver_loaded()) {
        hwsim::Journal(kModule, "start failed");
        return -1;
    }
    s.running = true;
    s.connects_failed = 0;
    s.events.clear();
    s.terminates = s.script.terminate_ms >= 0;
    s.terminate_at = Clock::now() + std::chrono::milliseconds(s.script.terminate_ms);
    hwsim::Journal(kModule, "start");
    return 0;
}

extern "C" int wifi_stop_supplicant(int)
{
    Supplicant& s = g_supplicant;
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    Stop(s);
    return 0;
}

extern "C" int wifi_connect_to_supplicant(void)
{
    Supplicant& s = g_supplicant;
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    bool refused = s.script.fail_connects < 0 || s.connects_failed < s.script.fail_connects;
    if (!s.running || refused) {
        s.connects_failed += s.running ? 1 : 0;
        hwsim::Journal(kModule, "connect failed");
        return -1;
    }
    s.connected = true;
    for (const auto& event : s.script.events)
        QueueEvent(s, event.first, event.second);
    hwsim::Journal(kModule, "connect");
    return 0;
}

extern "C" void wifi_close_supplicant_connection(void)
{
    Supplicant& s = g_supplicant;
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    s.connected = false;
    s.wake.notify_all();
    hwsim::Journal(kModule, "close");
}

extern "C" int wifi_command(const char* command, char* reply, size_t* reply_len)
{
    if (!command || !reply || !reply_len)
        return -1;
    Supplicant& s = g_supplicant;
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    std::string bare = Bare(command);
    if (!s.running || !s.connected || s.script.failing.count(bare)) {
        hwsim::Journal(kModule, "command %s failed", command);
        return -1;
    }
    hwsim::Journal(kModule, "command %s", command);
    auto scripted = s.script.replies.find(bare);
    std::string answer = scripted != s.script.replies.end() ? scripted->second : DefaultReply(s.script, bare);
    if (bare == "SCAN" && answer.compare(0, 2, "OK") == 0 && s.script.scan_event_ms >= 0)
        QueueEvent(s, s.script.scan_event_ms, kScanEvent);
    size_t n = std::min(answer.size(), *reply_len);
    memcpy(reply, answer.data(), n);
    *reply_len = n;
    return 0;
}

extern "C" int wifi_wait_for_event(char* buf, size_t len)
{
    if (!buf || len == 0)
        return -1;
    Supplicant& s = g_supplicant;
    std::unique_lock<std::mutex> lock(s.mutex);
    std::string text;
    for (;;) {
        Refresh(s);
        auto first = s.events.begin();
        if (first != s.events.end() && first->first <= Clock::now()) {
            text = first->second;
            s.events.erase(first);
            break;
        }
        if (!s.connected || (!s.running && first == s.events.end())) {
            text = kClosedEvent;
            break;
        }
        Clock::time_point until = first != s.events.end() ? first->first : Clock::now() + std::chrono::hours(1);
        if (s.terminates && s.terminate_at < until)
            until = s.terminate_at;
        s.wake.wait_until(lock, until);
    }
    hwsim::Journal(kModule, "event %s", text.c_str());
    size_t n = std::min(text.size(), len - 1);
    memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return (int)n;
}
