// eMMC, SD card and USB OTG.
#include "support/DeviceNodes.h"

#include "device_tests/storage.h"

#include "../../../android/tests/hwsim_test_util.h"

#include <filesystem>
#include <functional>
#include <stdlib.h>

namespace {

class StorageTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The SD card test gets the card folder from this variable. It belongs to the whole
        // process, so TearDown removes it again.
        setenv("SECONDARY_STORAGE", SD_MOUNT_POINT, 1);
    }
    void TearDown() override
    {
        unsetenv("SECONDARY_STORAGE");
        DeviceTest::TearDown();
    }
};

TEST_F(StorageTest, EmmcCapacityInGigabytes)
{
    // Sizes are counts of 512-byte sectors: 2097152 * 512 = 1073741824 bytes, which is 1.00 GB,
    // and 30535680 / 2097152 = 14.56. The row without eMMC comes last because it deletes the
    // device folder, which the loop doesn't restore.
    struct {
        const char* what;
        const char* size;  // NULL: no eMMC at all
        int verdict;
        const char* row3;
        int row3Color;
    } const table[] = {
        {"two binary gigabytes' worth of sectors... one GB", "2097152\n", RESULT_PASS,
         "内部存储容量: 1.00 GB", UI_COLOR_PASS},
        {"a 16 GB part", "30535680", RESULT_PASS, "内部存储容量: 14.56 GB", UI_COLOR_PASS},
        {"size unreadable", "", RESULT_FAIL, "测试失败!", UI_COLOR_FAIL},
        {"no eMMC", nullptr, RESULT_FAIL, "测试失败!", UI_COLOR_FAIL},
    };
    for (const auto& row : table) {
        if (row.size)
            Set(EMMC_SIZE, row.size);
        else
            std::filesystem::remove_all(m_sim.Path(EMMC_BLOCK));
        // Clears the record, so that a verdict stored by the previous row can't satisfy the check
        // below.
        get_result_record(45)->result = RESULT_UNTESTED;
        EXPECT_EQ(test_emmc_start(), row.verdict) << row.what;
        EXPECT_EQ(Stored(45), row.verdict) << row.what;
        // Row 2 tells just whether the part is there. An empty size is not NULL, so that row still
        // expects the green "present" text although the test fails.
        EXPECT_TRUE(RowShows(2, row.size ? UI_COLOR_PASS : UI_COLOR_FAIL,
                             row.size ? "卡状态:有内部存储卡" : "卡状态:无内部存储卡"))
            << row.what;
        EXPECT_TRUE(RowShows(3, row.row3Color, row.row3)) << row.what;
    }
    // The last row drew this text in the fail colour, so asking for it in the pass colour must not
    // match.
    EXPECT_FALSE(RowShows(3, UI_COLOR_PASS, "测试失败!")) << "the comparison sees colours";
}

TEST_F(StorageTest, SdCardSizeMountAndReadBack)
{
    EXPECT_EQ(test_sdcard_start(), RESULT_PASS);
    EXPECT_EQ(Stored(14), RESULT_PASS);
    EXPECT_TRUE(RowShows(3, UI_COLOR_PASS, "检测到存储卡"));
    EXPECT_TRUE(RowShows(5, UI_COLOR_PASS, "7580 MB"));
    EXPECT_TRUE(RowShows(7, UI_COLOR_PASS, "测试成功!"));
    // The card is mounted through its platform path, and the mount point is the folder named by
    // SECONDARY_STORAGE.
    EXPECT_EQ(FileText("/.sim/mount.log"),
              "/dev/block/platform/sdio_sd/mmcblk1p1 /storage/sdcard0 vfat 0 0\n");
    std::string check = FileText(SD_MOUNT_POINT "/test.txt");
    ASSERT_EQ(check.size(), 512u);
    // The check file holds the bytes 0 to 255 twice. Without the cast, bytes from 128 up could
    // compare as negative numbers.
    for (size_t i = 0; i < check.size(); ++i)
        ASSERT_EQ((unsigned char)check[i], i % 256) << i;
}

