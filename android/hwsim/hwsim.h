#ifndef ANDROID_HWSIM_HWSIM_H
#define ANDROID_HWSIM_HWSIM_H

// What the simulated hardware modules share: their script under the device root, their
// journal next to it, and a timed queue that runs a module's work on one thread.
//
// Every module reads ROOT/.sim/hw/<module>.script, plain text, one instruction a line:
// words separated by blanks, the first word the instruction; "#" starts a comment line; blank
// lines are skipped. Text arguments that run to the line end take the escapes \n \t \\.
// Lines that do not parse are skipped and noted in the journal. A module appends one line per
// thing it did to ROOT/.sim/hw/<module>.log, so tests can see what was asked of the hardware.

#include <hardware/hardware.h>

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hwsim {

class Line {
public:
    Line(int number, const std::string& text);

    int Number() const { return m_number; }
    const std::string& Key() const { return m_key; }
    size_t ArgCount() const { return m_args.size(); }
    const std::string& Arg(size_t i) const;  // "" past the end
    // The text from argument i to the line's end, escapes resolved ("" past the end).
    std::string Rest(size_t i) const;
    // Argument i as a decimal number within [min, max].
    bool Int(size_t i, long min, long max, long* out) const;

private:
    int m_number;
    std::string m_text;
    std::string m_key;
    std::vector<std::string> m_args;
    std::vector<size_t> m_starts;  // offsets of the arguments in m_text
};

// The lines of ROOT/.sim/hw/<module>.script; none when it is missing. Files beyond 256 KiB and
// lines beyond 4096 bytes are cut off there.
std::vector<Line> LoadScript(const char* module);

// Appends one formatted line to ROOT/.sim/hw/<module>.log.
void Journal(const char* module, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Notes a script line the module does not understand.
void JournalBadLine(const char* module, const Line& line);

// Runs posted work in due order on the thread that calls Run.
class EventQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Runs fn delay_ms from now; tag groups work for Drop.
    void Post(long delay_ms, int tag, std::function<void()> fn);
    // Forgets the work of tag due later than delay_ms from now.
    void Drop(int tag, long delay_ms = 0);
    // Runs work until Quit; then forgets what is left.
    void Run();
    void Quit();

private:
    struct Item {
        int tag;
        std::function<void()> fn;
    };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::time_point, Item> m_items;
    bool m_quit = false;
};

// A device of type T, whose first member is its hw_device_t; its close deletes it.
template <class T>
T* NewDevice(const hw_module_t* module, uint32_t version)
{
    T* dev = new T;
    memset(dev, 0, sizeof *dev);
    dev->common.tag = HARDWARE_DEVICE_TAG;
    dev->common.version = version;
    dev->common.module = const_cast<hw_module_t*>(module);
    dev->common.close = [](hw_device_t* d) {
        delete reinterpret_cast<T*>(d);
        return 0;
    };
    return dev;
}

}  // namespace hwsim

#endif
