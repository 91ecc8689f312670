/*
 * Checks the small services the library takes from its surroundings: locks, the list of byte
 * strings and the resource manager. The lock tests go from the translation of raw try-lock
 * answers, fed by a scripted lock, to the real test lock under two threads. The resource manager
 * tests run once without an update file and once with one, where a second open has to find the
 * bytes the first one wrote.
 */
#include "core/PdfByteStringList.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfLock.h"
#include "core/PdfString.h"

#include "TestLock.h"
#include "TestResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Answers try-lock with whatever the test sets, as a Java side may.
class AnsweringLock : public IPdfLock {
public:
    int Lock(int) override { return PDF_OK; }
    int Unlock(int) override { return PDF_OK; }
    int TryLock(int nKind) override
    {
        // The kind is recorded so that the test can see PdfTryLock hand it on unchanged.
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
    // Having no lock at all counts as a successful try.
    EXPECT_EQ(PdfTryLock(nullptr, 1), PDF_OK);
    // Zero and the two known errors pass through as they are. Other answers become PDF_ERR_BUSY,
    // so a stray 1 is not mistaken for a lock that was taken.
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
        // The source is overwritten right after Append and then destroyed, so entry 0 can match
        // first later on only if the list made its own copy.
        std::string temporary = first;
        ASSERT_EQ(list.Append(reinterpret_cast<const unsigned char*>(temporary.data()), 4), PDF_OK);
        temporary.assign(4, '?');
    }
    ASSERT_EQ(list.Append(second, sizeof(second)), PDF_OK);
    ASSERT_EQ(list.Append(nullptr, 0), PDF_OK);
    // Thirty more entries on top of three make 33. The early entries are checked afterwards, so
    // they must survive the growth of the list.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(list.Append(second, 1), PDF_OK);
    ASSERT_EQ(list.Count(), 33u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.Data(0)), list.Length(0)), first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.Data(1)), list.Length(1)), std::string("\0x\0", 3));
    EXPECT_EQ(list.Length(2), 0u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    // Clear leaves a list that can be filled again from index 0.
    ASSERT_EQ(list.Append(second, 2), PDF_OK);
    EXPECT_EQ(list.Count(), 1u);
}

TEST(TestLockTest, KindsAreIndependentAndNest)
{
    CTestLock lock;
    ASSERT_EQ(lock.Lock(0), PDF_OK);
    // This makes a second hold by the same thread, so kind 0 is free only after two Unlock calls.
    ASSERT_EQ(PdfTryLock(&lock, 0), PDF_OK);  // the owner again
    EXPECT_TRUE(lock.HasLock(0));
    EXPECT_FALSE(lock.HasLock(1));

    std::atomic<bool> took(false);
    std::thread other([&] {
        EXPECT_EQ(PdfTryLock(&lock, 0), PDF_ERR_BUSY);
        // A thread that does not own the lock cannot give it up: the call fails and the owner's
        // holds stay.
        EXPECT_EQ(lock.Unlock(0), PDF_ERR_INVALID);
        EXPECT_EQ(lock.TryLock(1), PDF_OK);
        EXPECT_EQ(lock.Unlock(1), PDF_OK);
        EXPECT_EQ(lock.Lock(0), PDF_OK);  // waits for both holds to go
        took = true;
        EXPECT_EQ(lock.Unlock(0), PDF_OK);
    });
    // The pause gives the other thread time to reach its blocking Lock(0). If that call did not
    // wait, took would already be true here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(took);
    ASSERT_EQ(lock.Unlock(0), PDF_OK);
    // One of the two holds is gone, which must not be enough to let the waiting thread in.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(took);
    ASSERT_EQ(lock.Unlock(0), PDF_OK);
    // Joining first makes sure that the other thread has both taken and released kind 0 before the
    // last checks.
    other.join();
    EXPECT_TRUE(took);
    EXPECT_FALSE(lock.HasLock(0));
    EXPECT_EQ(lock.Lock(2), PDF_ERR_INVALID);
}

TEST(TestResourceManagerTest, AnswersLikeADeviceWithoutResources)
{
    CTestResourceManager none;
    // A non-null dummy, not to be dereferenced, shows that a refused open sets the output to null.
    CPdfFile* file = reinterpret_cast<CPdfFile*>(1);
    EXPECT_EQ(none.OpenUpdateFile(nullptr, &file), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(none.LoadSystemCMap(nullptr, nullptr, nullptr), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(none.LoadSystemCMap(nullptr, "No-Such-CMap-H", nullptr), PDF_ERR_NOT_FOUND);

    // Types 1 to 4 have names of their own; values outside that range, here 0, 5 and -1, fall back
    // to "Field".
    static const struct {
        int type;
        const char16_t* name;
    } kNames[] = {{0, u"Field"}, {1, u"Button"}, {2, u"Text"}, {3, u"Choice"}, {4, u"Signature"}, {5, u"Field"}, {-1, u"Field"}};
    for (const auto& c : kNames) {
        CPdfStringBuffer name;
        ASSERT_EQ(none.GetDefaultFieldName(c.type, &name), PDF_OK);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.CStr())), c.name) << c.type;
    }

    CPdfByteVector first, second;
    ASSERT_EQ(none.GenerateDocId(nullptr, &first), PDF_OK);
    ASSERT_EQ(none.GenerateDocId(nullptr, &second), PDF_OK);
    ASSERT_EQ(first.Size(), 16u);
    EXPECT_NE(memcmp(first.Data(), second.Data(), 16), 0);

    unsigned char a[32], b[32];
    // Built with 1 as its second argument, this manager must give the same bytes as the default
    // one, even though that one has already made two document ids.
    CTestResourceManager same(std::string(), 1);
    ASSERT_EQ(none.GenerateRandomSequence(a, sizeof(a)), PDF_OK);
    ASSERT_EQ(same.GenerateRandomSequence(b, sizeof(b)), PDF_OK);
    EXPECT_EQ(memcmp(a, b, sizeof(a)), 0);

    CPdfByteStringList list;
    // Plain ASCII has a single representation. With other characters a second one follows in
    // single bytes: the six UTF-8 bytes of the word below become four, ending in FC and DF.
    ASSERT_EQ(none.GetCharSetRepresentations("secret", &list), PDF_OK);
    ASSERT_EQ(list.Count(), 1u);
    list.Clear();
    ASSERT_EQ(none.GetCharSetRepresentations("gr\xc3\xbc\xc3\x9f", &list), PDF_OK);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.Data(1)), list.Length(1)), "gr\xfc\xdf");
}

TEST(TestResourceManagerTest, UpdateFileIsCreatedAndKept)
{
    char dir[] = "/tmp/vellum-update-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/state";
    CTestResourceManager manager(path);
    CPdfFile* file = nullptr;
    ASSERT_EQ(manager.OpenUpdateFile(nullptr, &file), PDF_OK);
    ASSERT_EQ(file->Write("state", 5), PDF_OK);
    file->Release();
    ASSERT_EQ(manager.OpenUpdateFile(nullptr, &file), PDF_OK);
    char buffer[8];
    size_t count = 0;
    // Asking for 8 bytes when 5 are left reports PDF_ERR_NOT_FOUND but still delivers the 5 with
    // their count, so the buffer is valid despite the status.
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(std::string(buffer, count), "state");
    file->Release();
    // The file has to go first, since rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}
