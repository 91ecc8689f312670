/*
 * Checks the script parser in-process, then the whole program from outside. The second test forks
 * the program on a temporary root, waits for its "ready" line, talks to the channels it made
 * there, and stops it with SIGTERM before comparing the command record. The temporary root is
 * deleted when the test scope ends, so the record must be read before then.
 */
#include "modemsim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/modemsimXXXXXX";
        m_path = mkdtemp(tmpl) ? tmpl : "";
    }
    // FTW_DEPTH visits a directory's contents before the directory, which must be empty to be
    // removed. FTW_PHYS keeps the walk from following links, so a channel's link is deleted and
    // not the terminal it leads to.
    ~TempDir() { nftw(m_path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS); }
    const std::string& Path() const { return m_path; }

private:
    // Returns 0 whatever remove() gave, since a nonzero value would end the walk early.
    static int Remove(const char* p, const struct stat*, int, struct FTW*) { return remove(p), 0; }
    std::string m_path;
};

// Reads what arrives on fd within ms.
std::string ReadFor(int fd, int ms)
{
    std::string out;
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return out;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return out;
        out.append(buf, n);
        // The full wait covers just the first bytes; after that 100 ms of quiet ends the read, so
        // a reply sent in pieces is still collected whole.
        ms = 100;
    }
}

TEST(ModemSimScriptTest, ParsesRepliesAndRefusesWhatItDoesNotKnow)
{
    modemsim::Script script;
    std::string error;
    ASSERT_TRUE(modemsim::ParseScript("# phone\n"
                                      "channel /dev/stty_w1\n"
                                      "answer AT+SGMR=1,0,3,0 = a | @delay 20 | OK\n"
                                      "answer AT+QUIET =\n"
                                      "fallback @hangup\n"
                                      "every 500 = +CSQ: 1\n"
                                      "control late 250\n",
                                      &script, &error))
        << error;
    ASSERT_EQ(script.channels.size(), 1u);
    const modemsim::ChannelScript& ch = script.channels[0];
    // The command holds an "=" of its own, so this lookup shows that the split falls at the spaced
    // one.
    const modemsim::Reply& reply = ch.answers.at("AT+SGMR=1,0,3,0");
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_EQ(reply[0].text, "a");
    EXPECT_EQ(reply[1].kind, modemsim::Action::Delay);
    EXPECT_EQ(reply[1].ms, 20);
    EXPECT_TRUE(ch.answers.at("AT+QUIET").empty());
    EXPECT_EQ(ch.fallback[0].kind, modemsim::Action::Hangup);
    EXPECT_EQ(ch.everyMs, 500);
    EXPECT_EQ(script.control.kind, modemsim::ControlMode::Late);
    EXPECT_EQ(script.control.ms, 250);

    // In turn: an answer before its channel, a path without a leading slash, an unknown directive,
    // an unknown control mode and a zero period.
    for (const char* bad : {"answer AT = OK\n", "channel relative\n", "channel /dev/x\nbogus\n",
                            "control loud\n", "channel /dev/x\nevery 0 = x\n"}) {
        EXPECT_FALSE(modemsim::ParseScript(bad, &script, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ModemSimProgramTest, ServesAHealthyPhoneAndRecordsEveryCommand)
{
    TempDir root;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execl(MODEMSIM_PROGRAM, "modemsim", root.Path().c_str(), "--healthy", "w", "2", (char*)nullptr);
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early gives end of file at once
    // instead of a five-second wait.
    close(out[1]);
    EXPECT_EQ(ReadFor(out[0], 5000), "ready\n");

    int at = open((root.Path() + "/dev/stty_w4").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(at, 0);
    ASSERT_EQ(write(at, "AT+EUICC?\r", 10), 10);
    EXPECT_EQ(ReadFor(at, 2000), "\r\n+EUICC: 0,0,1\r\n\r\nOK\r\n");
    int readback = open((root.Path() + "/dev/stty_w3").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(readback, 0);
    // Nothing is written to this channel, so the text found must be unsolicited.
    EXPECT_NE(ReadFor(readback, 3000).find("+CSQ:"), std::string::npos);

    kill(pid, SIGTERM);
    int status = -1;
    // Waiting for the exit first means the record can no longer grow while it is read.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream record(root.Path() + "/host/modem_commands");
    std::stringstream text;
    text << record.rdbuf();
    EXPECT_EQ(text.str(), "/dev/stty_w4\tAT+EUICC?\n");
    close(at);
    close(readback);
    close(out[0]);
}

}  // namespace
