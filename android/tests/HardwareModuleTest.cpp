/*
 * Tests how a hardware module is found by id, loaded and checked. Each test builds a temporary
 * device root, installs simulated modules under chosen file names, and calls hw_get_module or its
 * by-class form. The error codes tell the stages apart: -ENOENT when no candidate file exists,
 * -EINVAL when a file was found but cannot be accepted, and -ENAMETOOLONG when the path does not
 * fit. The installer is tested as well, for the names it refuses and for the full set it puts in
 * place.
 */
#include <hardware/hardware.h>
#include <hardware/sensors.h>

#include <android_host/hwsim_install.h>
#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <vector>

using android_host::TempDeviceRoot;

namespace {

// Keeping the module apart from its file name lets a faulty one sit where a good one is expected,
// such as "badtag" installed as sensors.simboard.so.
struct Installed {
    const char* module;  // one of ours
    const char* as;      // file name under /system/lib/hw
};

}  // namespace

// The variant comes from the most specific property that names a file present, else
// "default"; the file found is the one loaded, and it must be the module asked for.
TEST(HardwareModuleTest, LoadsTheFirstVariantPresentAndChecksIt)
{
    // In "own property first" the board file is a bad module, so success proves that
    // ro.hardware.sensors was tried before ro.board.platform. In "missing" a file does exist, but
    // for gps, so the sensors lookup must give -ENOENT.
    struct {
        const char* what;
        std::vector<Installed> files;
        const char* properties;
        int expected;
    } const table[] = {
        {"default only", {{"sensors", "sensors.default.so"}}, "ro.hardware=simhw\n", 0},
        {"board platform", {{"sensors", "sensors.simboard.so"}}, "ro.board.platform=simboard\n", 0},
        {"own property first",
         {{"sensors", "sensors.mine.so"}, {"badtag", "sensors.simboard.so"}},
         "ro.hardware.sensors=mine\nro.board.platform=simboard\n", 0},
        {"a broken variant is not passed over",
         {{"badtag", "sensors.simboard.so"}, {"sensors", "sensors.default.so"}},
         "ro.board.platform=simboard\n", -EINVAL},
        {"missing", {{"sensors", "gps.default.so"}}, "", -ENOENT},
        {"wrong tag", {{"badtag", "sensors.default.so"}}, "", -EINVAL},
        {"wrong id", {{"wrongid", "sensors.default.so"}}, "", -EINVAL},
        {"no module record", {{"nohmi", "sensors.default.so"}}, "", -EINVAL},
    };
    for (const auto& row : table) {
        // A new root for each row, so files and properties of earlier rows cannot be found by
        // later ones.
        TempDeviceRoot root;
        for (const Installed& file : row.files)
            ASSERT_EQ(hwsim_install(root.Root().c_str(), file.module, file.as), 0) << row.what;
        root.Write("/system/build.prop", row.properties);
        // Starts as null so that the check below shows the call stored a result.
        const hw_module_t* module = nullptr;
        EXPECT_EQ(hw_get_module(SENSORS_HARDWARE_MODULE_ID, &module), row.expected) << row.what;
        if (row.expected == 0) {
            ASSERT_NE(module, nullptr) << row.what;
            EXPECT_EQ(module->tag, (uint32_t)HARDWARE_MODULE_TAG);
            EXPECT_STREQ(module->id, SENSORS_HARDWARE_MODULE_ID);
            EXPECT_STREQ(module->name, "Simulated sensors") << row.what;
            EXPECT_NE(module->dso, nullptr);
        }
    }
}

TEST(HardwareModuleTest, AFileThatIsNoLibraryDoesNotLoad)
{
    TempDeviceRoot root;
    // The file name matches, so the search succeeds and the failure comes from loading; hence
    // -EINVAL and not -ENOENT.
    root.Write("/system/lib/hw/sensors.default.so", "not a shared object");
    const hw_module_t* module = nullptr;
    EXPECT_EQ(hw_get_module(SENSORS_HARDWARE_MODULE_ID, &module), -EINVAL);
}

// A path that does not fit is refused, never cut down to some other file's name.
TEST(HardwareModuleTest, RefusesOverLongPaths)
{
    TempDeviceRoot root;
    ASSERT_EQ(hwsim_install(root.Root().c_str(), "sensors", "sensors.default.so"), 0);
    const hw_module_t* module = nullptr;
    // An id of 4090 characters is still below Linux's PATH_MAX of 4096, but "/system/lib/hw/" adds
    // 15 and takes the path past it. At 5000 the id is too long by itself.
    for (size_t len : {4090, 5000}) {
        std::string id(len, 's');
        EXPECT_EQ(hw_get_module(id.c_str(), &module), -ENAMETOOLONG) << len;
    }
}

TEST(HardwareModuleTest, RefusesMissingArguments)
{
    TempDeviceRoot root;
    ASSERT_EQ(hwsim_install(root.Root().c_str(), "sensors", "sensors.default.so"), 0);
    const hw_module_t* module = nullptr;
    EXPECT_EQ(hw_get_module(nullptr, &module), -EINVAL);
    EXPECT_EQ(hw_get_module(SENSORS_HARDWARE_MODULE_ID, nullptr), -EINVAL);
}

TEST(HardwareModuleTest, ByClassNamesClassAndInstance)
{
    TempDeviceRoot root;
    ASSERT_EQ(hwsim_install(root.Root().c_str(), "sensors", "sensors.primary.default.so"), 0);
    const hw_module_t* module = nullptr;
    // Class and instance join as "sensors.primary", which matches sensors.primary.default.so. The
    // plain lookup below wants sensors.default.so and must not settle for the instance's file.
    EXPECT_EQ(hw_get_module_by_class(SENSORS_HARDWARE_MODULE_ID, "primary", &module), 0);
    EXPECT_EQ(hw_get_module(SENSORS_HARDWARE_MODULE_ID, &module), -ENOENT);
}

TEST(HardwareModuleTest, InstallRefusesNamesWithFolders)
{
    TempDeviceRoot root;
    // Cleared so that the EINVAL seen below must have been set by the call.
    errno = 0;
    EXPECT_EQ(hwsim_install(root.Root().c_str(), "../sensors", "sensors.default.so"), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(hwsim_install(root.Root().c_str(), "sensors", "../../etc/x.so"), -1);
    EXPECT_EQ(hwsim_install(root.Root().c_str(), "nosuchmodule", "x.so"), -1);
    // A well-formed but unknown module name is told apart from a malformed one, which gives
    // EINVAL.
    EXPECT_EQ(errno, ENOENT);
}

TEST(HardwareModuleTest, AHealthyPhoneHasEveryModule)
{
    TempDeviceRoot root;
    ASSERT_EQ(hwsim_install_all(root.Root().c_str(), "simboard"), 0);
    for (const char* id : {"sensors", "bluetooth", "gps"}) {
        const hw_module_t* module = nullptr;
        EXPECT_EQ(hw_get_module(id, &module), 0) << id;
    }
    // Camera tests open this library directly with dlopen, so here only the presence of its file
    // is checked, not a lookup by id.
    EXPECT_NE(root.Read("/system/lib/hw/camera.simboard.so"), "<missing>");
}
