/*
 * Checks the host version of the Android log calls along its two observable outputs: records
 * captured in memory and lines appended to a file named by an environment variable. The first two
 * tests hold a LogCapture while they log and then compare priority, tag and text. The minimum
 * priority and the environment belong to the whole process, so the tests that change them put them
 * back.
 */
#include <android/log.h>
#include <android_host/log_capture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>

using android_host::LogCapture;
using android_host::LogRecord;

TEST(LogTest, CaptureReceivesRecordsByteForByte)
{
    LogCapture capture;
    __android_log_print(ANDROID_LOG_DEBUG, "PdfTrace", "a=%d b=%s\n", 7, "x");
    __android_log_write(ANDROID_LOG_ERROR, "FACTORY", "no newline");
    // Long enough to show that formatted text is not cut at a small fixed buffer: 5001 characters
    // must arrive.
    std::string longText(5000, 'q');
    __android_log_print(ANDROID_LOG_INFO, "T", "%s!", longText.c_str());

    ASSERT_EQ(capture.Records().size(), 3u);
    EXPECT_EQ(capture.Records()[0], (LogRecord{ANDROID_LOG_DEBUG, "PdfTrace", "a=7 b=x\n"}));
    EXPECT_EQ(capture.Records()[1], (LogRecord{ANDROID_LOG_ERROR, "FACTORY", "no newline"}));
    EXPECT_EQ(capture.Records()[2].text, longText + "!");
}

// Benchmarks raise the minimum so that debug traces cost nothing and print nothing.
TEST(LogTest, RecordsBelowTheMinimumPriorityAreDropped)
{
    LogCapture capture;
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_VERBOSE, "T", ANDROID_LOG_VERBOSE), 1);
    // The setter returns the previous minimum, here ANDROID_LOG_DEFAULT because none was in force.
    EXPECT_EQ(__android_log_set_minimum_priority(ANDROID_LOG_INFO), ANDROID_LOG_DEFAULT);
    // The third argument alone would let DEBUG through; the process-wide minimum of INFO overrides
    // it.
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_DEBUG, "T", ANDROID_LOG_VERBOSE), 0);
    EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_INFO, "T", ANDROID_LOG_VERBOSE), 1);
    __android_log_print(ANDROID_LOG_DEBUG, "PdfTrace", "dropped\n");
    __android_log_write(ANDROID_LOG_VERBOSE, "T", "dropped");
    __android_log_write(ANDROID_LOG_INFO, "T", "kept");
    // Restores the default for later tests and shows that DEBUG records pass again.
    EXPECT_EQ(__android_log_set_minimum_priority(ANDROID_LOG_DEFAULT), ANDROID_LOG_INFO);
    __android_log_write(ANDROID_LOG_DEBUG, "T", "kept again");
    ASSERT_EQ(capture.Records().size(), 2u);
    EXPECT_EQ(capture.Records()[0], (LogRecord{ANDROID_LOG_INFO, "T", "kept"}));
    EXPECT_EQ(capture.Records()[1], (LogRecord{ANDROID_LOG_DEBUG, "T", "kept again"}));
}

TEST(LogTest, FileOutputIsOneLinePerRecord)
{
    // A writable array, because mkstemp replaces the X characters in place. Only the name is
    // needed, so the descriptor is closed at once.
    char path[] = "/tmp/logtestXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("ANDROID_LOG_FILE", path, 1);
    __android_log_print(ANDROID_LOG_DEBUG, "PdfTrace", "first\n");
    __android_log_print(ANDROID_LOG_ERROR, "FACTORY", "second");
    __android_log_print(ANDROID_LOG_WARN, "W", "%s", "");
    unsetenv("ANDROID_LOG_FILE");

    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    // A newline already at the end of the text is not doubled, one is added where it lacks, and an
    // empty text still gets its own line.
    EXPECT_EQ(content.str(), "D/PdfTrace: first\nE/FACTORY: second\nW/W: \n");
    unlink(path);
}
