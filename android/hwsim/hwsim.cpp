/*
 * Reads a module's script into parsed lines, appends to its log and runs timed work on one thread.
 * LoadScript cuts the script at newlines, and a Line splits its text into a key and arguments that
 * callers read by index. Journal opens the log afresh on each call, so it holds no state between
 * calls. EventQueue keeps work ordered by due time: Post, Drop and Quit change it under the
 * queue's mutex, while the thread inside Run takes out the earliest item.
 */
#include "hwsim.h"

#include "host_root.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace hwsim {

namespace {

const size_t kMaxScript = 256 * 1024;
const size_t kMaxLine = 4096;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

bool SimPath(const char* module, const char* suffix, char* buf, size_t size)
{
    char rel[256];
    int n = snprintf(rel, sizeof rel, "/.sim/hw/%s.%s", module, suffix);
    // A name too long for rel is refused here, before a cut-off path could be looked up.
    return n > 0 && (size_t)n < sizeof rel && host_device_path(rel, buf, size);
}

}  // namespace

Line::Line(int number, const std::string& text) : m_number(number), m_text(text)
{
    size_t i = 0;
    bool first = true;
    while (i < m_text.size()) {
        while (i < m_text.size() && IsBlank(m_text[i]))
            ++i;
        size_t start = i;
        while (i < m_text.size() && !IsBlank(m_text[i]))
            ++i;
        if (i == start)
            break;
        if (first) {
            m_key = m_text.substr(start, i - start);
            first = false;
        } else {
            m_args.push_back(m_text.substr(start, i - start));
            // In "sensor 3 light My lamp" the offsets are 7, 9, 15 and 18, so Rest(2) starts at 15
            // and keeps the blanks between words.
            m_starts.push_back(start);
        }
    }
}

const std::string& Line::Arg(size_t i) const
{
    static const std::string none;
    return i < m_args.size() ? m_args[i] : none;
}

std::string Line::Rest(size_t i) const
{
    if (i >= m_args.size())
        return "";
    size_t end = m_text.size();
    // Trimming comes before unescaping, so a written \t at the end survives while real blanks and
    // a carriage return go.
    while (end > m_starts[i] && IsBlank(m_text[end - 1]))
        --end;
    return Unescape(m_text.substr(m_starts[i], end - m_starts[i]));
}

bool Line::Int(size_t i, long min, long max, long* out) const
{
    if (i >= m_args.size())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would reject
    // a good number.
    errno = 0;
    long v = strtol(m_args[i].c_str(), &end, 10);
    if (errno || *end || end == m_args[i].c_str() || v < min || v > max)
        return false;
    *out = v;
    return true;
}

std::vector<Line> LoadScript(const char* module)
{
    std::vector<Line> lines;
    char path[PATH_MAX];
    FILE* f = SimPath(module, "script", path, sizeof path) ? fopen(path, "rb") : nullptr;
    if (!f)
        return lines;
    std::string text(kMaxScript, '\0');
    text.resize(fread(&text[0], 1, kMaxScript, f));
    fclose(f);
    int number = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        ++number;
        // The cut drops the rest of a long line, since pos moves past its newline and not just
        // past the kept bytes.
        std::string one = text.substr(pos, std::min(end - pos, kMaxLine));
        pos = end + 1;
        Line line(number, one);
        if (!line.Key().empty() && line.Key()[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

void Journal(const char* module, const char* fmt, ...)
{
    char path[PATH_MAX];
    if (!SimPath(module, "log", path, sizeof path))
        return;
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the uncut length, so 5000 is clamped to the 1022 characters stored, and
    // the newline replaces the terminator.
    size_t len = std::min((size_t)n, sizeof line - 2);
    line[len++] = '\n';
    // One write per line with O_APPEND keeps lines whole when threads journal at once.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line, len);
    (void)ignored;
    close(fd);
}

void JournalBadLine(const char* module, const Line& line)
{
    Journal(module, "script line %d ignored: %s", line.Number(), line.Key().c_str());
}

void EventQueue::Post(long delay_ms, int tag, std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Items due at the same instant keep their posting order in a multimap.
    m_items.emplace(Clock::now() + std::chrono::milliseconds(delay_ms), Item{tag, std::move(fn)});
    m_wake.notify_all();
}

void EventQueue::Drop(int tag, long delay_ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Work already due stays queued and can still run after Drop, so callers need their own check
    // for stale work.
    auto from = m_items.upper_bound(Clock::now() + std::chrono::milliseconds(delay_ms));
    while (from != m_items.end())
        from = from->second.tag == tag ? m_items.erase(from) : std::next(from);
}

void EventQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (m_items.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_items.begin();
        Clock::time_point due = first->first;  // a copy: Drop may erase the item meanwhile
        if (due > Clock::now()) {
            // An earlier item or Quit also ends this wait, so the loop looks at the queue again.
            m_wake.wait_until(lock, due);
            continue;
        }
        // The function leaves the map before the lock is released, so it can itself call Post or
        // Drop without deadlock.
        std::function<void()> fn = std::move(first->second.fn);
        m_items.erase(first);
        lock.unlock();
        fn();
        lock.lock();
    }
    m_items.clear();
}

// Does not wait for a function that is running; join the thread in Run before destroying the
// queue.
void EventQueue::Quit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
    m_wake.notify_all();
}

}  // namespace hwsim
