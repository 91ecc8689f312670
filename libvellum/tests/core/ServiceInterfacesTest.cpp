#include "core/PdfByteStringList.h"
#include "core/PdfErrors.h"
#include "core/PdfLock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers try-lock with whatever the test sets, as a Java side may.
class AnsweringLock : public IPdfLock {
public:
    int Lock(int) override { return PDF_OK; }
    int Unlock(int) override { return PDF_OK; }
    int TryLock(int nKind) override
    {
        m_nLastKind = nKind;
        return m_nAnswer;
    }
    int HasLock(int) override { return 0; }

    int m_nAnswer = 0;
    int m_nLastKind = -1;
};

}  // namespace

TEST(LockTest, TryLockAnswersBecomeStatuses)
{
    EXPECT_EQ(PdfTryLock(nullptr, 1), PDF_OK);
    static const struct {
        int answer;
        int status;
    } kCases[] = {
        {0, PDF_OK},
        {PDF_ERR_BUSY, PDF_ERR_BUSY},
        {PDF_ERR_ACCESS_DENIED, PDF_ERR_ACCESS_DENIED},
        {1, PDF_ERR_BUSY},
        {0x7FFFFFFF, PDF_ERR_BUSY},
    };
    AnsweringLock lock;
    for (const auto& c : kCases) {
        lock.m_nAnswer = c.answer;
        EXPECT_EQ(PdfTryLock(&lock, 1), c.status) << c.answer;
        EXPECT_EQ(lock.m_nLastKind, 1);
    }
}

TEST(ByteStringListTest, KeepsCopiesInOrder)
{
    CPdfByteStringList list;
    std::string first = "p\xe4ss";
    unsigned char second[] = {0, 'x', 0};
    {
        std::string temporary = first;
        ASSERT_EQ(list.Append(reinterpret_cast<const unsigned char*>(temporary.data()), 4), PDF_OK);
        temporary.assign(4, '?');
    }
    ASSERT_EQ(list.Append(second, sizeof(second)), PDF_OK);
    ASSERT_EQ(list.Append(nullptr, 0), PDF_OK);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(list.Append(second, 1), PDF_OK);
    ASSERT_EQ(list.Count(), 33u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.Data(0)), list.Length(0)), first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.Data(1)), list.Length(1)), std::string("\0x\0", 3));
    EXPECT_EQ(list.Length(2), 0u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    ASSERT_EQ(list.Append(second, 2), PDF_OK);
    EXPECT_EQ(list.Count(), 1u);
}
