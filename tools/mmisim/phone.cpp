/*
 * Lays out a directory that mmirunner can take for a phone's file system, then starts, watches and
 * ends that program on it. sim_new_phone creates the devices, folders and configuration and then
 * calls sim_set_modem and sim_set_radios, which write the scripts and can be called again later to
 * change a mode. What the calls share lives in files under the root: the modem script, two pid
 * files and the log. sim_start starts the scripted modem before the program and polls the log and
 * the framebuffer until the menu is visible. sim_stop works from the pid files alone, and
 * sim_results decodes the two result files.
 */
#include "phone.h"

#include "nodes.h"

#include "sim.h"

#include <android_host/hwsim_install.h>
#include <modemsim.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Case ids that have a test; the default configuration enables exactly these.
const int kCaseIds[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14,
                        15, 16, 18, 21, 22, 23, 24, 25, 26, 35, 38, 44, 45};

const char kPlatform[] = "sim";  // ro.board.platform: names the camera library

// The fixed head of /system/build.prop. sim_set_modem appends its own lines directly, so the last
// line here has to keep its newline.
const char kProperties[] =
    "ro.product.model=SIM-PHONE\n"
    "ro.build.version.release=4.4.4\n"
    "ro.board.platform=sim\n";

// The sensors of the default configuration, by the names the sensors module lists.
const char kAccName[] = "sim-accelerometer";
const char kPxyName[] = "sim-proximity";
const char kLuxName[] = "sim-light";

// Each radio's scripts by mode: healthy, silent, fail.
struct radio_scripts {
    // Also the script's file name: "wifi" ends up in hw/wifi.script.
    const char* module;
    const char* healthy;
    const char* silent;
    const char* fail;
};

// The silent script keeps its discovery_time line and loses only the devices, so it differs from a
// radio that fails to enable.
const radio_scripts kBluetooth = {
    "bluetooth",
    "discovery_time 4000\n"
    "device 300 00:1a:7d:da:71:01 SIM-Headset\n"
    "device 600 00:1a:7d:da:71:02 SIM-Watch\n"
    "device 900 00:1a:7d:da:71:03 SIM-Laptop\n",
    "discovery_time 4000\n",
    "fail enable\n"};

const radio_scripts kWifi = {
    "wifi",
    "scan_event 300\n"
    "ap 00:11:22:33:44:01 2412 -42 [WPA2-PSK-CCMP][ESS] factory-line\n"
    "ap 00:11:22:33:44:02 2437 -55 [WPA2-PSK-CCMP][ESS] factory-office\n"
    "ap 00:11:22:33:44:03 5180 -67 [ESS] guest\n",
    "scan_event 300\n",
    "fail load\n"};

// Eight in view, two above the pass SNR; reports once a second like a real engine.
const radio_scripts kGps = {
    "gps",
    "sv 500 8 42.5 38 33 31 29 27 24 21\nsv 1000 8 43 38.5 33 30 29 26 24 20\nrepeat\n",
    "sv 1000 0\nrepeat\n",
    "fail start\n"};

// Has no newline, because sim_set_modem may still append " modem=shutdown" before it ends the
// line.
const char kCmdline[] = "console=ttyS1,115200n8 androidboot.mode=factory";

const char kProcVersion[] = "Linux version 3.10.65 (builder@sim) (gcc version 4.9) #1 SMP PREEMPT\n";

// Parents stand before their children, since sim_new_phone makes one level per mkdir: /data has to
// exist before /data/local.
const char* const kFolders[] = {"/productinfo", "/data", "/data/local", "/cache", "/system", "/proc",
                                PHONE_HOST_DIR};

// Joins without adding a separator, so path has to begin with a slash.
std::string at(const char* root, const char* path)
{
    return std::string(root) + path;
}

