/*
 * Checks three foundations of the core: reference-counted lifetime, the fixed status codes with
 * their names, and trace output. Lifetime is observed through a small counting subclass whose
 * destructor bumps an int owned by the test, so the result can still be read once the object is
 * gone. The trace test captures the Android log and compares what arrives there.
 */
#include "core/PdfErrors.h"
#include "core/PdfSerializable.h"
#include "core/PdfTrace.h"

#include <android/log.h>
#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <string.h>

namespace {

class CCounted : public CPdfSerializable {
public:
    explicit CCounted(int* destroyed) : m_destroyed(destroyed) {}
    int Serialize() override { return PDF_OK; }
    int Reload() override { return PDF_OK; }

private:
    // Private, so a test can't delete the object or put it on the stack; it has to go through
    // Release().
    ~CCounted() override { ++*m_destroyed; }
    int* m_destroyed;
};

}  // namespace

TEST(RefHandlerTest, FreshSerializableHoldsOneReferenceAndIsUnmodified)
{
    int destroyed = 0;
    CCounted* obj = new CCounted(&destroyed);
    // Creation itself counts as the first reference, so a single Release() with no Retain()
    // destroys the object.
    EXPECT_EQ(obj->RefCount(), 1);
    EXPECT_FALSE(obj->IsModified());
    obj->SetModified(true);
    EXPECT_TRUE(obj->IsModified());
    obj->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefHandlerTest, DestroyedExactlyOnceOnLastRelease)
{
    int destroyed = 0;
    // Held by the base type, so the last release must reach the derived destructor from there.
    CPdfRefHandler* obj = new CCounted(&destroyed);
    // The count goes 1, 2, 3 with the two retains; two releases bring it back to 1 and the third
    // destroys.
    EXPECT_EQ(obj->Retain(), obj);
    obj->Retain();
    obj->Release();
    obj->Release();
    EXPECT_EQ(destroyed, 0);
    obj->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(StatusCodeTest, ValuesAndNamesAreFixed)
{
    struct {
        int code;
        int value;
        const char* name;
    } const table[] = {
        {PDF_ERR_NO_MEMORY, -1000, "PDF_ERR_NO_MEMORY"},
        {PDF_ERR_INVALID, -999, "PDF_ERR_INVALID"},
        {PDF_ERR_NOT_FOUND, -998, "PDF_ERR_NOT_FOUND"},
        {PDF_ERR_UNSUPPORTED, -997, "PDF_ERR_UNSUPPORTED"},
        {PDF_ERR_WRONG_TYPE, -996, "PDF_ERR_WRONG_TYPE"},
        {PDF_ERR_FORMAT, -995, "PDF_ERR_FORMAT"},
        {PDF_ERR_BUSY, -994, "PDF_ERR_BUSY"},
        {PDF_ERR_ACCESS_DENIED, -993, "PDF_ERR_ACCESS_DENIED"},
        {PDF_ERR_OVERFLOW, -992, "PDF_ERR_OVERFLOW"},
        {PDF_ERR_UNDERFLOW, -991, "PDF_ERR_UNDERFLOW"},
        {PDF_ERR_UNSUPPORTED_SECURITY, -990, "PDF_ERR_UNSUPPORTED_SECURITY"},
        {PDF_ERR_NOT_IMPLEMENTED, -989, "PDF_ERR_NOT_IMPLEMENTED"},
        {PDF_ERR_NO_SPACE, -988, "PDF_ERR_NO_SPACE"},
        {PDF_ERR_SIGNER, -986, "PDF_ERR_SIGNER"},
        {PDF_ERR_TIMESTAMP, -985, "PDF_ERR_TIMESTAMP"},
        {PDF_ERR_CANCELLED, -984, "PDF_ERR_CANCELLED"},
        {PDF_ERR_NOT_PDF, -983, "PDF_ERR_NOT_PDF"},
        {PDF_ERR_WRITE, -982, "PDF_ERR_WRITE"},
    };
    // The numbers are spelled out, so renumbering a code fails here even if its name still
    // matches.
    for (const auto& row : table) {
        EXPECT_EQ(row.code, row.value);
        EXPECT_STREQ(PdfStatusName(row.code), row.name);
    }
    // -987 is the gap in the table between -988 and -986; it and a positive number both get the
    // fallback name.
    EXPECT_STREQ(PdfStatusName(-987), "unknown");
    EXPECT_STREQ(PdfStatusName(1), "unknown");
}

TEST(PdfTraceTest, OneDebugRecordWithExactlyTheText)
{
    android_host::LogCapture capture;
    PdfTrace("WARNING: object %d %d not found", 12, 0);
    PdfTrace("%s\n", "with newline");
    ASSERT_EQ(capture.Records().size(), 2u);
    EXPECT_EQ(capture.Records()[0],
              (android_host::LogRecord{ANDROID_LOG_DEBUG, "PdfTrace", "WARNING: object 12 0 not found"}));
    // A newline in the format stays in the record; none is added or stripped.
    EXPECT_EQ(capture.Records()[1].text, "with newline\n");
}
