/*
 * Plays a modem towards the program under test: pseudo-terminals answer commands from a script,
 * and a local socket announces that the modem is alive. ParseScript() turns text into channels and
 * a control mode, and ScriptedModem::Start() opens one Channel per entry. A channel's thread
 * collects bytes into commands, looks up the reply and carries out its actions, while callers push
 * bytes, hang up or wait for answers from other threads. ControlService serves its socket from a
 * thread of its own. Both kinds of thread sleep in poll() and are woken through a pipe, which must
 * exist before the thread starts and outlive it.
 */
#include "modemsim.h"

#include <android_host/abstract_socket.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <sstream>

namespace modemsim {

namespace {

const char kControlName[] = "control_modem";
const char kAlive[] = "Modem Alive";
const size_t kCommandMax = 4096;

// Monotonic, so that setting the host's clock cannot stretch or cut a deadline.
long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits "left = right" at the first " = ".
bool SplitAssign(const std::string& s, std::string* left, std::string* right)
{
    // The spaces are part of the separator because commands contain "=" themselves: "AT+SFUN=4 =
    // OK" splits into "AT+SFUN=4" and "OK".
    size_t eq = s.find(" = ");
    if (eq == std::string::npos) {
        // Trimming the line has removed the space after a final "=", so an empty right side ends
        // in " =". It gives a command that is received but gets no reply.
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, " =") == 0) {
            *left = Trim(s.substr(0, s.size() - 2));
            right->clear();
            return true;
        }
        return false;
    }
    *left = Trim(s.substr(0, eq));
    *right = Trim(s.substr(eq + 3));
    return true;
}

// Creates the directories above hostPath but not its last part: "/a/b/c" makes "/a" and "/a/b".
// Those that exist make mkdir fail, which is ignored.
void MakeParents(const std::string& hostPath)
{
    for (size_t pos = hostPath.find('/', 1); pos != std::string::npos; pos = hostPath.find('/', pos + 1))
        mkdir(hostPath.substr(0, pos).c_str(), 0777);
}

// Waits up to ms for the stop pipe; true when it became readable.
bool WaitStop(int stopFd, int ms)
{
    // The byte stays in the pipe, so later polls see it too until somebody reads it.
    pollfd p = {stopFd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// Writes all bytes to a non-blocking descriptor; gives up when the stop pipe fires or (timeoutMs
// >= 0) the time runs out. Returns the bytes written.
size_t WriteAll(int fd, const char* data, size_t len, int stopFd, int timeoutMs)
{
    size_t done = 0;
    long long deadline = timeoutMs >= 0 ? NowMs() + timeoutMs : -1;
    while (done < len) {
        ssize_t n = write(fd, data + done, len - done);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        // Reached only when the descriptor takes no more for now. With a timeout of 0 this writes
        // what fits and returns; with a negative one it waits until there is room or the stop pipe
        // fires.
        int wait = deadline < 0 ? -1 : (int)(deadline - NowMs());
        if (deadline >= 0 && wait <= 0)
            break;
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        if (poll(p, 2, wait) < 0 && errno != EINTR)
            break;
        if (p[1].revents & POLLIN)
            break;
    }
    return done;
}

// One byte into a serving thread's wake-up pipe; a full pipe already wakes it.
void WakeUp(int fd, char c)
{
    ssize_t ignored = write(fd, &c, 1);
    (void)ignored;
}

}  // namespace

// Splits at " | " into actions kept in order: "@delay 200 | OK" becomes a delay of 200 ms and the
// line "OK". A bar without spaces around it stays part of the text, and an empty text gives a
// reply with no actions.
Reply ParseReply(const std::string& text)
{
    Reply reply;
    std::string rest = Trim(text);
    while (!rest.empty()) {
        size_t bar = rest.find(" | ");
        std::string item = Trim(rest.substr(0, bar));
        rest = bar == std::string::npos ? "" : rest.substr(bar + 3);
        if (item.compare(0, 7, "@delay ") == 0)
            reply.push_back({Action::Delay, "", atoi(item.c_str() + 7)});
        else if (item == "@hangup")
            reply.push_back({Action::Hangup, "", 0});
        else
            reply.push_back({Action::Line, item, 0});
    }
    return reply;
}

// Reads line by line and stops at the first one it does not understand; out then holds what was
// read so far. error may be null.
bool ParseScript(const std::string& text, Script* out, std::string* error)
{
    *out = Script();
    std::istringstream in(text);
    std::string raw;
    for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        size_t sp = line.find(' ');
        std::string word = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp + 1));
        std::string left, right;
        // The lines "answer", "fallback" and "every" belong to the latest "channel" line; before
        // the first one they are errors.
        ChannelScript* ch = out->channels.empty() ? nullptr : &out->channels.back();
        bool ok = true;
        if (word == "channel" && !rest.empty() && rest[0] == '/') {
            out->channels.push_back(ChannelScript());
            out->channels.back().path = rest;
        } else if (word == "answer" && ch && SplitAssign(rest, &left, &right)) {
            // A later answer to the same command replaces the earlier one.
            ch->answers[left] = ParseReply(right);
        } else if (word == "fallback" && ch) {
            ch->fallback = ParseReply(rest);
        } else if (word == "every" && ch && SplitAssign(rest, &left, &right) && atoi(left.c_str()) > 0) {
            ch->everyMs = atoi(left.c_str());
            ch->everyText = right;
        } else if (word == "control") {
            std::istringstream modeIn(rest);
            std::string mode;
            // The number is optional: without one, ms stays as it was.
            modeIn >> mode >> out->control.ms;
            static const std::map<std::string, ControlMode::Kind> kinds = {
                {"whole", ControlMode::Whole}, {"split", ControlMode::Split},
                {"late", ControlMode::Late}, {"early", ControlMode::Early}, {"none", ControlMode::None}};
            auto kind = kinds.find(mode);
            ok = kind != kinds.end();
            if (ok)
                out->control.kind = kind->second;
        } else {
            ok = false;
        }
        if (!ok) {
            if (error)
                *error = "line " + std::to_string(lineNo) + ": " + line;
            return false;
        }
    }
    return true;
}

