/*
 * Builds and inspects the file tree that stands for a phone's device nodes. A node's value is a
 * plain file at its path below the root, while its script and description lie in a folder named
 * after that path under DEVSIM_DIR. Setters go through one writer that creates missing parent
 * folders, so nodes can be set in any order. Writes made to nodes are read back from a single
 * journal shared by all of them, filtered by path.
 */
#include "nodes.h"

#include <android_host/devsim.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace {

std::string under(const char* root, const char* path)
{
    return std::string(root) + (path[0] == '/' ? "" : "/") + path;
}

// Creates dir and its missing parents from the top down: "/tmp/r/sys" makes "/tmp", "/tmp/r", then
// the whole path. The search starts at 1 so that the leading slash does not yield an empty first
// part.
int make_folders(const std::string& dir)
{
    for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
        std::string part = dir.substr(0, pos);
        // An existing folder is no failure, which lets calls for the same tree be repeated.
        if (mkdir(part.c_str(), 0755) < 0 && errno != EEXIST)
            return -1;
        if (pos == std::string::npos)
            return 0;
    }
}

// file must contain a slash, as its parent folder is what comes before the last one. how is the
// fopen mode: "wb" replaces the content, "ab" adds to it.
int write_file(const std::string& file, const char* data, size_t size, const char* how)
{
    if (make_folders(file.substr(0, file.rfind('/'))) < 0)
        return -1;
    FILE* f = fopen(file.c_str(), how);
    if (!f)
        return -1;
    size_t n = fwrite(data, 1, size, f);
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors that show up only when buffered data is flushed.
    return fclose(f) == 0 && n == size ? 0 : -1;
}

std::string sim_file(const char* root, const char* path, const char* leaf)
{
    return std::string(root) + DEVSIM_DIR + (path[0] == '/' ? "" : "/") + path + "/" + leaf;
}

}  // namespace

int sim_node_set(const char* root, const char* path, const char* value, long size)
{
    // A negative size means value is a C string; a value with zero bytes needs its real size.
    return write_file(under(root, path), value, size < 0 ? strlen(value) : (size_t)size, "wb");
}

// Appends one line per value to what is already queued. All lines are built before the file is
// opened, so a value that cannot be escaped leaves the script as it was.
int sim_node_script(const char* root, const char* path, const char* const* values, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        // Four characters for each byte, the length of a \xHH escape, plus the terminator.
        char escaped[4 * DEVSIM_SYSFS_MAX + 1];
        if (values[i][0] == '!') {
            lines += values[i];
        } else {
            if (devsim_escape(values[i], strlen(values[i]), escaped, sizeof escaped) < 0)
                return -1;
            lines += escaped;
        }
        lines += '\n';
    }
    return write_file(sim_file(root, path, "script"), lines.data(), lines.size(), "ab");
}

int sim_node_describe(const char* root, const char* path, const char* desc)
{
    return write_file(sim_file(root, path, "desc"), desc, strlen(desc), "wb");
}

int sim_node_folder(const char* root, const char* path)
{
    return make_folders(under(root, path));
}

// Returns how many writes the journal holds for path, with their values in out, one per line and
// still escaped. A journal that does not exist yet counts as no writes; -1 means it cannot be read
// or out is too small.
int sim_node_writes(const char* root, const char* path, char* out, size_t size)
{
    if (size == 0)
        return -1;
    out[0] = '\0';
    std::string journal = std::string(root) + DEVSIM_SYSFS_JOURNAL;
    // The closing space makes the whole path match: "/dev/fm " does not pick up a write to
    // "/dev/fm2".
    std::string prefix = std::string(path[0] == '/' ? "" : "/") + path + " ";
    FILE* f = fopen(journal.c_str(), "r");
    if (!f)
        return errno == ENOENT ? 0 : -1;
    int count = 0;
    size_t used = 0;
    char line[DEVSIM_SYSFS_MAX * 5];
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, prefix.c_str(), prefix.size()))
            continue;
        const char* value = line + prefix.size();
        size_t len = strlen(value);
        // Equality is refused too, as the terminator needs a byte: with size 8, 4 used and 4 more
        // to add, nothing is left for it.
        if (used + len >= size) {
            count = -1;
            break;
        }
        // Copies the terminator along; the next value overwrites it, so out is a valid string
        // after each step.
        memcpy(out + used, value, len + 1);
        used += len;
        ++count;
    }
    fclose(f);
    return count;
}

int sim_install_nodes(const char* root)
{
    // Block device sizes are in 512-byte sectors, 2048 to a MB: 15523840 / 2048 = 7580.
    static const struct {
        const char* path;
        const char* value;
    } nodes[] = {
        {"/sys/class/timed_output/vibrator/enable", "0\n"},
        {"/sys/class/backlight/plmx_backlight/max_brightness", "255\n"},
        {"/sys/class/backlight/plmx_backlight/brightness", "255\n"},
        {"/sys/class/leds/keyboard-backlight/max_brightness", "255\n"},
        {"/sys/class/leds/keyboard-backlight/brightness", "0\n"},
        {"/sys/class/leds/red/brightness", "0\n"},
        {"/sys/class/leds/green/brightness", "0\n"},
        {"/sys/class/leds/blue/brightness", "0\n"},
        {"/sys/block/mmcblk0/size", "15269888\n"},  // 7.28 GB
        {"/dev/block/mmcblk1p1", ""},
        {"/dev/block/platform/sdio_sd/mmcblk1p1", ""},
        {"/sys/block/mmcblk1/size", "15523840\n"},  // 7580 MB
        {"/sys/bus/platform/drivers/dwc_otg/is_support_otg", "1\n"},
        {"/sys/devices/20200000.usb/otg_status", "low\n"},
        {"/sys/devices/20200000.usb/mode", "Mode = 0x1\n"},
        {"/sys/block/sda/size", "7831552\n"},  // 3824 MB
        {"/sys/class/switch/h2w/state", "1\n"},
        {"/dev/fm", ""},
        {"/sys/class/power_supply/battery/health", "Good\n"},
        {"/sys/class/power_supply/usb/online", "1\n"},
        {"/sys/class/power_supply/ac/online", "0\n"},
        {"/sys/class/power_supply/battery/stop_charge", "0\n"},
        {"/sys/class/power_supply/battery/real_time_voltage", "3900\n"},
        {"/sys/class/power_supply/battery/charger_voltage", "5000\n"},
        {"/sys/class/power_supply/battery/real_time_current", "450\n"},
        {"/sys/class/power_supply/plmxfgu/fgu_current", "300\n"},
        {"/sys/power/wake_lock", ""},  // no locks held
        {"/sys/power/wake_unlock", ""},
    };
    // Size -1 takes the length from the string, so an empty value still creates an empty file. The
    // first failure ends the set-up and leaves the earlier nodes in place.
    for (const auto& n : nodes)
        if (sim_node_set(root, n.path, n.value, -1) < 0)
            return -1;
    static const char* const folders[] = {"/storage/sdcard0", "/sdcard"};
    for (const char* folder : folders)
        if (sim_node_folder(root, folder) < 0)
            return -1;
    return sim_node_describe(root, "/dev/fm", "kind fm\nseek 1035\nrssi 450\n");
}
