#ifndef TOOLS_MODEMSIM_MODEMSIM_H
#define TOOLS_MODEMSIM_MODEMSIM_H

// A scripted modem for the host: pseudo-terminals (raw) linked into a simulated phone's root under
// the modem's channel names, each answering commands from a script and recording what it got;
// and the modem's "control_modem" service that announces "Modem Alive".
//
// Script text, one directive a line ("#" starts a comment):
//   channel PATH            a channel at PATH under the root; the lines below apply to it
//   answer COMMAND = REPLY  what the channel does when it receives COMMAND (exact text)
//   fallback REPLY          what it does for any other command (default: ERROR)
//   every MS = TEXT         sends TEXT as an unsolicited line every MS milliseconds
//   control MODE            whole | split | late MS | early: how the control service speaks
// A REPLY is a list of items separated by " | ": a line to send, "@delay MS" or "@hangup" (the
// channel goes away). An empty REPLY is silence; a REPLY without "OK" is a reply cut short.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace modemsim {

struct Action {
    enum Kind { Line, Delay, Hangup } kind;
    std::string text;
    int ms;
};
using Reply = std::vector<Action>;

struct ControlMode {
    enum Kind { None, Whole, Split, Late, Early } kind = None;
    int ms = 0;  // Late: wait before the message
};

struct ChannelScript {
    std::string path;
    std::map<std::string, Reply> answers;
    Reply fallback{{Action::Line, "ERROR", 0}};
    int everyMs = 0;
    std::string everyText;
};

struct Script {
    std::vector<ChannelScript> channels;
    ControlMode control;
};

Reply ParseReply(const std::string& text);
// False with a message naming the line when the text is not a script.
bool ParseScript(const std::string& text, Script* out, std::string* error);
// A healthy phone: every command answered as a working modem would, a SIM in each slot (none
// when sims is false), the readback channels chattering and the call channel, for the kind and
// channel count given.
std::string HealthyScript(bool lte, int channels, bool sims = true);

class Channel;

class ScriptedModem {
public:
    explicit ScriptedModem(std::string root);
    ~ScriptedModem();
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    // Creates the channels of the script and starts serving them. False when a channel could not
    // be made (message in *error).
    bool Start(const Script& script, std::string* error = nullptr);
    void Stop();
    // Each command received is also appended to this file as "PATH\tCOMMAND\n".
    void RecordTo(const std::string& hostFile);

    // Commands received on the channel so far, without their "\r".
    std::vector<std::string> Commands(const std::string& path) const;
    // Waits until the channel has received n commands and finished answering them.
    bool WaitAnswered(const std::string& path, size_t n, int timeoutMs) const;
    // Writes raw bytes towards the program; returns how many went out before the time-out.
    size_t Push(const std::string& path, const std::string& bytes, int timeoutMs);
    // Closes the channel: the program's reads then fail.
    void Hangup(const std::string& path);

private:
    Channel* Find(const std::string& path) const;
    std::string m_root;
    std::string m_record;
    std::vector<std::unique_ptr<Channel>> m_channels;
};

// The "control_modem" service (abstract local socket).
class ControlService {
public:
    explicit ControlService(ControlMode mode);
    ~ControlService();
    ControlService(const ControlService&) = delete;
    ControlService& operator=(const ControlService&) = delete;

    // Binds the name, waiting up to bindWaitMs while another service holds it. False on failure.
    bool Start(int bindWaitMs = 20000);
    void Stop();
    // Connections accepted so far.
    int Connections() const;

private:
    void Serve();
    void Speak(int fd, int connection);
    ControlMode m_mode;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_lock;
    int m_connections = 0;
};

}  // namespace modemsim

#endif