std::string HealthyScript(bool lte, int channels, bool sims)
{
    const std::string base = lte ? "/dev/stty_lte" : "/dev/stty_w";
    std::ostringstream s;
    s << "# healthy " << (lte ? "LTE" : "W") << " modem, " << channels << " channel(s)"
      << (sims ? "" : ", no SIM card") << "\n";
    // At most two command channels, numbered 1 and 4. With base /dev/stty_w and channels = 2 these
    // are /dev/stty_w1 and /dev/stty_w4, and k also becomes the last digit of the CGSN answer.
    for (int k = 0; k < channels && k < 2; ++k) {
        s << "channel " << base << (k == 0 ? 1 : 4) << "\n"
          << "fallback OK\n"
          << "answer AT+CGMR = SIM_MODEM_V1.0." << (lte ? "LTE" : "W") << " | OK\n"
          << "answer AT+SGMR=1,0,3,0 = +SGMR:GSM850 calibrated Pass BIT | +SGMR:GSM900 calibrated Pass BIT"
             " | +SGMR:DCS1800 calibrated Pass BIT | +SGMR:PCS1900 calibrated Not Pass BIT | OK\n"
          << "answer AT+SGMR=1,0,3,1 = +SGMR:BAND1 Pass BIT | +SGMR:BAND2 Pass BIT | +SGMR:BAND5 Pass BIT"
             " | +SGMR:MMI Test Pass | OK\n"
          << "answer AT+SGMR=1,0,3,3 = +SGMR:BAND3 Pass BIT | +SGMR:BAND7 Pass BIT | +SGMR:BAND38 Pass BIT | OK\n"
          << "answer AT+CGSN = 86403102000012" << k << " | OK\n"
          << "answer AT+EUICC? = +EUICC: " << (sims ? "0,0,1" : "1,0,0") << " | OK\n";
    }
    s << "channel " << base << "2\n"
      << "fallback OK\n"
      << "answer AT+SFUN=4 = @delay 200 | OK\n";
    // These two have no fallback, so commands sent to them are recorded but not answered; they
    // just speak up every two seconds.
    for (int k : {0, 3}) {
        s << "channel " << base << k << "\n"
          << "every 2000 = +CSQ: 25,99\n";
    }
    return s.str();
}

