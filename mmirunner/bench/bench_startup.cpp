// Start-up of the real program to its root menu on a simulated phone (CPU time of the program
// itself: the font decode dominates), and the cost of a flip next to copying one frame.
#include "screen/graphics.h"
#include "phone.h"
#include "sim.h"
#include "platform/devroot.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class TempRoot {
public:
    TempRoot()
    {
        char tmpl[] = "/dev/shm/mmibench-XXXXXX";  // memory, as a real framebuffer is
        m_root = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempRoot() { nftw(m_root.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS); }
    const char* Root() const { return m_root.c_str(); }

private:
    static int Remove(const char* path, const struct stat*, int, struct FTW*)
    {
        remove(path);
        return 0;
    }
    std::string m_root;
};

bool menu_logged(const std::string& log)
{
    FILE* f = fopen(log.c_str(), "r");
    if (!f)
        return false;
    char line[512];
    bool found = false;
    while (!found && fgets(line, sizeof line, f))
        found = strstr(line, "mmitest uishow menu_change=") != nullptr;
    fclose(f);
    return found;
}

// CPU seconds the program used from its start until its root menu was drawn, or -1.
double startup_cpu(const char* root)
{
    std::string log = std::string(root) + "/bench.log";
    unlink(log.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("MMI_DEVICE_ROOT", root, 1);
        setenv("ANDROID_LOG_FILE", log.c_str(), 1);
        setenv("PATH", "/nonexistent", 1);  // no logcat left running
        execl(MMIRUNNER_PATH, MMIRUNNER_PATH, (char*)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 2000 && !menu_logged(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the flip after the log line
    kill(pid, SIGKILL);
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !menu_logged(log))
        return -1;
    return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
           (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void BM_StartupToRootMenu(benchmark::State& state)
{
    TempRoot root;
    if (sim_new_phone(root.Root(), nullptr, 720, 1280, 32) < 0) {
        state.SkipWithError("no simulated phone");
        return;
    }
    for (auto _ : state) {
        double cpu = startup_cpu(root.Root());
        if (cpu < 0) {
            state.SkipWithError("the root menu never came up");
            return;
        }
        state.SetIterationTime(cpu);
    }
}
BENCHMARK(BM_StartupToRootMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

class Screen {
public:
    explicit Screen(int bpp)
    {
        m_ok = sim_new_root(m_root.Root(), 720, 1280, bpp) == 0;
        devroot_set(m_root.Root());
        m_ok = m_ok && screen_init() == 0;
    }
    ~Screen()
    {
        screen_exit();
        devroot_set("");
    }
    bool Ok() const { return m_ok; }

private:
    TempRoot m_root;
    bool m_ok;
};

void BM_Flip(benchmark::State& state)
{
    Screen screen((int)state.range(0));
    if (!screen.Ok()) {
        state.SkipWithError("no screen");
        return;
    }
    for (auto _ : state)
        screen_flip();
    state.SetBytesProcessed(state.iterations() * 720 * 1280 * state.range(0) / 8);
}
BENCHMARK(BM_Flip)->Arg(16)->Arg(32);

// The floor of a flip: one frame copied into the hidden one of two pages, as a flip copies it.
void BM_CopyFrame(benchmark::State& state)
{
    size_t size = 720 * 1280 * (size_t)state.range(0) / 8;
    std::vector<uint8_t> from(size, 1), pages(2 * size);
    int page = 0;
    for (auto _ : state) {
        page = 1 - page;
        memcpy(pages.data() + page * size, from.data(), size);
        benchmark::DoNotOptimize(pages.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)size);
}
BENCHMARK(BM_CopyFrame)->Arg(16)->Arg(32);

}  // namespace
