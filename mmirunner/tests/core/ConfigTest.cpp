/*
 * Writes small configuration files into a temporary device root, runs parse_config on them and
 * compares the global tables and the captured log with what each text should give. Parse() stores
 * the text, clears the log and parses, Describe() flattens the case, sensor and key tables into
 * one string, and Logged() looks for a record by its beginning. The tables are shared by the whole
 * program and the fixture does not reset them, so each expectation also relies on parse_config
 * clearing what the previous file left. Further tests cover the table limits, a missing file, the
 * word lookups and pseudo-random input.
 */
#include "core/config.h"
#include "platform/devroot.h"

#include <android_host/log_capture.h>
#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>
#include <string>

using android_host::LogCapture;
using android_host::TempDeviceRoot;

namespace {

// The parsed tables in one line: filled case slots, configured sensors, key records.
std::string Describe()
{
    // Indexed by sensor type, so the order must match the numbers sensor_type_of() returns: Ts 0,
    // Acc 1, Pxy 2, Lux 3.
    static const char* const kSensorWords[] = {"Ts", "Acc", "Pxy", "Lux"};
    std::string out;
    // Either field being non-zero makes a slot visible, so id 0 with enabled 1 prints as
    // "slot0=0/1". A slot holding 0 and 0 looks the same as an empty one.
    for (int k = 0; k < CASE_SLOT_COUNT; ++k)
        if (case_config[k].id || case_config[k].enabled)
            out += " slot" + std::to_string(k) + "=" + std::to_string(case_config[k].id) + "/" +
                   std::to_string(case_config[k].enabled);
    for (int t = 0; t < SENSOR_TYPE_COUNT; ++t)
        if (sensor_name[t][0])
            out += std::string(" ") + kSensorWords[t] + "=" + sensor_name[t];
    for (int i = 0; i < key_count; ++i)
        out += std::string(" key=") + key_info[i].name + "/" + std::to_string(key_info[i].key) + "/" +
               key_info[i].text;
    // Each piece starts with a space, and substr(1) cuts the first. An empty string is returned as
    // it is, because substr(1) on it would throw.
    return out.empty() ? out : out.substr(1);
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { devroot_init_from_env(); }
    void TearDown() override { devroot_set(""); }

    int Parse(const std::string& text)
    {
        m_root.Write(PCBA_CONFIG_PATH, text);
        // Cleared after writing and before parsing, so Logged() sees records of this parse only.
        m_log.Clear();
        return parse_config();
    }
    bool Logged(const std::string& prefix) const
    {
        auto texts = m_log.Texts("FACTORY");
        // Matches the start of a record, so an expectation may stop early and leave out a variable
        // tail, such as the rejected line itself.
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.compare(0, prefix.size(), prefix) == 0; });
    }
    // 'n' lines "i<TAB>1<TAB>case i".
    static std::string CaseLines(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += std::to_string(i) + "\t1\tcase " + std::to_string(i) + "\n";
        return out;
    }

    TempDeviceRoot m_root;  // before SetUp reads the root from the environment
    LogCapture m_log;
};

}  // namespace