// One pseudo-terminal with its serving thread. The thread reads the master end; the program opens
// the slave end through a link at the script's path below the root. Open() starts the thread, and
// Stop() ends it before closing the descriptors it uses.
class Channel {
public:
    Channel(ChannelScript script, std::string recordFile)
        : m_script(std::move(script)), m_record(std::move(recordFile))
    {
    }
    ~Channel() { Stop(); }

    // On failure the descriptors opened so far stay in the members, and Stop() or the destructor
    // closes them.
    bool Open(const std::string& root, std::string* error)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) < 0 || unlockpt(m_master) < 0)
            return Fail(error, "posix_openpt");
        const char* slaveName = ptsname(m_master);
        // Kept open for the life of the channel: with no slave open at all, reading the master
        // would fail whenever the program closes its end between two sessions.
        m_slave = slaveName ? open(slaveName, O_RDWR | O_NOCTTY) : -1;
        if (m_slave < 0)
            return Fail(error, "open slave");
        // Raw, so that the program sees the bytes as the modem sends them and nothing echoes.
        termios tio;
        tcgetattr(m_slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_slave, TCSANOW, &tio);
        // A blocking write to a full terminal could not be interrupted, and Stop() would wait for
        // the thread forever. Non-blocking, WriteAll() can watch the stop pipe meanwhile.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        std::string link = root + m_script.path;
        MakeParents(link);
        // A link left by an earlier run would make symlink() fail. The terminal is already raw
        // when the new one appears, so a program that opens it at once finds it ready.
        unlink(link.c_str());
        if (symlink(slaveName, link.c_str()) < 0)
            return Fail(error, "symlink " + link);
        if (pipe(m_control) < 0)
            return Fail(error, "pipe");
        m_thread = std::thread(&Channel::Serve, this);
        return true;
    }

    void Stop()
    {
        if (m_thread.joinable()) {
            Signal('q');
            m_thread.join();
        }
        for (int* fd : {&m_master, &m_slave, &m_control[0], &m_control[1]}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }

    const std::string& Path() const { return m_script.path; }

    std::vector<std::string> Commands() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_commands;
    }

    // Counts finished replies since Open(), not commands received: a command shows in Commands()
    // before its reply is written. False when the time runs out.
    bool WaitAnswered(size_t n, int timeoutMs) const
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_answered >= n; });
    }

    // Returns the bytes written, 0 after a hangup. The lock is held for the whole text, so a push
    // from a test and a reply from the serving thread do not mix.
    size_t Push(const std::string& bytes, int timeoutMs)
    {
        std::lock_guard<std::mutex> g(m_writeLock);
        return m_master < 0 ? 0 : WriteAll(m_master, bytes.data(), bytes.size(), m_control[0], timeoutMs);
    }

    // Only leaves a note for the serving thread, which does the closing; the terminal may still be
    // open when this returns.
    void Hangup() { Signal('h'); }