TEST_F(StorageTest, SdCardFailures)
{
    // The message row tells how far the test came: 3 for detection, 4 for the size, 6 for the read
    // and write check. The final failure text follows one row below, so a missing card shows on
    // rows 3 and 4.
    struct {
        const char* what;
        std::function<void()> setup;
        int messageRow;
        const char* message;
    } const table[] = {
        {"no card", [this] { Remove(SD_PARTITION); }, 3, "未检测到存储卡"},
        {"size unreadable", [this] { Script(SD_SIZE, {"!EIO"}); }, 4, "存储卡容量检测失败!"},
        {"size empty", [this] { Set(SD_SIZE, ""); }, 4, "存储卡容量检测失败!"},
        {"no storage variable", [] { unsetenv("SECONDARY_STORAGE"); }, 6, "读写测试失败!"},
        {"card folder missing",
         [this] { std::filesystem::remove_all(m_sim.Path(SD_MOUNT_POINT)); }, 6, "读写测试失败!"},
    };
    for (const auto& row : table) {
        // Restores the nodes that the previous row removed or changed, and the next line the
        // variable, so each row has a single cause of failure.
        ASSERT_EQ(sim_install_nodes(Root()), 0);
        setenv("SECONDARY_STORAGE", SD_MOUNT_POINT, 1);
        row.setup();
        EXPECT_EQ(test_sdcard_start(), RESULT_FAIL) << row.what;
        EXPECT_EQ(Stored(14), RESULT_FAIL) << row.what;
        EXPECT_TRUE(RowShows(row.messageRow, UI_COLOR_FAIL, row.message)) << row.what;
        EXPECT_TRUE(RowShows(row.messageRow + 1, UI_COLOR_FAIL, "测试失败!")) << row.what;
    }
}

TEST_F(StorageTest, SdCardSlowToAppearIsWaitedForSixTimes)
{
    Describe(SD_PLATFORM_PARTITION, "kind block\nfail_opens 5\n");
    EXPECT_EQ(test_sdcard_start(), RESULT_PASS) << "the sixth attempt finds it";
    // Sets the count of opens from the first run back to 0, so that the six failures described
    // next start from the beginning.
    Set("/.sim/dev/block/platform/sdio_sd/mmcblk1p1/opens", "0");
    Describe(SD_PLATFORM_PARTITION, "kind block\nfail_opens 6\n");
    EXPECT_EQ(test_sdcard_start(), RESULT_FAIL);
    // Row 6 and not row 4 as with no card: the node behind SD_PARTITION is still there, and just
    // the platform node fails to open.
    EXPECT_TRUE(RowShows(6, UI_COLOR_FAIL, "测试失败!"));
}

TEST_F(StorageTest, FailedMountLeavesTheVerdictToTheReadBack)
{
    Describe(SD_PLATFORM_PARTITION, "kind block\nmount_errno EINVAL\n");
    // The card folder exists in the simulated root even without a mount, so the check file can be
    // written and read back. That check decides, not the result of the mount.
    EXPECT_EQ(test_sdcard_start(), RESULT_PASS);
}

TEST_F(StorageTest, SdPretestMountsDirectlyAndChecksTheCard)
{
    EXPECT_EQ(test_sdcard_pretest(), RESULT_PASS);
    // The pre-test uses the short device path and /sdcard, not the platform path and folder of the
    // full test.
    EXPECT_EQ(FileText("/.sim/mount.log"), "/dev/block/mmcblk1p1 /sdcard vfat 0 0\n");
    Remove(SD_PARTITION);
    EXPECT_EQ(test_sdcard_pretest(), RESULT_FAIL);
    EXPECT_EQ(Stored(14), RESULT_FAIL);
}

