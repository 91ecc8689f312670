#include "phone.h"

#include "nodes.h"

#include "sim.h"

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

const char kProperties[] =
    "ro.product.model=SIM-PHONE\n"
    "ro.build.version.release=4.4.4\n"
    "ro.board.platform=sim\n"
    "ro.modem.w.count=2\n";

const char kCmdline[] = "console=ttyS1,115200n8 androidboot.mode=factory\n";

const char* const kFolders[] = {"/productinfo", "/data", "/data/local", "/cache", "/system", "/proc",
                                PHONE_HOST_DIR};

std::string at(const char* root, const char* path)
{
    return std::string(root) + path;
}

bool write_file(const std::string& file, const std::string& bytes)
{
    FILE* f = fopen(file.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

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

void sleep_ms(int ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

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
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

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
    for (int n = 0; n < lines && pos > 0; ++n) {
        size_t nl = log.rfind('\n', pos - 1);
        pos = nl == std::string::npos ? 0 : nl;
    }
    return log.substr(pos == 0 ? 0 : pos + 1);
}

// The root menu is on screen: the menu was drawn and its title bar is on the page shown.
bool root_menu_shown(const char* root)
{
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
    const uint8_t* p = rgb + ((size_t)10 * w + (w - 10)) * 3;
    bool titleBar = true;
    for (int c = 0; c < 3; ++c)
        titleBar = titleBar && abs(p[c] - bar[c]) <= 8;
    free(rgb);
    return titleBar;
}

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
    std::string search = std::string(MMISIM_HOST_BIN) + ":" + (path ? path : "/usr/bin:/bin");
    setenv("PATH", search.c_str(), 1);
    setenv("MMI_DEVICE_ROOT", root, 1);
    setenv("ANDROID_LOG_FILE", at(root, PHONE_LOG).c_str(), 1);
    const char* program = getenv("MMISIM_RUNNER");
    if (!program || !*program)
        program = MMISIM_RUNNER;
    execl(program, program, (char*)NULL);
    _exit(127);
}

}  // namespace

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
        text += std::string("sensor\tTs\t") + SIM_TOUCH_NAME + "\n";
        text += "key\tPower\t116\nkey\tVolumeDown\t114\nkey\tVolumeUp\t115\n";
    }
    return text.c_str();
}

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
        !write_file(at(root, "/system/build.prop"), kProperties) ||
        !write_file(at(root, "/proc/cmdline"), kCmdline))
        return -1;
    return sim_install_nodes(root);
}

int sim_start(const char* root, FILE* err)
{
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
    unlink(at(root, PHONE_LOG).c_str());
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        exec_program(root);
    write_file(at(root, PHONE_PID), std::to_string(pid) + "\n");
    for (int waited = 0; waited < PHONE_START_SECONDS * 1000; waited += 20) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (root_menu_shown(root))
            return 0;
        sleep_ms(20);
    }
    fprintf(err, "mmisim start: the root menu never came up; the log ends:\n%s",
            log_tail(root, 15).c_str());
    end_group(pid);
    return -1;
}

int sim_stop(const char* root)
{
    pid_t pid = read_pid(root);
    if (pid < 0)
        return -1;
    end_group(pid);  // also after a reboot ended the program: its logcat still runs
    unlink(at(root, PHONE_PID).c_str());
    return 0;
}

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
        for (int i = 0; i < 64; ++i)
            fprintf(out, "%d %d %d %d\n", (unsigned char)image[4 * i],
                    (unsigned char)image[4 * i + 1], (unsigned char)image[4 * i + 2],
                    (unsigned char)image[4 * i + 3]);
        fprintf(out, "verdict %d %d\n", f.kind, (unsigned char)image[255]);
    }
    return 0;
}