private:
    bool Fail(std::string* error, const std::string& what)
    {
        if (error)
            *error = what + ": " + strerror(errno);
        return false;
    }

    void Signal(char c)
    {
        if (m_control[1] >= 0)
            WakeUp(m_control[1], c);
    }

    // Handles a byte of the control pipe; false when the channel must stop.
    bool Control()
    {
        char c = 0;
        if (read(m_control[0], &c, 1) != 1 || c == 'q')
            return false;
        // Waits for a push in progress, which cannot block for long because the channel is closed
        // under the same lock that pushes take. From here on m_master is -1, which poll() skips
        // and Push() answers with 0.
        std::lock_guard<std::mutex> g(m_writeLock);
        close(m_master);
        close(m_slave);
        m_master = m_slave = -1;
        return true;
    }

    void Serve()
    {
        long long nextEvery = m_script.everyMs > 0 ? NowMs() + m_script.everyMs : -1;
        for (;;) {
            // Sleeps until the next periodic line is due, or without limit when there is none.
            // With everyMs 2000 and a command arriving 1500 ms into the period, the next round
            // waits the remaining 500.
            int wait = nextEvery < 0 ? -1 : (int)std::max(0LL, nextEvery - NowMs());
            pollfd p[2] = {{m_master, POLLIN, 0}, {m_control[0], POLLIN, 0}};
            if (poll(p, 2, wait) < 0 && errno != EINTR)
                return;
            if ((p[1].revents & POLLIN) && !Control())
                return;
            // Tested again because Control() may just have closed the master that poll() reported
            // on.
            if (m_master >= 0 && (p[0].revents & POLLIN) && !Receive())
                return;
            if (nextEvery >= 0 && NowMs() >= nextEvery) {
                SendLine(m_script.everyText);
                // Counted from now, so a long reply delays the following lines instead of causing
                // a burst to catch up.
                nextEvery = NowMs() + m_script.everyMs;
            }
        }
    }

    // Reads what the program wrote and answers each complete command. False when stopping.
    bool Receive()
    {
        char buf[512];
        ssize_t n = read(m_master, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\r' && buf[i] != '\n') {
                // Bytes beyond the limit are dropped, and the shortened command is still answered
                // at the line end. An unfinished command waits here for the next read.
                if (m_pending.size() < kCommandMax)
                    m_pending += buf[i];
                continue;
            }
            // The second character of a "\r\n" ends an empty command, which is skipped.
            if (m_pending.empty())
                continue;
            std::string command;
            command.swap(m_pending);
            if (!Answer(command))
                return false;
        }
        return true;
    }

    // Runs on the serving thread, so a delay holds up later commands and the periodic line too.
    // False means that the stop byte has been read; callers must pass it on, since nobody will see
    // that byte again.
    bool Answer(const std::string& command)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_commands.push_back(command);
        }
        if (!m_record.empty()) {
            // Opened and closed for each command, so the line is in the file before the reply goes
            // out.
            if (FILE* f = fopen(m_record.c_str(), "a")) {
                fprintf(f, "%s\t%s\n", m_script.path.c_str(), command.c_str());
                fclose(f);
            }
        }
        auto found = m_script.answers.find(command);
        const Reply& reply = found != m_script.answers.end() ? found->second : m_script.fallback;
        for (const Action& a : reply) {
            if (a.kind == Action::Line) {
                SendLine(a.text);
            } else if (a.kind == Action::Delay) {
                // A hangup during the delay cuts it short and closes the terminal; the remaining
                // lines then go nowhere.
                if (WaitStop(m_control[0], a.ms) && !Control())
                    return false;
            } else {
                // The hangup happens when the pipe is next read: in a following delay, or after
                // this reply. Lines directly behind it are still sent if the terminal has room.
                Hangup();
            }
        }
        std::lock_guard<std::mutex> g(m_lock);
        ++m_answered;
        m_cv.notify_all();
        return true;
    }

    void SendLine(const std::string& text)
    {
        std::string line = "\r\n" + text + "\r\n";
        Push(line, -1);
    }

    ChannelScript m_script;
    std::string m_record;
    int m_master = -1;
    // Never read or written, just held open.
    int m_slave = -1;
    // Read end and write end: 'q' stops the thread, 'h' hangs up.
    int m_control[2] = {-1, -1};
    std::thread m_thread;
    std::string m_pending;
    // Guards writing to the master and closing it. Separate from m_lock, so that Commands() and
    // WaitAnswered() do not wait for a slow write.
    std::mutex m_writeLock;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    std::vector<std::string> m_commands;
    size_t m_answered = 0;
};

ScriptedModem::ScriptedModem(std::string root) : m_root(std::move(root)) {}

ScriptedModem::~ScriptedModem()
{
    Stop();
}

// Call before Start(): a channel gets the file name when it is created.
void ScriptedModem::RecordTo(const std::string& hostFile)
{
    MakeParents(hostFile);
    m_record = hostFile;
}

bool ScriptedModem::Start(const Script& script, std::string* error)
{
    for (const ChannelScript& cs : script.channels) {
        // On the heap, because its thread keeps a pointer to it while the vector grows.
        m_channels.push_back(std::make_unique<Channel>(cs, m_record));
        if (!m_channels.back()->Open(m_root, error)) {
            Stop();
            return false;
        }
    }
    return true;
}

