/*
 * Checks the storage of test verdicts byte for byte. A test starts on an empty temporary root,
 * runs configuration, creation and read in that order, saves verdicts and compares the files with
 * images built here. The program's global pcba_phone picks the array a save or lookup reaches: 0
 * the whole-phone one, 1 the board one, 2 the spot tests. Saving changes memory, and write_bin
 * brings it to the file. The later tests break one of these steps with directories, links, size
 * limits or a killed child, then check the log and what survives.
 */
#include "core/config.h"
#include "platform/devroot.h"
#include "core/result_store.h"

#include <android/log.h>
#include <android_host/log_capture.h>
#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using android_host::LogCapture;
using android_host::TempDeviceRoot;

namespace {

using EnabledMap = std::map<int, int>;  // configuration slot -> enabled value; others 0
using ResultMap = std::map<int, int>;   // case id -> result byte

// A result file's bytes: record i = {kind, i, enabled, result}, the overall verdict at 255.
std::string Image(int kind, const EnabledMap& enabled, const ResultMap& results, int verdict)
{
    std::string out(RESULT_FILE_SIZE, '\0');
    for (int i = 0; i < RESULT_RECORD_COUNT; ++i) {
        // Record i starts at byte 4 * i: case 3 takes bytes 12 to 15, with its result in byte 15.
        out[4 * i] = (char)kind;
        out[4 * i + 1] = (char)i;
        auto e = enabled.find(i);
        out[4 * i + 2] = (char)(e == enabled.end() ? 0 : e->second);
        auto r = results.find(i);
        out[4 * i + 3] = (char)(r == results.end() ? 0 : r->second);
    }
    // Byte 255 is also the result byte of record 63, as 4 * 63 + 3 = 255, so the verdict has to be
    // set after the loop or that record would overwrite it.
    out[RESULT_VERDICT_OFFSET] = (char)verdict;
    return out;
}

// Works on a copy, so the caller's map still has slot 0 for the phone file's image.
EnabledMap WithoutScreen(EnabledMap enabled)
{
    enabled.erase(0);  // a new board file never enables record 0
    return enabled;
}

// Slots missing from the map get a line too, with 0, so a case left out of a test's map is
// switched off explicitly rather than left unset.
std::string ConfigText(const EnabledMap& enabled)
{
    std::string out = "# cases in id order\n";
    for (int i = 0; i < CASE_SLOT_COUNT; ++i) {
        auto e = enabled.find(i);
        out += std::to_string(i) + "\t" + std::to_string(e == enabled.end() ? 0 : e->second) + "\tcase\n";
    }
    return out;
}

// Limits the size of files this process writes, so that a write beyond it comes back short.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // The default action of SIGXFSZ ends the process at a write past the limit, so it is
        // ignored before the limit is lowered.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Lowering the soft limit alone lets the destructor raise it again without privileges,
        // which a lowered hard limit would not.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the handler, so the small limit never meets the default signal
    // action. It covers the whole process, so the tests hold this object in a narrow block.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved;
    sighandler_t m_oldHandler;
};

class ResultStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { devroot_set(""); }

    // A new phone with an empty /productinfo.
    void Fresh()
    {
        devroot_set("");
        m_root.reset();  // the old root's end clears the environment
        // The old root has to be gone before this. Assigning over it would build the new root
        // first and destroy the old one afterwards, clearing the environment that
        // devroot_init_from_env reads next.
        m_root = std::make_unique<TempDeviceRoot>();
        devroot_init_from_env();
        m_root->MakeDirs(RESULT_DIR);
        // A global, which would otherwise carry the selector of the previous test or table row
        // over.
        pcba_phone = 0;
    }
    // Configuration, creation and read, as start-up runs them.
    void Start(const EnabledMap& enabled)
    {
        m_root->Write(PCBA_CONFIG_PATH, ConfigText(enabled));
        m_log.Clear();
        // Parsing comes first because creation copies the enabled values into new files; read_bin
        // comes last because it loads what creation left on disk.
        parse_config();
        test_result_mkdir();
        read_bin();
    }
    std::string Read(const char* path) const { return m_root->Read(path); }
    void Write(const char* path, const std::string& bytes) const { m_root->Write(path, bytes); }
    // Plants an overall verdict in the file alone; the array in memory follows with the next
    // read_bin. On a wrong size the assertion leaves this helper, not the calling test.
    void SetVerdictByte(const char* path, int verdict) const
    {
        std::string bytes = Read(path);
        ASSERT_EQ(bytes.size(), (size_t)RESULT_FILE_SIZE) << path;
        bytes[RESULT_VERDICT_OFFSET] = (char)verdict;
        Write(path, bytes);
    }
    void Symlink(const std::string& target, const char* path) const
    {
        // symlink fails on a path that exists, so whatever stands there goes first.
        remove(m_root->Path(path).c_str());
        ASSERT_EQ(symlink(target.c_str(), m_root->Path(path).c_str()), 0);
    }
    void MakeDir(const char* path) const
    {
        remove(m_root->Path(path).c_str());
        m_root->MakeDirs(path);
    }
    // Compares the start of a message, so an expected text can stop before the parts that vary. A
    // negative prio accepts any priority.
    bool Logged(const std::string& prefix, int prio = -1) const
    {
        const auto& records = m_log.Records();
        return std::any_of(records.begin(), records.end(), [&](const android_host::LogRecord& r) {
            return r.tag == "FACTORY" && (prio < 0 || r.prio == prio) && r.text.compare(0, prefix.size(), prefix) == 0;
        });
    }

    // Held by pointer so that Fresh can swap in a new root in the middle of a test, as the table
    // tests do for each row.
    std::unique_ptr<TempDeviceRoot> m_root;
    LogCapture m_log;
};