TEST_F(ConfigTest, GrammarOfOneLine)
{
    // 63 characters is the longest name that is kept; 64 is the shortest that costs the line.
    const std::string name63(63, 'n');
    const std::string name64(64, 'n');
    const std::string longTail(300, 'x');
    // Slots fill in line order, not by id: "5 1 x" lands in slot 0. Numbers may have up to nine
    // digits and keep their low 8 bits: 300 becomes 300 - 256 = 44, 123456789 becomes 21, and key
    // 372 becomes 116. A malformed line ends the parse with -1 but leaves earlier rows in place,
    // so in the file with a bad second line slot 0 stays filled and the third line is never
    // stored.
    struct {
        std::string file;
        int rc;
        std::string tables;
        std::string log;  // a record that has to be among the log, "" for none in particular
    } const table[] = {
        {"0\t1\tscreen\n", 0, "slot0=0/1", ""},
        {"0\t1\n", -1, "", "parse_config: mmitest parse /productinfo/PCBA.conf,buffer=0\t1 return -1.  reload\n"},
        {"0\t\t1\tx\n", -1, "", ""},
        {"5\t1\tx\n", 0, "slot0=5/1", ""},
        {"0\t2\tx\n", 0, "slot0=0/2", ""},
        {"7\t0\t\n", 0, "slot0=7/0", ""},
        {"0\t1\tx", 0, "slot0=0/1", ""},
        {"0\t1\tx\r\n", 0, "slot0=0/1", ""},
        {"300\t257\tx\n", 0, "slot0=44/1", ""},
        {"123456789\t1\tx\n", 0, "slot0=21/1", ""},
        {"1234567890\t1\tx\n", -1, "", ""},
        {"0\t1234567890\tx\n", -1, "", ""},
        {"# 0\t1\tx\n", 0, "", ""},
        {" 0\t1\tx\n", 0, "", ""},
        {"\n", 0, "", ""},
        {"\r\n", 0, "", ""},
        {"", 0, "", "parse_config: mmitest parse PCBA.conf failed\n"},
        {"sensor\tTs\tmsg2238\n", 0, "Ts=msg2238", "parse_sensor_entries: TS_DEV_NAME:msg2238\n"},
        {"sensor\t\tAcc\t\t\tbma2x2\n", 0, "Acc=bma2x2", "parse_sensor_entries: ACC_DEV_NAME:bma2x2\n"},
        {"sensor\tPxy\tltr_558\r\n", 0, "Pxy=ltr_558", "parse_sensor_entries: PXY_DEV_NAME:ltr_558\n"},
        {"sensor\tLux\tltr_558", 0, "Lux=ltr_558", "parse_sensor_entries: LUX_DEV_NAME:ltr_558\n"},
        {"sensor\tFoo\tx\n", 0, "", ""},
        {"sensor Ts x\n", -1, "", "parse_string_ptr: sensor Ts x is null!\n"},
        {"sensor\tTs\n", -1, "", ""},
        {"sensor\tTs\t" + name63 + "\n", 0, "Ts=" + name63, ""},
        // a name too long loses its own line only
        {"sensor\tTs\t" + name64 + "\n", 0, "",
         "parse_config: mmitest name beyond 63 characters, line ignored: sensor\tTs\t" + name64 + "\n"},
        {"sensor\t" + name64 + "\tx\n", 0, "", "parse_config: mmitest name beyond 63 characters"},
        {"sensor\tTs\t" + name64 + "\nsensor\tAcc\tbma\nkey\t" + name64 + "\t30\nkey\tPower\t116\n0\t1\tx\n", 0,
         "slot0=0/1 Acc=bma key=Power/116/电源键", ""},
        {"key\tPower\t116\n", 0, "key=Power/116/电源键",
         "parse_key_entries: key_info[0].key:Power,key_info[0].key:116\n"},
        {"key\t\tVolumeUp\t\t115\r\n", 0, "key=VolumeUp/115/音量上键", ""},
        {"key\tFoo\t30\n", 0, "key=Foo/30/", "parse_key_entries: invalid key\n"},
        {"key\tHome\t102", 0, "key=Home/102/主页键", ""},
        {"key\tPower\t372\n", 0, "key=Power/116/电源键", ""},
        {"key\tBack\n", -1, "", ""},
        {"key\tBack\t\n", -1, "", ""},
        {"key\tBack\t1234567890\n", -1, "", ""},
        {"key\t" + name64 + "\t30\n", 0, "", "parse_config: mmitest name beyond 63 characters"},
        // the rest of an over-long line is dropped, not read as a line of its own
        // (the line buffer keeps 255 characters; what follows them looks like a case line)
        {"0\t1\t" + std::string(251, 'x') + "7\t7\tx\n1\t1\tx\n", 0, "slot0=0/1 slot1=1/1", ""},
        {"sensor\tTs\t" + longTail + "\n", 0, "", "parse_config: mmitest name beyond 63 characters"},
        {"0\t1\tx\n1\t1\n2\t1\tx\n", -1, "slot0=0/1", ""},
        {"sensor\tFoo\tx\n0\t1\tx\n", 0, "slot0=0/1", ""},
        {std::string("# a\0b\n1\t1\tx\n", 12), 0, "slot0=1/1", ""},
    };
    // All rows run in one test without a reset between them, so a row expecting "" also shows that
    // the previous row's tables are gone.
    for (const auto& row : table) {
        EXPECT_EQ(Parse(row.file), row.rc) << row.file;
        EXPECT_EQ(Describe(), row.tables) << row.file;
        if (!row.log.empty()) {
            EXPECT_TRUE(Logged(row.log)) << row.file << " should log " << row.log;
        }
    }
}