TEST_F(StorageTest, OtgHostWithStickLeavesTheVerdictToTheOperator)
{
    int verdict;
    {
        // The operator judges once the stick is shown.
        ScriptedKeys keys({KEY_VOLUMEDOWN}, [this] {
            // The key waits for the capacity text, so the row checks below can't run into a test
            // that ended before drawing it.
            hwsim_test::WaitFor([this] { return RowShows(6, UI_COLOR_PASS, "U盘容量: 3824 MB"); }, 30000);
        });
        verdict = test_otg_start();
    }
    EXPECT_EQ(verdict, RESULT_PASS);
    EXPECT_EQ(Stored(25), RESULT_PASS);
    EXPECT_TRUE(RowShows(3, UI_COLOR_PASS, "OTG线已插入"));
    EXPECT_TRUE(RowShows(4, UI_COLOR_PASS, "HOST端")) << "drawn after the buttons, still green";
    EXPECT_TRUE(RowShows(5, UI_COLOR_PASS, "检测到U盘"));
    EXPECT_TRUE(RowShows(6, UI_COLOR_PASS, "U盘容量: 3824 MB"));
}

TEST_F(StorageTest, OtgWithoutSupportEndsAsBack)
{
    Set(OTG_SUPPORT, "0\n");
    EXPECT_EQ(test_otg_start(), RESULT_BACK);
    // Going back is not a verdict, so the record stays untested.
    EXPECT_EQ(Stored(25), RESULT_UNTESTED);
    EXPECT_EQ(ui_pass_blocked, 0) << "cleared once the worker is joined";
}

TEST_F(StorageTest, OtgWithoutStickBlocksPassUntilOneComes)
{
    std::filesystem::remove_all(m_sim.Path(USB_STICK));
    int verdict;
    {
        // Pass is ignored while the stick is missing; once attached it counts.
        std::thread keys([this] {
            // Waits for both conditions: pass is blocked, and the test is ready to take a key.
            hwsim_test::WaitFor([] { return ui_pass_blocked == 1 && ui_key_waiters() > 0; }, 30000);
            ui_queue_key(KEY_VOLUMEDOWN);
            ui_queue_key(KEY_VIR_PASS);
            // Both taken and the test back at its wait: they were handled while the stick was missing.
            hwsim_test::WaitFor([] { return ui_keys_queued() == 0 && ui_key_waiters() > 0; }, 30000);
            // Writing the size makes the stick appear: 7831552 sectors / 2048 = 3824 MB.
            Set(USB_STICK_SIZE, "7831552\n");
            // A key queued before the block is lifted would be ignored like the first two, and the
            // test would then wait without end.
            hwsim_test::WaitFor([] { return ui_pass_blocked == 0; }, 30000);
            ui_queue_key(KEY_VOLUMEDOWN);
        });
        verdict = test_otg_start();
        // The thread must be joined before it goes out of scope, or std::terminate is called.
        keys.join();
    }
    EXPECT_EQ(verdict, RESULT_PASS);
}

TEST_F(StorageTest, OtgCableMissingFor30SecondsFails)
{
    // "hign" is the status without a cable and "low" the one with it. No key is queued, so the
    // failure has to come from the countdown.
    Set(OTG_STATUS, "hign");
    EXPECT_EQ(test_otg_start(), RESULT_FAIL);
    EXPECT_EQ(Stored(25), RESULT_FAIL);
    EXPECT_TRUE(RowShows(3, UI_COLOR_FAIL, "未检测到U盘"));
    EXPECT_EQ(ui_pass_blocked, 0);
}

TEST_F(StorageTest, OtgCablePluggedAfterTenSecondsKeepsTheTestGoing)
{
    Set(OTG_STATUS, "hign");
    int verdict;
    {
        std::thread plug([this] {
            hwsim_test::WaitFor([] { return ui_pass_blocked == 1; }, 30000);  // counting down
            // Ten seconds are well inside the 30-second limit, so the countdown is running when
            // the cable comes and has to be called off.
            sleep(10);
            Set(OTG_STATUS, "low\n");
            hwsim_test::WaitFor([] { return ui_pass_blocked == 0; }, 30000);
            ui_queue_key(KEY_VOLUMEDOWN);
        });
        verdict = test_otg_start();
        plug.join();
    }
    EXPECT_EQ(verdict, RESULT_PASS);
}

}  // namespace