// The phone has four counted cases here, but the board three, 1, 3 and 7, because WithoutScreen
// drops slot 0.
const EnabledMap kSome = {{0, 1}, {1, 1}, {3, 1}, {7, 1}};

}  // namespace

// The pattern uses the enabled values 0, 1 and 2, so a value reduced to a flag would show as a
// wrong byte: slot 1 has to be stored as 2, not 1.
TEST_F(ResultStoreTest, NewFilesCopyTheConfiguration)
{
    EnabledMap enabled;
    for (int i = 0; i < CASE_SLOT_COUNT; ++i)
        enabled[i] = (i + 1) % 3;  // 1, 2, 0, 1, 2, 0, ...
    Start(enabled);
    EXPECT_EQ(Read(PCBA_RESULT_PATH), Image(RESULT_KIND_PCBA, WithoutScreen(enabled), {}, 0));
    EXPECT_EQ(Read(PHONE_RESULT_PATH), Image(RESULT_KIND_PHONE, enabled, {}, 0));

    // Existing files keep the configuration of the start that created them.
    Start({});
    EXPECT_EQ(Read(PCBA_RESULT_PATH), Image(RESULT_KIND_PCBA, WithoutScreen(enabled), {}, 0));
    EXPECT_EQ(Read(PHONE_RESULT_PATH), Image(RESULT_KIND_PHONE, enabled, {}, 0));
    pcba_phone = 1;
    // The second configuration disabled all slots, so the 2 in record 1 can only come from the
    // file the first start wrote. Record 2 got 0 there as well, from (2 + 1) % 3.
    EXPECT_EQ(get_result_record(2)->enabled, 0);
    EXPECT_EQ(get_result_record(1)->enabled, 2);
}