TEST_F(ConfigTest, TablesAreBounded)
{
    // Exactly as many lines as there are slots: the last line, with id 63, goes into slot 63.
    EXPECT_EQ(Parse(CaseLines(64)), 0);
    EXPECT_FALSE(Logged("parse_config: mmitest parse PCBA.conf failed"));
    EXPECT_EQ(case_config[63].id, 63);

    // One line short still returns 0, but the "failed" record is written; with all 64 slots filled
    // it is not.
    EXPECT_EQ(Parse(CaseLines(63)), 0);
    EXPECT_TRUE(Logged("parse_config: mmitest parse PCBA.conf failed\n"));

    // A 65th case line and a ninth key line are ignored, and so is nothing after them.
    std::string keys;
    // Codes run from 100 to 108. The eight places take 100 to 107, so the last stored key is 107
    // and the log names 108.
    for (int i = 0; i < 9; ++i)
        keys += "key\tHome\t" + std::to_string(100 + i) + "\n";
    // The sensor line comes last on purpose: it is stored only if parsing goes on after both
    // ignored lines.
    EXPECT_EQ(Parse(CaseLines(64) + "64\t0\tx\n" + keys + "sensor\tTs\tts\n"), 0);
    EXPECT_TRUE(Logged("parse_config_line: mmitest case line beyond 64 slots ignored: 64\t0\tx\n"));
    EXPECT_TRUE(Logged("parse_key_entries: mmitest key line beyond 8 keys ignored: key\tHome\t108\n"));
    EXPECT_EQ(case_config[63].id, 63);
    // The surplus line carried enabled 0, so a 1 here shows that it did not overwrite the last
    // slot.
    EXPECT_EQ(case_config[63].enabled, 1);
    ASSERT_EQ(key_count, KEY_INFO_MAX);
    EXPECT_EQ(key_info[KEY_INFO_MAX - 1].key, 107);
    EXPECT_STREQ(sensor_name[SENSOR_TS], "ts");
}

TEST_F(ConfigTest, MissingFileClearsEverything)
{
    // Fills one entry of each kind first, so that the clearing can be seen in all three tables.
    ASSERT_EQ(Parse("0\t1\tx\nsensor\tTs\tts\nkey\tPower\t116\n"), 0);
    ASSERT_EQ(Describe(), "slot0=0/1 Ts=ts key=Power/116/电源键");
    remove(m_root.Path(PCBA_CONFIG_PATH).c_str());
    m_log.Clear();
    // Called directly, because Parse() would write the file again. The return is -1, unlike an
    // empty file, which gives 0.
    EXPECT_EQ(parse_config(), -1);
    EXPECT_EQ(Describe(), "");
    EXPECT_TRUE(Logged("parse_config: mmitest open /productinfo/PCBA.conf failed[2][No such file or directory]["));
}

TEST(ConfigNames, IndexTables)
{
    // A -1 means the word is unknown to that lookup. Matching is case-sensitive and on the whole
    // word: "ts" and "PowerKey" find nothing.
    struct {
        const char* word;
        int sensor;
        int key;
    } const table[] = {
        {"Ts", 0, -1},       {"Acc", 1, -1},       {"Pxy", 2, -1},     {"Lux", 3, -1},
        {"Power", -1, 0},    {"VolumeDown", -1, 1}, {"VolumeUp", -1, 2}, {"Camera", -1, 3},
        {"Home", -1, 4},     {"Menu", -1, 5},       {"Back", -1, 6},     {"ts", -1, -1},
        {"PowerKey", -1, -1}, {"", -1, -1},
    };
    for (const auto& row : table) {
        EXPECT_EQ(sensor_type_of(row.word), row.sensor) << row.word;
        EXPECT_EQ(key_type_of(row.word), row.key) << row.word;
    }
}

// Untrusted input: files made of the grammar's own pieces in random order never overrun a table.
TEST_F(ConfigTest, RandomFilesStayInBounds)
{
    static const char* const kPieces[] = {"0", "12", "1234567890", "\t", "\t\t", "\n", "\r", "\r\n",
                                          "sensor", "key", "Ts", "Lux", "Power", "#", " ", "x",
                                          "\0", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"};
    // A fixed seed gives the same 300 files on each run, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, since the low bits of such a generator repeat after short periods.
        // The multiplication may wrap, which is well defined for unsigned.
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 300; ++round) {
        std::string file;
        for (unsigned n = next(400); n > 0; --n) {
            const char* piece = kPieces[next(sizeof kPieces / sizeof kPieces[0])];
            // The "\0" piece has strlen 0, so its length is given as 1 to get a real zero byte
            // into the file.
            file.append(piece, *piece ? strlen(piece) : 1);
        }
        int rc = Parse(file);
        ASSERT_TRUE(rc == 0 || rc == -1);
        ASSERT_GE(key_count, 0);
        ASSERT_LE(key_count, KEY_INFO_MAX);
        // strnlen returns the full size when no terminator is found, so a smaller result proves
        // the name is terminated without reading past its array.
        for (int t = 0; t < SENSOR_TYPE_COUNT; ++t)
            ASSERT_LT(strnlen(sensor_name[t], CONFIG_NAME_SIZE), (size_t)CONFIG_NAME_SIZE);
        for (int i = 0; i < key_count; ++i) {
            ASSERT_LT(strnlen(key_info[i].name, CONFIG_NAME_SIZE), (size_t)CONFIG_NAME_SIZE);
            ASSERT_LE(key_info[i].key, 255);
        }
    }
}
