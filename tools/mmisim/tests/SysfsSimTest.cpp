// The simulated sysfs nodes, FM device, block devices and mounts behind the device seam.
#include "support/SimRoot.h"

#include <android_host/devsim.h>
#include "platform/fm_ioctl.h"
#include "nodes.h"
#include "platform/sysfs.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>

namespace {

class SysfsSimTest : public ::testing::Test {
protected:
    // Reads the host file directly, not through the seam, so looking at a value neither takes a
    // scripted one nor adds to the journal. A missing file gives an empty string.
    std::string Text(const std::string& rel)
    {
        std::ifstream in(m_sim.Path(rel));
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    SimRoot m_sim;
};

TEST_F(SysfsSimTest, WriteReplacesTheWholeValueAndIsJournalled)
{
    // Set from the simulator's side, so this value does not count as a write: the journal below
    // starts with 7.
    ASSERT_EQ(sim_node_set(m_sim.Root(), "/sys/class/leds/red/brightness", "255\n", -1), 0);
    ASSERT_EQ(sysfs_write_int("/sys/class/leds/red/brightness", 7), 0);
    // Length 2 includes the terminating zero, which the journal shows as \0.
    ASSERT_EQ(sysfs_write("/sys/class/leds/red/brightness", "0", 2), 0);
    // The smallest int, written as a difference because 2147483648 does not fit an int and so
    // cannot simply be negated. With its sign it takes 11 characters.
    ASSERT_EQ(sysfs_write_int("/sys/class/leds/red/brightness", -2147483647 - 1), 0);
    EXPECT_EQ(Text("/sys/class/leds/red/brightness"), "-2147483648") << "not \"-21474836485\\n\"";
    EXPECT_EQ(Text("/.sim/sysfs.journal"), "/sys/class/leds/red/brightness 7\n"
                                           "/sys/class/leds/red/brightness 0\\0\n"
                                           "/sys/class/leds/red/brightness -2147483648\n");
    char writes[256];
    EXPECT_EQ(sim_node_writes(m_sim.Root(), "/sys/class/leds/red/brightness", writes, sizeof writes), 3);
    EXPECT_EQ(sysfs_write("/sys/class/leds/none/brightness", "1", 1), SYSFS_OPEN_FAILED)
        << "nodes are never created by writing";
}

TEST_F(SysfsSimTest, ReadsAtOffsetZeroTakeScriptedValuesInTurn)
{
    const char* node = "sys/class/switch/h2w/state";  // relative: resolves from "/"
    ASSERT_EQ(sim_node_set(m_sim.Root(), node, "0\n", -1), 0);
    const char* script[] = {"1\n", "!EIO", "12345678901234\n"};
    // An entry that starts with "!" is a failure with that errno, the others are values.
    ASSERT_EQ(sim_node_script(m_sim.Root(), "/sys/class/switch/h2w/state", script, 3), 0);
    int fd = dev_open(node, O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    char buf[9];
    // Reading at offset 0 takes the next entry, here "1\n", and leaves the position after the byte
    // read. The plain reads that follow stay within this entry: one byte, then 0 for its end.
    EXPECT_EQ(dev_pread(fd, buf, 1, 0), 1);
    EXPECT_EQ(buf[0], '1');
    EXPECT_EQ(dev_read(fd, buf, 8), 1) << "the rest of the same value";
    EXPECT_EQ(buf[0], '\n');
    EXPECT_EQ(dev_read(fd, buf, 8), 0) << "end of the value";
    errno = 0;
    // Back at offset 0, so the second entry is due and the read fails.
    EXPECT_EQ(dev_pread(fd, buf, 8, 0), -1);
    EXPECT_EQ(errno, EIO);
    dev_close(fd);

    char text[9];
    // The buffer has 9 bytes and one is kept for the terminating zero, so 8 of the 14 digits
    // arrive.
    EXPECT_EQ(sysfs_read(node, text, sizeof text), 8) << "cut at the buffer";
    EXPECT_STREQ(text, "12345678");
    EXPECT_EQ(sysfs_read(node, text, sizeof text), 8) << "the script is over: its last value stays";
    EXPECT_STREQ(text, "12345678");
}

TEST_F(SysfsSimTest, DescriptionsLimitModesAndFailures)
{
    // An errno of 0 means that the step must succeed. The flags matter as much as the mode: a
    // read-only node refuses O_RDWR at open, but opened with O_RDONLY it fails only at the write,
    // with EBADF.
    struct {
        const char* desc;
        int flags;
        int openErrno, readErrno, writeErrno;
    } const table[] = {
        {"kind sysfs\nmode ro\n", O_RDWR, EACCES, 0, 0},
        {"kind sysfs\nmode wo\n", O_RDONLY, EACCES, 0, 0},
        {"kind sysfs\nmode ro\n", O_RDONLY, 0, 0, EBADF},
        {"kind sysfs\nfail_read ENODEV\n", O_RDWR, 0, ENODEV, 0},
        {"kind sysfs\nfail_write EINVAL\n", O_RDWR, 0, 0, EINVAL},
    };
    const char* node = "/sys/class/power_supply/battery/stop_charge";
    ASSERT_EQ(sim_node_set(m_sim.Root(), node, "0", -1), 0);
    for (const auto& row : table) {
        // Replaces the description of the row before; the node and its value stay.
        ASSERT_EQ(sim_node_describe(m_sim.Root(), node, row.desc), 0);
        errno = 0;
        int fd = dev_open(node, row.flags, 0);
        if (row.openErrno) {
            EXPECT_EQ(fd, -1) << row.desc;
            EXPECT_EQ(errno, row.openErrno) << row.desc;
            continue;
        }
        ASSERT_GE(fd, 0) << row.desc;
        char buf[4];
        errno = 0;
        // The value is "0" without a newline, so a successful read returns exactly 1.
        EXPECT_EQ(dev_read(fd, buf, sizeof buf), row.readErrno ? -1 : 1) << row.desc;
        if (row.readErrno) {
            EXPECT_EQ(errno, row.readErrno) << row.desc;
        }
        errno = 0;
        EXPECT_EQ(dev_write(fd, "1", 1), row.writeErrno ? -1 : 1) << row.desc;
        if (row.writeErrno) {
            EXPECT_EQ(errno, row.writeErrno) << row.desc;
        }
        dev_close(fd);
    }
}

TEST_F(SysfsSimTest, FmDeviceAnswersItsFiveRequestsFromTheDescription)
{
    ASSERT_EQ(sim_node_set(m_sim.Root(), FM_DEVICE, "", 0), 0);
    // The device finds 1035 and reports 1050 whatever it is asked, and refuses to tune.
    ASSERT_EQ(sim_node_describe(m_sim.Root(), FM_DEVICE, "kind fm\nseek 1035\nrssi 1050\nfail tune\n"), 0);
    int fd = dev_open(FM_DEVICE, O_RDWR, 0);
    ASSERT_GE(fd, 0);
    struct fm_tune_parm tune = {0, 1, 1, 0, 875};
    struct fm_seek_parm seek = {0, 1, 1, 0, 1, 4, 875};
    int rssi = 0, type = 0;
    EXPECT_EQ(dev_ioctl(fd, FM_IOCTL_POWERUP, &tune), 0);
    EXPECT_EQ(dev_ioctl(fd, FM_IOCTL_SEEK, &seek), 0);
    // The answer comes back in the caller's structure, while the log below keeps the 875 that was
    // asked for.
    EXPECT_EQ(seek.freq, 1035);
    tune.freq = seek.freq;
    EXPECT_EQ(dev_ioctl(fd, FM_IOCTL_TUNE, &tune), -1);
    EXPECT_EQ(dev_ioctl(fd, FM_IOCTL_GETRSSI, &rssi), 0);
    EXPECT_EQ(rssi, 1050);
    EXPECT_EQ(dev_ioctl(fd, FM_IOCTL_POWERDOWN, &type), 0);
    // A request the device does not know gets ENOTTY and leaves no line in the log.
    EXPECT_EQ(dev_ioctl(fd, 0xc004f5ffUL, &type), -1);
    EXPECT_EQ(errno, ENOTTY);
    dev_close(fd);
    // The refused tune is logged like the others: requests are recorded even when they fail.
    EXPECT_EQ(Text("/.sim/dev/fm/log"), "powerup band=1 space=1 hilo=0 freq=875\n"
                                        "seek band=1 space=1 hilo=0 dir=1 th=4 freq=875\n"
                                        "tune band=1 space=1 hilo=0 freq=1035\n"
                                        "rssi\n"
                                        "powerdown 0\n");
}

TEST_F(SysfsSimTest, MountsAreRecordedAndNeverReachTheSystem)
{
    ASSERT_EQ(sim_node_set(m_sim.Root(), "/dev/block/mmcblk1p1", "", 0), 0);
    // Creates the mount point. "/nowhere" is left out on purpose and gives ENOENT.
    ASSERT_EQ(sim_node_folder(m_sim.Root(), "/sdcard"), 0);
    EXPECT_EQ(dev_mount("/dev/block/mmcblk1p1", "/sdcard", "vfat", 0, NULL), 0);
    EXPECT_EQ(dev_mount("/dev/block/mmcblk1p1", "/nowhere", "vfat", 0, NULL), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(sim_node_describe(m_sim.Root(), "/dev/block/mmcblk1p1", "kind block\nmount_errno EINVAL\n"), 0);
    EXPECT_EQ(dev_mount("/dev/block/mmcblk1p1", "/sdcard", "vfat", 0, NULL), -1);
    EXPECT_EQ(errno, EINVAL);
    // The last column is the errno of the attempt: 0 for success, 2 for ENOENT, 22 for EINVAL.
    // Failed mounts are logged too.
    EXPECT_EQ(Text("/.sim/mount.log"), "/dev/block/mmcblk1p1 /sdcard vfat 0 0\n"
                                       "/dev/block/mmcblk1p1 /nowhere vfat 0 2\n"
                                       "/dev/block/mmcblk1p1 /sdcard vfat 0 22\n");
}

TEST_F(SysfsSimTest, BlockDeviceCanTakeAWhileToAppear)
{
    const char* dev = "/dev/block/platform/sdio_sd/mmcblk1p1";
    ASSERT_EQ(sim_node_set(m_sim.Root(), dev, "", 0), 0);
    // The count is used up by opening: two attempts see ENOENT as if the node were missing, the
    // third gets a descriptor.
    ASSERT_EQ(sim_node_describe(m_sim.Root(), dev, "kind block\nfail_opens 2\n"), 0);
    EXPECT_EQ(dev_open(dev, O_RDONLY, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dev_open(dev, O_RDONLY, 0), -1);
    int fd = dev_open(dev, O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    dev_close(fd);
}

// The simulator's command line sets, scripts and reports nodes of a phone it made.
TEST(MmisimNodesTest, CommandLineSetsScriptsAndReportsNodes)
{
    SimRoot sim;
    std::string root = sim.Path("/phone");
    // Runs the built program through the shell and returns the status of system(), 0 on success.
    // The single quotes keep the backslashes of '0\n' from the shell, so the program itself turns
    // them into a newline.
    auto mmisim = [](const std::string& args) {
        return system((std::string("'") + MMISIM_PATH + "' " + args).c_str());
    };
    ASSERT_EQ(mmisim("new '" + root + "'"), 0);
    ASSERT_EQ(mmisim("node '" + root + "' /sys/class/switch/h2w/state '0\\n'"), 0);
    ASSERT_EQ(mmisim("script '" + root + "' /sys/class/switch/h2w/state '1\\n' '!EIO'"), 0);
    // Points this process at the phone that the separate mmisim processes prepared, so both sides
    // work on the same files.
    devroot_set(root.c_str());
    char text[8];
    // The script goes before the value set earlier: "1\n" arrives, not "0\n", and the next read
    // meets !EIO.
    EXPECT_EQ(sysfs_read("/sys/class/switch/h2w/state", text, sizeof text), 2);
    EXPECT_STREQ(text, "1\n");
    EXPECT_EQ(sysfs_read("/sys/class/switch/h2w/state", text, sizeof text), -1);
    EXPECT_EQ(sysfs_write_int("/sys/class/leds/red/brightness", 200), 0) << "a healthy phone's LED";
    devroot_set(sim.Root());
    std::string out = sim.Path("/writes.txt");
    ASSERT_EQ(mmisim("writes '" + root + "' /sys/class/leds/red/brightness > '" + out + "'"), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "200");
}

}  // namespace