void ScriptedModem::Stop()
{
    // Destroying a channel stops and joins its thread. Afterwards the paths are unknown, so
    // Commands() is empty and Push() returns 0.
    m_channels.clear();
}

Channel* ScriptedModem::Find(const std::string& path) const
{
    for (const auto& c : m_channels)
        if (c->Path() == path)
            return c.get();
    return nullptr;
}

std::vector<std::string> ScriptedModem::Commands(const std::string& path) const
{
    Channel* c = Find(path);
    return c ? c->Commands() : std::vector<std::string>();
}

bool ScriptedModem::WaitAnswered(const std::string& path, size_t n, int timeoutMs) const
{
    Channel* c = Find(path);
    return c && c->WaitAnswered(n, timeoutMs);
}

size_t ScriptedModem::Push(const std::string& path, const std::string& bytes, int timeoutMs)
{
    Channel* c = Find(path);
    return c ? c->Push(bytes, timeoutMs) : 0;
}

void ScriptedModem::Hangup(const std::string& path)
{
    if (Channel* c = Find(path))
        c->Hangup();
}

ControlService::ControlService(ControlMode mode) : m_mode(mode) {}

ControlService::~ControlService()
{
    Stop();
}

bool ControlService::Start(int bindWaitMs)
{
    sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    int nameLen = android_host_abstract_name(kControlName, addr.sun_path + 1, sizeof addr.sun_path - 1);
    if (nameLen < 0)
        return false;
    // An abstract name starts with a zero byte and has no terminator, so the length must cover
    // exactly that byte and the name. With sun_path at offset 2 and 13 characters this is 2 + 1 +
    // 13 = 16; a larger length would be another name.
    socklen_t len = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + nameLen);
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    // The name is one per host: services of tests running side by side take turns.
    long long deadline = NowMs() + bindWaitMs;
    while (bind(m_listen, (const sockaddr*)&addr, len) < 0) {
        // The name is tried at least once, then every 20 ms while it is taken; other errors end
        // the attempt at once.
        if (errno != EADDRINUSE || NowMs() > deadline) {
            close(m_listen);
            m_listen = -1;
            return false;
        }
        usleep(20000);
    }
    if (listen(m_listen, 4) < 0 || pipe(m_stop) < 0) {
        Stop();
        return false;
    }
    m_thread = std::thread(&ControlService::Serve, this);
    return true;
}

void ControlService::Stop()
{
    if (m_thread.joinable()) {
        // Nobody reads this byte, so it ends first a conversation in Speak() and then the loop in
        // Serve().
        WakeUp(m_stop[1], 'q');
        m_thread.join();
    }
    for (int* fd : {&m_listen, &m_stop[0], &m_stop[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

int ControlService::Connections() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_connections;
}

void ControlService::Serve()
{
    // Serves one connection at a time: the next waits in the listen queue until the program closes
    // the current one.
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents & POLLIN)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        int connection;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // Counted before speaking, because Early treats the first connection differently.
            connection = ++m_connections;
        }
        Speak(fd, connection);
        close(fd);
    }
}

// Says the greeting the way the mode asks, without newline or terminating zero. The caller closes
// fd on return.
void ControlService::Speak(int fd, int connection)
{
    auto send = [fd](const char* text) { return write(fd, text, strlen(text)) == (ssize_t)strlen(text); };
    switch (m_mode.kind) {
    case ControlMode::None:
        break;
    case ControlMode::Whole:
        send(kAlive);
        break;
    case ControlMode::Split:
        // Two pieces 100 ms apart, so a reader that takes one read for the whole greeting sees
        // just "Modem Al".
        if (send("Modem Al") && !WaitStop(m_stop[0], 100))
            send("ive");
        break;
    case ControlMode::Late:
        if (!WaitStop(m_stop[0], m_mode.ms))
            send(kAlive);
        break;
    case ControlMode::Early:
        if (connection == 1) {
            send("Modem");
            return;  // goes away before it is alive
        }
        send(kAlive);
        break;
    }
    // Stay until the program hangs up, as the service would.
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN))
            return;
        char buf[64];
        // What the program sends is thrown away; 0 bytes or an error means that it hung up.
        if (read(fd, buf, sizeof buf) <= 0)
            return;
    }
}

}  // namespace modemsim
