// Wake locks. The kernel's nodes live under the device root: "/sys/power/wake_lock" reads as
// the names of the locks held, separated by blanks, and "/sys/power/wake_unlock" holds the last
// name released. The held set is kept in the node itself, so it outlasts the process as the
// kernel's does. A root without the nodes behaves as a kernel without wake locks (-ENOENT).

#include <hardware_legacy/power.h>

#include "host_root.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kLockNode[] = "/sys/power/wake_lock";
const char kUnlockNode[] = "/sys/power/wake_unlock";
const size_t kMaxNode = 64 * 1024;

std::mutex g_mutex;

int OpenNode(const char* node, int flags)
{
    char path[PATH_MAX];
    if (!host_device_path(node, path, sizeof path))
        return -ENAMETOOLONG;
    int fd = open(path, flags | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

int ReadHeld(std::vector<std::string>* held)
{
    int fd = OpenNode(kLockNode, O_RDONLY);
    if (fd < 0)
        return fd;
    std::string text(kMaxNode, '\0');
    ssize_t n = read(fd, &text[0], text.size());
    close(fd);
    if (n < 0)
        return -EIO;
    text.resize(n);
    std::istringstream in(text);
    for (std::string name; in >> name;)
        held->push_back(name);
    return 0;
}

int WriteNode(const char* node, const std::string& text)
{
    int fd = OpenNode(node, O_WRONLY | O_TRUNC);
    if (fd < 0)
        return fd;
    ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    return n == (ssize_t)text.size() ? 0 : -EIO;
}

int WriteHeld(const std::vector<std::string>& held)
{
    std::string text;
    for (const std::string& name : held)
        text += (text.empty() ? "" : " ") + name;
    return WriteNode(kLockNode, text.empty() ? text : text + "\n");
}

// A name is one word: the kernel's node separates names by blanks.
bool ValidName(const char* id)
{
    return id && *id && !strpbrk(id, " \t\n");
}

// Takes (acquire) or drops a lock in the node's set; strlen(id), or a negative errno.
int ChangeLock(const char* id, bool acquire)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    std::vector<std::string> held;
    int status = ReadHeld(&held);
    if (status != 0)
        return status;
    auto found = std::find(held.begin(), held.end(), id);
    if (acquire && found != held.end())
        return (int)strlen(id);
    if (!acquire && found == held.end())
        return -EINVAL;
    if (acquire)
        held.push_back(id);
    else
        held.erase(found);
    status = acquire ? 0 : WriteNode(kUnlockNode, std::string(id) + "\n");
    if (status == 0)
        status = WriteHeld(held);
    return status != 0 ? status : (int)strlen(id);
}

}  // namespace

extern "C" int acquire_wake_lock(int lock, const char* id)
{
    if (lock != PARTIAL_WAKE_LOCK || !ValidName(id))
        return -EINVAL;
    return ChangeLock(id, true);
}

extern "C" int release_wake_lock(const char* id)
{
    return ValidName(id) ? ChangeLock(id, false) : -EINVAL;
}