// Creates no folders; the caller sees to them first. The file is closed even after a short write,
// and a failing fclose counts as failure because buffered bytes may only reach the disk there.
bool write_file(const std::string& file, const std::string& bytes)
{
    FILE* f = fopen(file.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// When the file cannot be opened, *bytes keeps its old content.
bool read_file(const std::string& file, std::string* bytes)
{
    FILE* f = fopen(file.c_str(), "rb");
    if (!f)
        return false;
    bytes->clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    fclose(f);
    return true;
}

// The healthy script with every answer taken away: channels that never reply.
std::string silent_script(const std::string& healthy)
{
    std::string out, line;
    // A last line without a newline still works: substr clamps the oversized length, and the step
    // of size + 1 then goes past the end and stops the loop.
    for (size_t pos = 0; pos < healthy.size(); pos += line.size() + 1) {
        line = healthy.substr(pos, healthy.find('\n', pos) - pos);
        if (line.rfind("answer ", 0) == 0 || line.rfind("every ", 0) == 0)
            continue;
        // A fallback line stays but loses its argument: "fallback X" becomes "fallback".
        out += (line.rfind("fallback ", 0) == 0 ? "fallback" : line) + "\n";
    }
    return out;
}

// The script of the modem, "" for none; false when a script file cannot be read.
bool modem_script(const sim_modem& modem, std::string* script)
{
    // A mode that is none of the four known words is taken as the path of a script file.
    std::string mode = modem.mode;
    if (mode == "none")
        script->clear();
    else if (mode == "healthy" || mode == "nosim")
        *script = modemsim::HealthyScript(modem.lte, modem.channels, mode == "healthy");
    else if (mode == "silent")
        *script = silent_script(modemsim::HealthyScript(modem.lte, modem.channels));
    else if (!read_file(mode, script))
        return false;
    // An empty script has to stay empty, because sim_set_modem reads that as "no modem" and writes
    // no script file.
    if (!script->empty() && modem.wait)
        *script += "control whole\n";
    return true;
}

// The script of a radio in a mode; NULL for an unknown mode.
const char* radio_script(const radio_scripts& radio, const char* mode)
{
    if (!strcmp(mode, "healthy"))
        return radio.healthy;
    if (!strcmp(mode, "silent"))
        return radio.silent;
    return strcmp(mode, "fail") == 0 ? radio.fail : NULL;
}

// Each sensor also has its driver's input device, which the sensor tests find by name.
const struct {
    // These nodes have to match the "input" lines of sensors_script. event0 and event1 are already
    // taken by sim_new_root, and event5 is the headset's.
    const char* node;
    const char* name;
} kSensorInputs[] = {{"event2", kAccName}, {"event3", kPxyName}, {"event4", kLuxName}};

// Sensors that move: the phone is turned so that each axis in turn feels 1 g (in mg), a hand
// passes over the proximity sensor, and the light changes.
std::string sensors_script()
{
    // The ids 1 to 3 on the sensor lines tie the input, event and repeat lines to their sensor, so
    // a renumbering has to touch them all.
    return std::string("sensor 1 accelerometer ") + kAccName + "\nsensor 2 proximity " + kPxyName +
           "\nsensor 3 light " + kLuxName +
           "\ninput 1 /dev/input/event2\ninput 2 /dev/input/event3\ninput 3 /dev/input/event4" +
           "\nevent 1 200 1000 0 0\nevent 1 200 0 1000 0\nevent 1 200 0 0 1000\nrepeat 1" +
           "\nevent 2 200 5\nevent 2 200 0\nrepeat 2" +
           "\nevent 3 200 200\nevent 3 200 350\nevent 3 200 500\nrepeat 3\n";
}

// The sensors' input devices, and the headset's keyboard for its button.
int add_sensor_inputs(const char* root)
{
    // With an x_max of 0, sim_add_input describes no axes.
    for (const auto& input : kSensorInputs)
        if (sim_add_input(root, input.node, input.name, "sensor", 'b', 0, 0) < 0)
            return -1;
    // sim_key looks for the role "headset" when it sends the media key.
    return sim_add_input(root, "event5", "headset-keyboard", "headset", 'b', 0, 0);
}

void sleep_ms(int ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

// Gives -1 for a missing file and for a number of 1 or less, which includes text that is no
// number. end_group negates the pid, and kill would take -1 as every process it may signal and 0
// as the caller's own group.
pid_t read_pid(const char* root)
{
    std::string text;
    if (!read_file(at(root, PHONE_PID), &text))
        return -1;
    long pid = strtol(text.c_str(), NULL, 10);
    return pid > 1 ? (pid_t)pid : -1;
}

// Whether the process runs (a zombie has ended).
bool running(pid_t pid)
{
    std::string stat;
    if (!read_file("/proc/" + std::to_string(pid) + "/stat", &stat))
        return false;
    // The command name in /proc/PID/stat stands in parentheses and may itself contain spaces or a
    // ')', so the last ')' is the one to find. The state letter is two characters on: in "12 (a)
    // b) S 1" that is 'S'.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The pid has to lead its own process group, which both children arrange with setsid. The leader
// gets up to about 5 seconds to end after SIGTERM. SIGKILL then goes to the group even if the
// leader is gone, to catch members that outlived it. An ended child not yet waited for is a
// zombie, which running reports as ended, so it does not use up the wait.
void end_group(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int waited = 0; running(pid) && waited < 5000; waited += 10)
        sleep_ms(10);
    kill(-pid, SIGKILL);
}

// The last `lines` lines of the program's log.
std::string log_tail(const char* root, int lines)
{
    std::string log;
    if (!read_file(at(root, PHONE_LOG), &log))
        return "(no log)\n";
    size_t pos = log.size();
    if (pos > 0 && log[pos - 1] == '\n')
        --pos;  // the last line's own end
    // Steps back one newline per line wanted. For "a\nb\nc\n" and 2 lines, pos goes from 5 to 3 to
    // 1, and the text after it is "b\nc\n". A pos of 0 means the log is shorter than asked for and
    // is returned whole.
    for (int n = 0; n < lines && pos > 0; ++n) {
        size_t nl = log.rfind('\n', pos - 1);
        pos = nl == std::string::npos ? 0 : nl;
    }
    return log.substr(pos == 0 ? 0 : pos + 1);
}

// The root menu is on screen: the menu was drawn and its title bar is on the page shown.
bool root_menu_shown(const char* root)
{
    // The log alone is not enough, as the menu may be logged before its page is shown. It is
    // checked first because it spares reading a whole frame on most early polls.
    std::string log;
    if (!read_file(at(root, PHONE_LOG), &log) ||
        log.find("mmitest uishow menu_change=") == std::string::npos)
        return false;
    uint8_t* rgb;
    int w, h;
    if (sim_read_screen(root, -1, &rgb, &w, &h) < 0)
        return false;
    // The title bar's colour, within what 16 bits per pixel keep of it.
    static const int bar[3] = {62, 30, 51};
    // The sample is the pixel in row 10, ten pixels in from the right edge: column 470 on a screen
    // 480 wide.
    const uint8_t* p = rgb + ((size_t)10 * w + (w - 10)) * 3;
    bool titleBar = true;
    // Cut down to 5-6-5 bits and widened again by sim_read_screen, 62, 30, 51 come back as 57, 28,
    // 49, so the largest loss is 5.
    for (int c = 0; c < 3; ++c)
        titleBar = titleBar && abs(p[c] - bar[c]) <= 8;
    free(rgb);
    return titleBar;
}

// Starts the modemsim program on the phone's script and waits for its "ready"; its pid, 0 when
// the phone has no modem, -1 on failure (message in err).
pid_t start_modem(const char* root, FILE* err)
{
    std::string script = at(root, PHONE_MODEM_SCRIPT);
    // The script file's absence is how sim_set_modem records a phone without a modem.
    if (access(script.c_str(), F_OK) < 0)
        return 0;
    int out[2];
    if (pipe(out) < 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        setsid();
        int log = open(at(root, PHONE_MODEM_OUTPUT).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard output goes to the pipe, where the parent waits for "ready"; standard error
        // goes to a file that is quoted if the start fails.
        dup2(out[1], 1);
        if (log >= 0)
            dup2(log, 2);
        close(out[0]);
        setenv("MMI_DEVICE_ROOT", root, 1);  // its control service's name belongs to this phone
        const char* program = getenv("MMISIM_MODEMSIM");
        if (!program || !*program)
            program = MMISIM_MODEMSIM;
        execl(program, program, root, script.c_str(), (char*)NULL);
        _exit(127);
    }
    // While the parent held its own copy of the write end, read would never report the end of the
    // pipe, and a modem that died early would leave the loop below waiting for good.
    close(out[1]);
    write_file(at(root, PHONE_MODEM_PID), std::to_string(pid) + "\n");
    std::string said;
    char buf[64];
    ssize_t n;
    // The text is collected because one read may bring only part of "ready\n". The loop also ends
    // when the modem exits, including the exit with 127 after a failed execl.
    while (said.find("ready\n") == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
        said.append(buf, (size_t)n);
    close(out[0]);
    if (said.find("ready\n") != std::string::npos)
        return pid;
    std::string why;
    read_file(at(root, PHONE_MODEM_OUTPUT), &why);
    fprintf(err, "mmisim start: the scripted modem did not start: %s", why.c_str());
    end_group(pid);
    unlink(at(root, PHONE_MODEM_PID).c_str());
    return -1;
}

// Does nothing harmful when no modem was started: without a pid file there is no process to
// signal, and the failed unlink is ignored.
void stop_modem(const char* root)
{
    std::string file = at(root, PHONE_MODEM_PID);
    std::string text;
    long pid = read_file(file, &text) ? strtol(text.c_str(), NULL, 10) : -1;
    if (pid > 1)
        end_group((pid_t)pid);
    unlink(file.c_str());
}

// Runs in the forked child and never returns. It leaves through _exit so that stdio buffers copied
// from the parent are not flushed a second time.
[[noreturn]] void exec_program(const char* root)
{
    setsid();  // the program and what it starts (logcat) end together
    std::string out = at(root, PHONE_OUTPUT);
    int in = open("/dev/null", O_RDONLY);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || fd < 0)
        _exit(127);
    dup2(in, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    const char* path = getenv("PATH");
    // The simulator's own folder comes first, so its programs are found before the system's of the
    // same name.
    std::string search = std::string(MMISIM_HOST_BIN) + ":" + (path ? path : "/usr/bin:/bin");
    setenv("PATH", search.c_str(), 1);
    setenv("MMI_DEVICE_ROOT", root, 1);
    setenv("ANDROID_LOG_FILE", at(root, PHONE_LOG).c_str(), 1);
    // The environment may name another program to run; an empty value counts as unset.
    const char* program = getenv("MMISIM_RUNNER");
    if (!program || !*program)
        program = MMISIM_RUNNER;
    execl(program, program, (char*)NULL);
    _exit(127);
}

}  // namespace

// Built on the first call and kept, so the pointer stays valid and the caller must not free it.
// All ids from 0 to 63 get a line: 10 is in kCaseIds and becomes "10, 1, case" with tabs, 11 is
// not and gets a 0.
const char* sim_default_config(void)
{
    static std::string text;
    if (text.empty()) {
        text = "# simulated phone: every case with a test is enabled\n";
        for (int id = 0; id < 64; ++id) {
            bool enabled = false;
            for (int c : kCaseIds)
                enabled = enabled || c == id;
            text += std::to_string(id) + "\t" + (enabled ? "1" : "0") + "\tcase\n";
        }
        // These names have to equal the ones given to the input devices, hence the shared
        // constants.
        text += std::string("sensor\tTs\t") + SIM_TOUCH_NAME + "\n";
        text += std::string("sensor\tAcc\t") + kAccName + "\nsensor\tPxy\t" + kPxyName + "\nsensor\tLux\t" +
                kLuxName + "\n";
        text += "key\tPower\t116\nkey\tVolumeDown\t114\nkey\tVolumeUp\t115\n";
    }
    return text.c_str();
}

// The configuration is read before anything is created, so an unreadable config_file leaves no
// half-made phone. Folders that already exist are accepted, so the call also works on an existing
// root.
int sim_new_phone(const char* root, const char* config_file, int xres, int yres, int bpp)
{
    std::string config = sim_default_config();
    if (config_file && !read_file(config_file, &config))
        return -1;
    if (mkdir(root, 0755) < 0 && errno != EEXIST)
        return -1;
    if (sim_new_root(root, xres, yres, bpp) < 0)
        return -1;
    for (const char* folder : kFolders)
        if (mkdir(at(root, folder).c_str(), 0777) < 0 && errno != EEXIST)
            return -1;
    if (!write_file(at(root, "/productinfo/PCBA.conf"), config) ||
        !write_file(at(root, "/proc/version"), kProcVersion))
        return -1;
    static const sim_modem healthy = {"healthy", 0, 2, 0};
    static const sim_radios radios = {"healthy", "healthy", "healthy"};
    return sim_set_modem(root, &healthy) == 0 ? sim_set_radios(root, &radios) : -1;
}

int sim_set_radios(const char* root, const struct sim_radios* radios)
{
    const struct {
        const radio_scripts& radio;
        const char* mode;
    } chosen[] = {{kBluetooth, radios->bt}, {kWifi, radios->wifi}, {kGps, radios->gps}};
    // All three modes are checked before the first write, so an unknown one leaves the root as it
    // was.
    for (const auto& c : chosen)
        if (!radio_script(c.radio, c.mode))
            return -1;
    // The hw folder has to be made before the scripts, since write_file creates none.
    if (hwsim_install_all(root, kPlatform) < 0 || add_sensor_inputs(root) < 0 ||
        sim_node_folder(root, DEVSIM_DIR "/hw") < 0 ||
        !write_file(at(root, DEVSIM_DIR "/hw/sensors.script"), sensors_script()))
        return -1;
    for (const auto& c : chosen)
        if (!write_file(at(root, DEVSIM_DIR "/hw/") + c.radio.module + ".script", radio_script(c.radio, c.mode)))
            return -1;
    return 0;
}

int sim_set_modem(const char* root, const struct sim_modem* modem)
{
    if (modem->channels < 1 || modem->channels > 2)
        return -1;
    // The script is built before any file changes, so an unreadable script path leaves the phone
    // as it was.
    std::string script;
    if (!modem_script(*modem, &script))
        return -1;
    // lte also picks the name of the count property: lte 0 with 2 channels gives
    // persist.modem.l.enable=0 and ro.modem.w.count=2.
    std::string properties = std::string(kProperties) + "persist.modem.l.enable=" + (modem->lte ? "1" : "0") +
                             "\n" + (modem->lte ? "ro.modem.l.count=" : "ro.modem.w.count=") +
                             std::to_string(modem->channels) + "\n";
    std::string cmdline = std::string(kCmdline) + (modem->wait ? " modem=shutdown" : "") + "\n";
    std::string scriptFile = at(root, PHONE_MODEM_SCRIPT);
    // Removed first so that mode "none" leaves no earlier script behind for start_modem to find.
    unlink(scriptFile.c_str());
    if (!write_file(at(root, "/system/build.prop"), properties) || !write_file(at(root, "/proc/cmdline"), cmdline) ||
        (!script.empty() && !write_file(scriptFile, script)))
        return -1;
    return sim_install_nodes(root);
}

int sim_start(const char* root, FILE* err)
{
    // A readable framebuffer description is the sign that the root was set up as a phone.
    struct devsim_desc fb;
    std::string desc = std::string(root) + DEVSIM_DIR SIM_FB "/desc";
    if (devsim_read_desc(desc.c_str(), &fb) < 0) {
        fprintf(err, "mmisim start: %s is no simulated phone (mmisim new first)\n", root);
        return -1;
    }
    pid_t old = read_pid(root);
    if (old > 0 && running(old)) {
        fprintf(err, "mmisim start: mmirunner already runs on %s (pid %d)\n", root, (int)old);
        return -1;
    }
    mkdir(at(root, PHONE_HOST_DIR).c_str(), 0777);
    // root_menu_shown searches this log, and a line from an earlier run would pass for the new
    // menu.
    unlink(at(root, PHONE_LOG).c_str());
    stop_modem(root);  // one left from a program that ended by itself
    if (start_modem(root, err) < 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0) {
        stop_modem(root);
        return -1;
    }
    if (pid == 0)
        exec_program(root);
    // Written before the wait, so sim_stop can already find the program while it is coming up.
    write_file(at(root, PHONE_PID), std::to_string(pid) + "\n");
    // Counts only the sleeps, so the real limit is PHONE_START_SECONDS plus the time the checks
    // take.
    for (int waited = 0; waited < PHONE_START_SECONDS * 1000; waited += 20) {
        int status;
        // A program that ended early is noticed here, which reports the failure at once instead of
        // after the full wait.
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (root_menu_shown(root))
            return 0;
        sleep_ms(20);
    }
    fprintf(err, "mmisim start: the root menu never came up; the log ends:\n%s",
            log_tail(root, 15).c_str());
    // Needed even if the program has ended, because what it started shares its group and may still
    // run.
    end_group(pid);
    stop_modem(root);
    return -1;
}

int sim_stop(const char* root)
{
    // Without a usable pid file this fails before anything is touched, the modem included.
    pid_t pid = read_pid(root);
    if (pid < 0)
        return -1;
    end_group(pid);  // also after a reboot ended the program: its logcat still runs
    unlink(at(root, PHONE_PID).c_str());
    stop_modem(root);
    return 0;
}

// Each file is an image of 64 records of 4 bytes. The output is written as it is decoded, so lines
// of the first file may already be out when the second one makes the call fail.
int sim_results(const char* root, FILE* out)
{
    struct family {
        const char* path;
        int kind;
    };
    static const family files[] = {{"/productinfo/PCBAtest.txt", 1},
                                   {"/productinfo/wholephonetest.txt", 0}};
    for (const family& f : files) {
        std::string image;
        if (!read_file(at(root, f.path), &image) || image.size() != 256)
            return -1;
        // The casts keep bytes above 127 positive where char is signed: 0xFF prints as 255, not
        // -1.
        for (int i = 0; i < 64; ++i)
            fprintf(out, "%d %d %d %d\n", (unsigned char)image[4 * i],
                    (unsigned char)image[4 * i + 1], (unsigned char)image[4 * i + 2],
                    (unsigned char)image[4 * i + 3]);
        // Byte 255 is also the fourth byte of record 63 (4 * 63 + 3), so the verdict appears in
        // that record's line too.
        fprintf(out, "verdict %d %d\n", f.kind, (unsigned char)image[255]);
    }
    return 0;
}
