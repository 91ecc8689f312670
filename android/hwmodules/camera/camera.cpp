// Simulated camera test library. eng_tst_camera_init starts a live preview: a moving colour-bar
// pattern (vertical bars for the rear camera 0, horizontal for the front camera 1) painted into
// the framebuffer ten times a second, leaving the bottom rows to the caller's buttons, until
// eng_tst_camera_deinit. Built as the normal library and as faulty variants that lack an entry
// point (CAMERA_NO_INIT, CAMERA_NO_DEINIT) or whose start fails (CAMERA_INIT_FAILS).
//
// The framebuffer is the simulated one: the file ROOT/PATH, its geometry from the lines
// "xres N", "yres N", "bpp 16|32" and "line_length N" of its description ROOT/.sim/PATH/desc;
// 16 bpp is RGB565, 32 bpp bytes R, G, B, A. Every whole page the file holds is painted.
//
// ROOT/.sim/hw/camera.script (read by each start):
//   framebuffer PATH   the framebuffer device (default "/dev/graphics/fb0")
//   keep_rows N        bottom lines left alone (default: an eighth of the screen)
//   fail init          the start returns -1
// Without a framebuffer description the preview paints nothing. Journal: "init CAMERA",
// "init CAMERA failed", "frame" once per start after the first painted frame, "deinit".

#include "hwsim.h"

#include "host_root.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const char kModule[] = "camera";

struct Display {
    long width = 0;
    long height = 0;
    long bpp = 0;
    long line_bytes = 0;
    long keep_rows = -1;
    std::string path = "/dev/graphics/fb0";
    std::string host_path;  // resolved at the start: the preview keeps to the phone it began on
};

struct Preview {
    std::thread painter;
    std::atomic<bool> run{false};
};

std::mutex g_mutex;
Preview* g_preview = new Preview;  // never freed: a painter may still run when the process ends

bool ReadScript(Display* display)
{
    bool fail = false;
    for (const hwsim::Line& line : hwsim::LoadScript(kModule)) {
        bool ok = true;
        if (line.Key() == "framebuffer") {
            ok = line.ArgCount() == 1;
            display->path = line.Arg(0);
        } else if (line.Key() == "keep_rows") {
            ok = line.Int(0, 0, 8192, &display->keep_rows);
        } else if (line.Key() == "fail" && line.Arg(0) == "init") {
            fail = true;
        } else {
            ok = false;
        }
        if (!ok)
            hwsim::JournalBadLine(kModule, line);
    }
    return !fail;
}

// The geometry from the framebuffer's description; false when it has none usable.
bool ReadGeometry(Display* d)
{
    char rel[PATH_MAX];
    char path[PATH_MAX];
    if (snprintf(rel, sizeof rel, "/.sim%s/desc", d->path.c_str()) >= (int)sizeof rel ||
        !host_device_path(rel, path, sizeof path))
        return false;
    FILE* f = fopen(path, "r");
    if (!f)
        return false;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        char key[32];
        long value;
        if (sscanf(line, "%31s %ld", key, &value) != 2)
            continue;
        long* field = !strcmp(key, "xres")          ? &d->width
                      : !strcmp(key, "yres")        ? &d->height
                      : !strcmp(key, "bpp")         ? &d->bpp
                      : !strcmp(key, "line_length") ? &d->line_bytes
                                                    : nullptr;
        if (field)
            *field = value;
    }
    fclose(f);
    char fb[PATH_MAX];
    if (!host_device_path(d->path.c_str(), fb, sizeof fb))
        return false;
    d->host_path = fb;
    if (d->line_bytes == 0)
        d->line_bytes = d->width * d->bpp / 8;
    return (d->bpp == 16 || d->bpp == 32) && d->width > 0 && d->width <= 8192 && d->height > 0 &&
           d->height <= 8192 && d->line_bytes >= d->width * d->bpp / 8 && d->line_bytes <= 65536;
}

uint32_t BarColour(long index)
{
    static const uint32_t kBars[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                     0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
    return kBars[index % 8];
}

void PutPixel(uint8_t* at, long bpp, uint32_t argb)
{
    if (bpp == 32) {
        at[0] = (uint8_t)(argb >> 16);
        at[1] = (uint8_t)(argb >> 8);
        at[2] = (uint8_t)argb;
        at[3] = (uint8_t)(argb >> 24);
        return;
    }
    uint16_t rgb565 = (uint16_t)(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
    at[0] = (uint8_t)rgb565;
    at[1] = (uint8_t)(rgb565 >> 8);
}

// One frame on every whole page of the file.
bool PaintFrame(const Display& d, int camera, long shift)
{
    int fd = open(d.host_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    long line_bytes = d.line_bytes;
    long page_bytes = line_bytes * d.height;
    long pages = fstat(fd, &st) == 0 ? (long)(st.st_size / page_bytes) : 0;
    long rows = d.height - (d.keep_rows < 0 ? d.height / 8 : std::min(d.keep_rows, d.height));
    long bar = std::max(1L, (camera == 0 ? d.width : rows) / 8);
    std::vector<uint8_t> line(line_bytes);  // the padding past the pixels stays 0
    for (long y = 0; y < rows; ++y) {
        for (long x = 0; x < d.width; ++x)
            PutPixel(&line[x * d.bpp / 8], d.bpp, BarColour(((camera == 0 ? x : y) + shift) / bar));
        for (long page = 0; page < pages && page < 2; ++page)
            if (pwrite(fd, line.data(), line_bytes, page * page_bytes + y * line_bytes) != line_bytes)
                break;
    }
    close(fd);
    return pages > 0;
}

void Paint(Display d, int camera)
{
    bool noted = false;
    for (long frame = 0; g_preview->run; ++frame) {
        if (PaintFrame(d, camera, frame * 4) && !noted) {
            hwsim::Journal(kModule, "frame");
            noted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void StopPreview()
{
    g_preview->run = false;
    if (g_preview->painter.joinable())
        g_preview->painter.join();
}

}  // namespace

// A variant lacking an entry point keeps it hidden, out of the loader's reach.
#ifdef CAMERA_NO_INIT
#define INIT_VISIBILITY "hidden"
#else
#define INIT_VISIBILITY "default"
#endif
#ifdef CAMERA_NO_DEINIT
#define DEINIT_VISIBILITY "hidden"
#else
#define DEINIT_VISIBILITY "default"
#endif

extern "C" __attribute__((visibility(INIT_VISIBILITY))) int eng_tst_camera_init(int camera)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    StopPreview();
    Display display;
    bool ok = ReadScript(&display) && (camera == 0 || camera == 1);
#ifdef CAMERA_INIT_FAILS
    ok = false;
#endif
    hwsim::Journal(kModule, ok ? "init %d" : "init %d failed", camera);
    if (!ok)
        return -1;
    if (ReadGeometry(&display)) {
        g_preview->run = true;
        g_preview->painter = std::thread(Paint, display, camera);
    }
    return 0;
}

extern "C" __attribute__((visibility(DEINIT_VISIBILITY))) void eng_tst_camera_deinit(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    StopPreview();
    hwsim::Journal(kModule, "deinit");
}