// The rows show how write_bin settles a verdict: a counted fail gives 2 even with others untested,
// passes in all counted cases give 1, and an untested case without a fail leaves the old byte. In
// the board selector row case 1 passes, 3 fails and 7 is untested, so the board goes from 0 to 2.
TEST_F(ResultStoreTest, VerdictSequencesGiveByteExactFiles)
{
    // 100 lies outside the ids 0-63 that can be stored, and no row uses it as a case id.
    const int kWrite = 100;  // a step that writes both files
    struct Step {
        int selector;
        int id;
        int verdict;
    };
    struct {
        const char* name;
        EnabledMap enabled;
        // Nonzero starting values tell a kept verdict from a newly set one: in the untested row
        // the phone's 2 stays 2, although its one stored result is a pass.
        int phoneBefore, pcbaBefore;  // overall verdict bytes before the steps
        std::vector<Step> steps;
        // Ids left out are expected to be 0. Cases 25 and 26 saved with selector 2 have to appear
        // in both maps.
        ResultMap phoneResults, pcbaResults;
        int phoneVerdict, pcbaVerdict;
    } const table[] = {
        {"all counted pass", kSome, 0, 0,
         {{0, 0, 1}, {0, 1, 1}, {0, 3, 1}, {0, 7, 1}},
         {{0, 1}, {1, 1}, {3, 1}, {7, 1}}, {}, 1, 0},
        {"one counted fail", kSome, 1, 1,
         {{0, 0, 1}, {0, 1, 2}, {0, 3, 1}, {0, 7, 1}},
         {{0, 1}, {1, 2}, {3, 1}, {7, 1}}, {}, 2, 1},
        {"untested among passes keeps the verdict", {{1, 1}, {3, 1}}, 2, 1,
         {{0, 1, 1}, {1, 3, 1}},
         {{1, 1}}, {{3, 1}}, 2, 1},
        {"clock, OTG, call and eMMC never decide", {{1, 1}, {24, 1}, {25, 1}, {26, 1}, {45, 1}}, 0, 0,
         {{0, 1, 1}, {0, 24, 2}, {0, 45, 2}, {2, 25, 2}, {2, 26, 1}},
         {{1, 1}, {24, 2}, {45, 2}, {25, 2}, {26, 1}}, {{25, 2}, {26, 1}}, 1, 0},
        {"enabled 2 does not count", {{1, 1}, {4, 2}}, 0, 0,
         {{0, 1, 1}, {0, 4, 2}},
         {{1, 1}, {4, 2}}, {}, 1, 0},
        {"a disabled case never counts", {{1, 1}}, 0, 0,
         {{0, 1, 1}, {0, 5, 2}},
         {{1, 1}, {5, 2}}, {}, 1, 0},
        {"only pass and fail are stored, only for ids 0-63", {{1, 1}}, 2, 0,
         {{0, 1, 0}, {0, 1, 4}, {0, 1, 5}, {0, 1, 3}, {0, -1, 1}, {0, 64, 2}, {1, -200, 2}},
         {}, {}, 2, 0},
        {"nothing counted keeps the verdict", {}, 0, 2,
         {{0, 1, 1}, {1, 2, 1}},
         {{1, 1}}, {{2, 1}}, 0, 2},
        {"board selector writes the board array", kSome, 0, 0,
         {{1, 3, 2}, {1, 1, 1}},
         {}, {{1, 1}, {3, 2}}, 0, 2},
        {"a retest after a written fail passes", {{1, 1}, {3, 1}}, 0, 0,
         {{1, 1, 2}, {1, 3, 1}, {0, kWrite, 0}, {1, 1, 1}},
         {}, {{1, 1}, {3, 1}}, 0, 1},
        {"spot tests land in both arrays each time", {{25, 1}, {26, 1}}, 0, 0,
         {{2, 26, 2}, {2, 25, 1}, {0, kWrite, 0}, {2, 26, 1}},
         {{25, 1}, {26, 1}}, {{25, 1}, {26, 1}}, 0, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Fresh();
        Start(row.enabled);
        SetVerdictByte(PHONE_RESULT_PATH, row.phoneBefore);
        SetVerdictByte(PCBA_RESULT_PATH, row.pcbaBefore);
        // Start has already read the files with verdict 0, so a second read brings the planted
        // bytes into memory before the steps run.
        read_bin();
        for (const Step& step : row.steps) {
            // save_result takes no array argument and goes by this global, so it has to be set
            // before the save.
            pcba_phone = (unsigned char)step.selector;
            if (step.id == kWrite) {
                // Settles the verdict once in the middle of a row. In the retest row the board's
                // byte becomes 2 here, and the final write has to turn it into 1.
                write_bin(PHONE_RESULT_PATH);
                write_bin(PCBA_RESULT_PATH);
            } else {
                save_result(step.id, step.verdict);
            }
        }
        write_bin(PHONE_RESULT_PATH);
        write_bin(PCBA_RESULT_PATH);
        // Whole images also catch changes to bytes that the steps must leave alone, such as ids,
        // enabled values and the other array's results.
        EXPECT_EQ(Read(PHONE_RESULT_PATH),
                  Image(RESULT_KIND_PHONE, row.enabled, row.phoneResults, row.phoneVerdict));
        EXPECT_EQ(Read(PCBA_RESULT_PATH),
                  Image(RESULT_KIND_PCBA, WithoutScreen(row.enabled), row.pcbaResults, row.pcbaVerdict));
    }
}

TEST_F(ResultStoreTest, LookupsFollowTheSelector)
{
    Start(kSome);
    pcba_phone = 1;
    save_result(3, RESULT_FAIL);
    // Selector 2 does not by itself make a save land in both arrays. Cases 25 and 26 do so in the
    // table above, but case 3 reaches just the whole-phone array, and the board's fail is still
    // there further down.
    pcba_phone = 2;
    save_result(3, RESULT_PASS);
    EXPECT_EQ(get_result_record(3)->result, RESULT_PASS);  // spot tests use the whole-phone array
    pcba_phone = 0;
    EXPECT_EQ(get_result_record(3)->result, RESULT_PASS);
    pcba_phone = 1;
    EXPECT_EQ(get_result_record(3)->result, RESULT_FAIL);
    EXPECT_EQ(get_result_record(3)->kind, RESULT_KIND_PCBA);
    EXPECT_EQ(get_result_record(63)->id, 63);
    // An id outside 0-63 gives a null record, so callers have to test the pointer; case_enabled
    // answers 0 for such ids instead.
    EXPECT_EQ(get_result_record(-1), nullptr);
    EXPECT_EQ(get_result_record(64), nullptr);
    EXPECT_EQ(case_enabled(7), 1);
    EXPECT_EQ(case_enabled(8), 0);
    EXPECT_EQ(case_enabled(-1), 0);
    EXPECT_EQ(case_enabled(64), 0);
    EXPECT_STREQ(result_text(0), "未测");
    EXPECT_STREQ(result_text(1), "成功");
    EXPECT_STREQ(result_text(2), "失败");
    EXPECT_STREQ(result_text(3), "不支持");
    // A value without a text of its own reads as untested, the same as 0.
    EXPECT_STREQ(result_text(9), "未测");
}

// A file that cannot be read at start-up keeps its stored verdicts, and the other file is read
// all the same.
TEST_F(ResultStoreTest, UnreadableFileIsNeverOverwritten)
{
    struct {
        const char* name;
        const char* broken;
        const char* other;
        bool asDirectory;  // else a file whose reads fail
        const char* log;
    } const table[] = {
        {"phone file cannot be opened", PHONE_RESULT_PATH, PCBA_RESULT_PATH, true,
         "read_bin: mmitest open /productinfo/wholephonetest.txt failed[21][Is a directory]["},
        {"phone file cannot be read", PHONE_RESULT_PATH, PCBA_RESULT_PATH, false,
         "read_bin: read /productinfo/wholephonetest.txt failed,len = -1[5][Input/output error]["},
        {"board file cannot be opened", PCBA_RESULT_PATH, PHONE_RESULT_PATH, true,
         "read_bin: mmitest open /productinfo/PCBAtest.txt failed.[21][Is a directory]["},
        {"board file cannot be read", PCBA_RESULT_PATH, PHONE_RESULT_PATH, false,
         "read_bin: read /productinfo/PCBAtest.txt failed, len = -1[5][Input/output error]["},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Fresh();
        bool brokenIsBoard = row.broken == std::string(PCBA_RESULT_PATH);
        int brokenKind = brokenIsBoard ? RESULT_KIND_PCBA : RESULT_KIND_PHONE;
        int otherKind = brokenIsBoard ? RESULT_KIND_PHONE : RESULT_KIND_PCBA;
        // This is put back later and has to come through unchanged. Its enabled cases 1 and 3
        // differ from kSome, which also has 0 and 7, so a file rebuilt from the configuration
        // would be noticed.
        const std::string stored = Image(brokenKind, {{1, 1}, {3, 1}}, {{1, 1}, {3, 2}}, 2);
        Write(row.other, Image(otherKind, {{1, 1}}, {{1, 2}}, 2));
        if (row.asDirectory)
            MakeDir(row.broken);
        else
            Symlink("/proc/self/mem", row.broken);  // reads at offset 0 fail with EIO
        // Creation finds something under both names and leaves it alone, so it is read_bin that
        // meets the fault.
        Start(kSome);
        EXPECT_TRUE(Logged(row.log));

        pcba_phone = brokenIsBoard ? 0 : 1;
        ASSERT_NE(get_result_record(1), nullptr);
        EXPECT_EQ(get_result_record(1)->result, RESULT_FAIL);  // the other file was read

        // The storage recovers; the broken file's array was never loaded, so it is not written.
        remove(m_root->Path(row.broken).c_str());
        rmdir(m_root->Path(row.broken).c_str());
        Write(row.broken, stored);
        pcba_phone = brokenIsBoard ? 1 : 0;
        // Changes memory alone. Writing this array, which was never loaded, would lose the stored
        // fail of case 3, so write_bin has to refuse.
        save_result(1, RESULT_PASS);
        m_log.Clear();
        write_bin(row.broken);
        EXPECT_EQ(Read(row.broken), stored);
        // The screen showed a verdict that is not kept: that is an error.
        EXPECT_TRUE(Logged(std::string("write_bin: mmitest ") + row.broken + " was not read at start-up",
                           ANDROID_LOG_ERROR));
    }
}

// Power cut at the first write of a new file, as a kill at that write in a child process.
ssize_t DieAtWrite(int, const void*, size_t, off_t)
{
    // _exit skips exit handlers and the flushing of buffers copied by fork. Status 0 tells the
    // parent that the write was reached; the child leaves with 1 if creation returns without it.
    _exit(0);
}

// A file cut short (by a power cut, or a creation interrupted at its write) keeps what it held;
// the rest of its records are rebuilt as creation makes them, so its verdict can be set again.
TEST_F(ResultStoreTest, ShortFileIsRebuiltBeyondWhatItHeld)
{
    const std::string stored = Image(RESULT_KIND_PCBA, {{1, 1}, {3, 1}}, {{1, 1}}, 0);
    struct {
        const char* name;
        // 100 bytes are 25 whole records, cases 0 to 24. 102 bytes add the kind and id of record
        // 25 and cut off its enabled and result bytes, which have to be rebuilt.
        size_t kept;      // bytes of `stored` on the phone
        bool interrupted; // the creation is killed at its write instead
    } const table[] = {
        {"empty file", 0, false},
        {"100 bytes", 100, false},
        {"a record cut in two", 102, false},
        {"creation killed at its write", 0, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Fresh();
        m_root->Write(PCBA_CONFIG_PATH, ConfigText(kSome));
        parse_config();
        if (row.interrupted) {
            // The child takes both the kill and the replaced write function with it, so this
            // process keeps its own for the start that follows.
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                result_store_set_pwrite(DieAtWrite);
                test_result_mkdir();
                _exit(1);  // the write was never reached
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed at the write";
            EXPECT_EQ(Read(PCBA_RESULT_PATH), "<missing>") << "no file under its final name";
        } else {
            Write(PCBA_RESULT_PATH, stored.substr(0, row.kept));
        }
        Start(kSome);
        // After the killed creation Start makes a whole file before it reads, so there is no short
        // file to report and the message must be absent.
        EXPECT_EQ(Logged("read_bin: mmitest /productinfo/PCBAtest.txt holds ", ANDROID_LOG_ERROR), !row.interrupted);

        // Case 7 behaves differently by row. With 100 bytes held its record is disabled, so its
        // pass is stored but does not count; with none held it is rebuilt as enabled, and the
        // verdict 1 needs its pass.
        pcba_phone = 1;
        for (int id : {1, 3, 7})
            save_result(id, RESULT_PASS);
        write_bin(PCBA_RESULT_PATH);
        // Held records keep their enabled bytes, rebuilt ones take the configuration's; every
        // counted case passed, so the board passes.
        const ResultMap passes = {{1, 1}, {3, 1}, {7, 1}};
        std::string expected = Image(RESULT_KIND_PCBA, WithoutScreen(kSome), passes, 1);
        std::string held = Image(RESULT_KIND_PCBA, {{1, 1}, {3, 1}}, passes, 1);
        // Joins the images at the cut: with 100 bytes kept, bytes 0 to 99 come from the held
        // records and the rest from the rebuilt ones. With 0 nothing is replaced.
        expected.replace(0, row.kept, held.substr(0, row.kept));
        EXPECT_EQ(Read(PCBA_RESULT_PATH), expected);
        EXPECT_EQ(Read(PHONE_RESULT_PATH), Image(RESULT_KIND_PHONE, kSome, {}, 0));
    }
}

// The rows also show the order of creation: the board file comes first and its failure ends the
// step before the phone file is made, while a phone failure leaves the board file in place.
TEST_F(ResultStoreTest, CreationFailures)
{
    struct {
        const char* name;
        // Called after the configuration is parsed, so it may delete that file again. It looks up
        // m_root when called and thus works on the row's own root.
        std::function<void()> prepare;
        rlim_t sizeLimit;  // 0: none
        // Whether the file exists afterwards, not whether this call made it. In the last row the
        // board file is the prepared one, so the limit of 100 bytes strikes the phone file.
        bool pcbaCreated, phoneCreated;
        const char* log;
    } const table[] = {
        {"no /productinfo",
         [&] {
             // rmdir takes an empty directory only, so the configuration file goes first.
             remove(m_root->Path(PCBA_CONFIG_PATH).c_str());
             rmdir(m_root->Path(RESULT_DIR).c_str());
         }, 0, false, false,
         "test_result_mkdir: mmitest chmod /productinfo failed.[2][No such file or directory]["},
        {"board file cannot be created", [&] { MakeDir(PCBA_RESULT_PATH ".tmp"); }, 0, false, false,
         "test_result_mkdir: mmitest,create /productinfo/PCBAtest.txt failed.["},
        {"board file written short", [] {}, 100, false, false,
         "test_result_mkdir: mmitest /productinfo/PCBAtest.txt write_len = 100.[5][Input/output error]["},
        {"phone file cannot be created", [&] { MakeDir(PHONE_RESULT_PATH ".tmp"); }, 0, true, false,
         "test_result_mkdir: mmitest create /productinfo/wholephonetest.txt failed.["},
        {"phone file written short", [&] { Write(PCBA_RESULT_PATH, "kept"); }, 100, true, false,
         "test_result_mkdir: mmitest write /productinfo/wholephonetest.txt failed! write_len = 100.[5]["},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Fresh();
        m_root->Write(PCBA_CONFIG_PATH, ConfigText(kSome));
        parse_config();
        row.prepare();
        m_log.Clear();
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (row.sizeLimit)
                limit = std::make_unique<FileSizeLimit>(row.sizeLimit);
            // Creation returns 0 even when it fails, so the log and the absent files have to show
            // the failure.
            EXPECT_EQ(test_result_mkdir(), 0);
        }
        EXPECT_TRUE(Logged(row.log));
        // A part file under the final name would count as existing and be passed over by the next
        // creation, so a short write must leave none.
        EXPECT_EQ(access(m_root->Path(PCBA_RESULT_PATH).c_str(), F_OK) == 0, row.pcbaCreated);
        EXPECT_EQ(access(m_root->Path(PHONE_RESULT_PATH).c_str(), F_OK) == 0, row.phoneCreated);
    }

    // A file left out by a short write is created whole at the next start.
    Fresh();
    m_root->Write(PCBA_CONFIG_PATH, ConfigText(kSome));
    parse_config();
    {
        FileSizeLimit limit(100);
        test_result_mkdir();
    }
    test_result_mkdir();
    EXPECT_EQ(Read(PCBA_RESULT_PATH), Image(RESULT_KIND_PCBA, WithoutScreen(kSome), {}, 0));
    EXPECT_EQ(Read(PHONE_RESULT_PATH), Image(RESULT_KIND_PHONE, kSome, {}, 0));
}

TEST_F(ResultStoreTest, WriteFailuresAreReported)
{
    Start(kSome);
    pcba_phone = 1;
    save_result(1, RESULT_PASS);
    const std::string before = Read(PCBA_RESULT_PATH);
    m_log.Clear();
    {
        // A write that stops at 100 bytes sets no errno of its own, yet the message has to carry
        // 5, EIO.
        FileSizeLimit limit(100);
        write_bin(PCBA_RESULT_PATH);
    }
    EXPECT_TRUE(Logged("write_bin: write /productinfo/PCBAtest.txt failed,len = 100[5][Input/output error]["));
    EXPECT_FALSE(Logged("write_bin: /productinfo/PCBAtest.txt pcba_phone"));

    // The verdict stays in memory and is written with the next write_bin.
    write_bin(PCBA_RESULT_PATH);
    // Byte 7 is the result of case 1, from 4 * 1 + 3.
    EXPECT_EQ(Read(PCBA_RESULT_PATH)[7], RESULT_PASS);

    Fresh();
    // Reads from /dev/full give zero bytes and writes fail with ENOSPC. Start-up can therefore
    // load the board array, and write_bin gets as far as the write instead of refusing.
    Symlink("/dev/full", PCBA_RESULT_PATH);
    Start(kSome);
    m_log.Clear();
    write_bin(PCBA_RESULT_PATH);
    EXPECT_TRUE(Logged("write_bin: write /productinfo/PCBAtest.txt failed,len = -1[28][No space left on device]["));

    // Removes the link, not the device. The array still counts as loaded, so write_bin tries the
    // path; it creates no file, and the open fails with ENOENT.
    remove(m_root->Path(PCBA_RESULT_PATH).c_str());
    m_log.Clear();
    write_bin(PCBA_RESULT_PATH);
    EXPECT_TRUE(Logged("write_bin: mmitest open /productinfo/PCBAtest.txt failed.[2][No such file or directory]["));
    EXPECT_EQ(Read(PCBA_RESULT_PATH), "<missing>");
}
