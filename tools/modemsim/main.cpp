// modemsim ROOT SCRIPT | modemsim ROOT --healthy lte|w 1|2
// Serves the scripted modem (and its control service when the script names one) in the phone
// root ROOT until killed. Commands received are appended to ROOT/host/modem_commands.
#include "modemsim.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && strcmp(argv[2], "--healthy") == 0)) {
        fprintf(stderr, "usage: modemsim ROOT SCRIPT | modemsim ROOT --healthy lte|w 1|2\n");
        return 2;
    }
    std::string root = argv[1];
    std::string text;
    if (argc == 5) {
        text = modemsim::HealthyScript(strcmp(argv[3], "lte") == 0, atoi(argv[4]));
    } else {
        std::ifstream in(argv[2]);
        std::stringstream all;
        all << in.rdbuf();
        if (!in) {
            fprintf(stderr, "modemsim: cannot read %s\n", argv[2]);
            return 1;
        }
        text = all.str();
    }
    modemsim::Script script;
    std::string error;
    if (!modemsim::ParseScript(text, &script, &error)) {
        fprintf(stderr, "modemsim: %s\n", error.c_str());
        return 1;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the serving threads inherit the mask

    modemsim::ScriptedModem modem(root);
    modem.RecordTo(root + "/host/modem_commands");
    if (!modem.Start(script, &error)) {
        fprintf(stderr, "modemsim: %s\n", error.c_str());
        return 1;
    }
    modemsim::ControlService control(script.control);
    if (script.control.kind != modemsim::ControlMode::None && !control.Start()) {
        fprintf(stderr, "modemsim: cannot serve control_modem\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    int sig;
    sigwait(&stop, &sig);
    return 0;
}
