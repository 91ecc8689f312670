#ifndef ANDROID_HOST_LOG_CAPTURE_H
#define ANDROID_HOST_LOG_CAPTURE_H

// Host-only hook of the liblog stand-in: tests see every record exactly as it was logged.

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*android_log_sink)(void* context, int prio, const char* tag, const char* text);

// Installs a sink that receives every record (in place of the line output); null restores it.
void android_log_set_sink(android_log_sink sink, void* context);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace android_host {

struct LogRecord {
    int prio;
    std::string tag;
    std::string text;
    bool operator==(const LogRecord& o) const { return prio == o.prio && tag == o.tag && text == o.text; }
};

// Captures the records logged during its lifetime.
class LogCapture {
public:
    LogCapture() { android_log_set_sink(&LogCapture::Sink, this); }
    ~LogCapture() { android_log_set_sink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogRecord>& Records() const { return m_records; }
    std::vector<std::string> Texts(const char* tag) const {
        std::vector<std::string> out;
        for (const LogRecord& r : m_records)
            if (r.tag == tag) out.push_back(r.text);
        return out;
    }
    void Clear() { m_records.clear(); }

private:
    static void Sink(void* self, int prio, const char* tag, const char* text) {
        static_cast<LogCapture*>(self)->m_records.push_back({prio, tag ? tag : "", text ? text : ""});
    }
    std::vector<LogRecord> m_records;
};

}  // namespace android_host
#endif

#endif
