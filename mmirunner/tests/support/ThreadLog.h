/*
 * Collects log text for a test's checks: the object registers a static callback as the log sink
 * for as long as it lives, and the callback reaches it through the pointer given at registration.
 * Callback and readers take one mutex, so lines can be read while other threads are still logging.
 */
#ifndef MMIRUNNER_TESTS_SUPPORT_THREADLOG_H
#define MMIRUNNER_TESTS_SUPPORT_THREADLOG_H

#include <android_host/log_capture.h>

#include <mutex>
#include <string>
#include <vector>

// Log lines of every thread, in the order they came.
class ThreadLog {
public:
    ThreadLog() { android_log_set_sink(&ThreadLog::Sink, this); }
    ~ThreadLog() { android_log_set_sink(nullptr, nullptr); }
    ThreadLog(const ThreadLog&) = delete;
    ThreadLog& operator=(const ThreadLog&) = delete;
    // True only when a whole line equals text; a prefix or a part of a line does not match.
    bool Has(const std::string& text) const
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const std::string& line : m_lines)
            if (line == text)
                return true;
        return false;
    }
    std::vector<std::string> Lines() const
    {
        // The copy is made under the lock, so the caller can walk it while new lines arrive.
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }

private:
    static void Sink(void* self, int, const char*, const char* text)
    {
        ThreadLog* log = static_cast<ThreadLog*>(self);
        std::lock_guard<std::mutex> g(log->m_lock);
        log->m_lines.push_back(text);
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

#endif
