/*
 * Tests the services CDocumentHandle offers the engine, such as locks, CMaps, fonts, icons, the
 * colour profile, the edit-state file, identifiers, random bytes and password forms. Many of them
 * call back into Java, so the fixture attaches a probe object to a new handle. A test sets the
 * probe's fields to choose how a callback answers, calls the handle, and then reads back what the
 * probe recorded. The callbacks differ in how they treat a Java exception: some clear it, others
 * leave it pending for the caller, and a pending one has to be taken before the next JNI call.
 * Tests that need fonts, CMaps or profiles of the system are skipped without them.
 */
#include "TestJvm.h"

#include "jni/DocumentHandle.h"
#include "jni/DocumentHandleFile.h"

#include "annotations/PdfSystemIcon.h"

#include "core/PdfByteStringList.h"
#include "core/PdfErrors.h"
#include "fonts/PdfCMap.h"
#include "fonts/PdfEmbeddedFont.h"
#include "graphics/PdfBufferedStream.h"

#include "ObjectHelpers.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const char kProbe[] = "com/quiverdocs/pdf/testing/DocumentProbe";
// The mode numbers of DocumentProbe.
enum { kNormal = 0, kNull = 1, kThrow = 2, kJunk = 3, kShort = 4, kNullElement = 5, kWrongElement = 6,
       kEmpty = 7, kReadThrows = 8, kFixedCount = 9 };

class DocumentHandleTest : public JvmTest {
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        probe = NewTestObject(env, kProbe);
        ASSERT_NE(probe, nullptr);
        // The handle has to exist before a Java object can be attached to it; its callbacks then
        // go to the probe.
        ASSERT_EQ(CDocumentHandle::Create(0, &handle), PDF_OK);
        ASSERT_EQ(handle->AttachJavaObject(env, probe), PDF_OK);
    }
    void TearDown() override
    {
        // The handle is still null if SetUp stopped at the probe.
        if (handle)
            handle->Release();
        JvmTest::TearDown();
    }

    // The name and the type signature must match the Java field exactly, otherwise GetFieldID
    // returns null and leaves an exception pending.
    void SetInt(const char* field, int value)
    {
        jclass cls = env->GetObjectClass(probe);
        env->SetIntField(probe, env->GetFieldID(cls, field, "I"), value);
        env->DeleteLocalRef(cls);
    }
    int GetInt(const char* field)
    {
        jclass cls = env->GetObjectClass(probe);
        int value = env->GetIntField(probe, env->GetFieldID(cls, field, "I"));
        env->DeleteLocalRef(cls);
        return value;
    }
    bool GetBool(const char* field)
    {
        jclass cls = env->GetObjectClass(probe);
        bool value = env->GetBooleanField(probe, env->GetFieldID(cls, field, "Z"));
        env->DeleteLocalRef(cls);
        return value;
    }
    void SetString(const char* field, const char* text)
    {
        jclass cls = env->GetObjectClass(probe);
        // A null text stores a Java null rather than an empty string.
        jstring value = text ? env->NewStringUTF(text) : nullptr;
        env->SetObjectField(probe, env->GetFieldID(cls, field, "Ljava/lang/String;"), value);
        env->DeleteLocalRef(value);
        env->DeleteLocalRef(cls);
    }
    // A Java exception that the handle left pending for the native's caller.
    bool TakeException()
    {
        // Clears as well as reports, because most JNI calls, the field helpers above included,
        // must not be made with an exception pending.
        bool pending = env->ExceptionCheck();
        env->ExceptionClear();
        return pending;
    }

    jobject probe = nullptr;
    CDocumentHandle* handle = nullptr;
};

// ---- lock counts ----

TEST_F(DocumentHandleTest, LockCountsFollowTheirOwner)
{
    // The expected number is a status for + and -, but a count for a query.
    struct Step {
        char op;  // + increment, - decrement, ? count
        int kind, owner, expected;
    };
    // The steps build on each other. Owner 7 counts kind 0 up to 2, which shuts owner 8 out. Its
    // first decrement returns PDF_ERR_BUSY because one count is left, the second PDF_OK, and a
    // third is invalid; then owner 8 may enter. Kind 1 is counted apart from kind 0. Kinds 2 and
    // -1 do not exist: changing them is invalid, while a query gives 0.
    const Step steps[] = {
        {'+', 0, 7, PDF_OK},      {'+', 0, 7, PDF_OK},          {'?', 0, 7, 2},
        {'?', 0, 8, 0},           {'+', 0, 8, PDF_ERR_BUSY},    {'-', 0, 8, PDF_ERR_INVALID},
        {'-', 0, 7, PDF_ERR_BUSY}, {'-', 0, 7, PDF_OK},         {'-', 0, 7, PDF_ERR_INVALID},
        {'+', 0, 8, PDF_OK},      {'?', 0, 8, 1},               {'?', 1, 8, 0},
        {'+', 1, 7, PDF_OK},      {'?', 1, 7, 1},               {'+', 2, 7, PDF_ERR_INVALID},
        {'-', 2, 7, PDF_ERR_INVALID}, {'?', 2, 7, 0},           {'+', -1, 7, PDF_ERR_INVALID},
        {'-', -1, 7, PDF_ERR_INVALID}, {'?', -1, 7, 0},
    };
    for (const Step& step : steps) {
        int result = step.op == '+'   ? handle->IncrementLockCount(step.kind, step.owner)
                     : step.op == '-' ? handle->DecrementLockCount(step.kind, step.owner)
                                      : handle->GetLockCount(step.kind, step.owner);
        EXPECT_EQ(result, step.expected) << step.op << " kind " << step.kind << " owner " << step.owner;
    }
}

// ---- the engine's lock ----

TEST_F(DocumentHandleTest, LockKindsAreJavaLocksPerThread)
{
    EXPECT_EQ(handle->HasLock(0), 0);
    // Lock and the TryLock after it are two holds by one thread, so two Unlock calls are needed
    // before HasLock gives 0.
    EXPECT_EQ(handle->Lock(0), PDF_OK);
    EXPECT_EQ(handle->TryLock(0), PDF_OK) << "the owner takes it again";
    EXPECT_EQ(handle->HasLock(0), 1);
    EXPECT_EQ(handle->HasLock(1), 0);
    int otherThread = 1;
    // A JNIEnv belongs to one thread, so the new thread attaches itself before the handle calls
    // Java, and detaches before it ends.
    std::thread other([&] {
        JNIEnv* otherEnv = nullptr;
        JavaVM* vm = TestJvm();
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&otherEnv), nullptr) != JNI_OK)
            return;
        otherThread = handle->TryLock(0);
        vm->DetachCurrentThread();
    });
    // Joining before the unlocks keeps the lock held during the other thread's attempt, and makes
    // its result ready to read.
    other.join();
    EXPECT_EQ(otherThread, PDF_ERR_BUSY);
    EXPECT_EQ(handle->Unlock(0), PDF_OK);
    EXPECT_EQ(handle->Unlock(0), PDF_OK);
    EXPECT_EQ(handle->HasLock(0), 0);
}

TEST_F(DocumentHandleTest, ThrowingLockCallbacksFail)
{
    SetInt("lockMode", kThrow);
    EXPECT_EQ(handle->Lock(0), PDF_ERR_INVALID);
    // The handle leaves this exception pending, so it must be taken before the next callback can
    // run.
    EXPECT_TRUE(TakeException());
    EXPECT_EQ(handle->TryLock(1), PDF_ERR_INVALID);
    EXPECT_TRUE(TakeException());
    // Both calls reached Java; the failure of the first did not block the second.
    EXPECT_EQ(GetInt("lockCalls"), 2);
}

// ---- CMaps ----

// Every range of a CMap, for comparing two of them.
std::vector<uint32_t> Ranges(const CPdfGenericCMap& cmap)
{
    // Flattens a CMap into numbers: three for a codespace range, four for a mapping range, with
    // the ordinary ranges before the notdef ones. As the order and seq are included, two equal
    // vectors mean the ranges were also added in the same order.
    std::vector<uint32_t> all;
    unsigned n = 0;
    const CPdfGenericCMap::SCodespace* pSpaces = cmap.GetCodespaceRanges(&n);
    for (unsigned i = 0; i < n; ++i)
        all.insert(all.end(), {pSpaces[i].first, pSpaces[i].last, pSpaces[i].nBytes});
    for (bool bNotdef : {false, true}) {
        const CPdfGenericCMap::SRange* pRanges = cmap.GetRanges(bNotdef, &n);
        for (unsigned i = 0; i < n; ++i)
            all.insert(all.end(), {pRanges[i].first, pRanges[i].last, pRanges[i].value, pRanges[i].seq});
    }
    return all;
}

TEST_F(DocumentHandleTest, StreamedCMapMapsAsTheFileReadDirectly)
{
    const char kName[] = "90ms-RKSJ-H";
    CTestResourceManager direct;
    if (access((direct.GetCMapFolder() + "/Adobe-Japan1/" + kName).c_str(), R_OK) != 0)
        GTEST_SKIP() << "poppler-data's CMaps are not installed";
    // The same CMap read directly from the file is the yardstick for the one streamed through
    // Java.
    CPdfGenericCMap expected(false);
    ASSERT_EQ(direct.LoadSystemCMap(nullptr, kName, &expected), PDF_OK);
    // Makes sure the comparison below is not between two nearly empty CMaps.
    ASSERT_GT(Ranges(expected).size(), 100u);
    // Reads of 1 and 7 bytes cut tokens in the middle, so the parser has to carry its state from
    // one read to the next.
    for (int nReadSize : {1, 7, 1000}) {
        SetInt("cmapReadSize", nReadSize);
        SetInt("cmapReads", 0);
        CPdfGenericCMap streamed(false);
        EXPECT_EQ(handle->LoadSystemCMap(handle->Document(), kName, &streamed), PDF_OK) << nReadSize;
        EXPECT_EQ(Ranges(streamed), Ranges(expected)) << "reads of " << nReadSize;
        EXPECT_TRUE(GetBool("cmapClosed"));
        // Shows that the small size really reached the stream: at one byte a read, the file takes
        // thousands of them.
        if (nReadSize == 1) {
            EXPECT_GT(GetInt("cmapReads"), 5000);
        }
    }
}

TEST_F(DocumentHandleTest, CMapStreamFailures)
{
    struct Case {
        int mode, count, expected;
        // Tells whether Java handed out a stream, in which case it must be closed even when
        // reading fails.
        bool opened;
    };
    // With kFixedCount a read reports the given count. 2000 is out of bounds, and 0 brings no
    // progress, so both end the load with an error. A stream that is simply empty is no error and
    // gives an empty CMap.
    const Case cases[] = {
        {kNull, 0, PDF_ERR_NOT_FOUND, false},    {kThrow, 0, PDF_ERR_INVALID, false},
        {kReadThrows, 0, PDF_ERR_INVALID, true}, {kFixedCount, 2000, PDF_ERR_INVALID, true},
        {kFixedCount, 0, PDF_ERR_INVALID, true}, {kEmpty, 0, PDF_OK, true},
    };
    for (const Case& c : cases) {
        SetInt("cmapMode", c.mode);
        SetInt("cmapCount", c.count);
        SetInt("cmapReads", 0);
        jclass cls = env->GetObjectClass(probe);
        // Reset for each case, or a stream closed earlier would count for this one.
        env->SetBooleanField(probe, env->GetFieldID(cls, "cmapClosed", "Z"), JNI_FALSE);
        env->DeleteLocalRef(cls);
        CPdfGenericCMap cmap(false);
        EXPECT_EQ(handle->LoadSystemCMap(handle->Document(), "90ms-RKSJ-H", &cmap), c.expected) << c.mode;
        // Unlike the lock callbacks, loading a CMap clears the Java exception and reports it
        // through the status alone.
        EXPECT_FALSE(TakeException()) << "cleared: " << c.mode;
        EXPECT_EQ(GetBool("cmapClosed"), c.opened) << c.mode;
        if (c.mode == kFixedCount) {
            EXPECT_EQ(GetInt("cmapReads"), 1) << "no further read after a count out of bounds";
        }
        // A failed load must leave no ranges behind.
        EXPECT_TRUE(Ranges(cmap).empty() || c.expected == PDF_OK) << c.mode;
    }
    CPdfGenericCMap cmap(false);
    EXPECT_EQ(handle->LoadSystemCMap(handle->Document(), nullptr, &cmap), PDF_ERR_WRONG_TYPE);
}

// Names come from the file: bytes that are no modified UTF-8 reach Java one byte per unit,
// modified UTF-8 as the characters it spells.
TEST_F(DocumentHandleTest, NamesFromTheFileReachJavaWhateverTheirBytes)
{
    SetInt("cmapMode", kNormal);
    // FF and FE are never valid, so each byte becomes one unit. F0 9F 94 91 is good UTF-8, but
    // modified UTF-8 has no four-byte form and spells such characters as surrogate pairs, so it
    // too goes over as four units. C3 A9 is valid in both and becomes the single unit E9.
    const std::pair<const char*, std::u16string> cases[] = {
        {"\xFF\xFE-H", u"\u00FF\u00FE-H"},
        {"Uni\xF0\x9F\x94\x91", u"Uni\u00F0\u009F\u0094\u0091"},
        {"Caf\xC3\xA9-H", u"Caf\u00E9-H"},
    };
    for (const auto& c : cases) {
        CPdfGenericCMap cmap(false);
        // No CMap has these names, so not being found is expected; what counts is the name the
        // probe recorded.
        EXPECT_EQ(handle->LoadSystemCMap(handle->Document(), c.first, &cmap), PDF_ERR_NOT_FOUND);
        EXPECT_FALSE(TakeException());
        jclass cls = env->GetObjectClass(probe);
        jstring got = static_cast<jstring>(
            env->GetObjectField(probe, env->GetFieldID(cls, "lastCMapName", "Ljava/lang/String;")));
        env->DeleteLocalRef(cls);
        ASSERT_NE(got, nullptr);
        // The units are compared as UTF-16. The array need not end in a zero, so the length comes
        // from GetStringLength.
        const jchar* units = env->GetStringChars(got, nullptr);
        std::u16string text(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(env->GetStringLength(got)));
        env->ReleaseStringChars(got, units);
        env->DeleteLocalRef(got);
        EXPECT_EQ(text, c.second) << c.first;
    }
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    // Candidate 1 is DejaVu Sans whatever the name.
    int status = handle->GetSystemFontPath(handle->Document(), "Caf\xE9-Bold", "\xFF", 0, 400, 1, library, &face);
    if (status == PDF_OK)
        FT_Done_Face(face);
    EXPECT_FALSE(TakeException());
    EXPECT_EQ(handle->GetSystemFontPath(handle->Document(), "Helvetica", nullptr, 0, 400, 9, library, &face),
              PDF_ERR_NOT_FOUND);
    FT_Done_FreeType(library);
}

// ---- fonts ----

TEST_F(DocumentHandleTest, SystemFontFileLoadsIntoTheEmbeddedFont)
{
    if (access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) != 0)
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    CPdfEmbeddedFont font;
    // Candidate 1 of the test document is DejaVu Sans.
    EXPECT_EQ(handle->OpenSystemFont(handle->Document(), "DejaVu Sans", 400, 1, &font), PDF_OK);
    EXPECT_TRUE(font.IsLoaded());
    // Glyph 0 stands for a missing character, so a real 'A' has a higher number.
    EXPECT_GT(font.GetGlyphId('A'), 0);
    CPdfEmbeddedFont none;
    // There is no candidate 9, and the font object must then stay unloaded.
    EXPECT_EQ(handle->OpenSystemFont(handle->Document(), "DejaVu Sans", 400, 9, &none), PDF_ERR_NOT_FOUND);
    EXPECT_FALSE(none.IsLoaded());
}

// ---- icons ----

TEST_F(DocumentHandleTest, BuiltInIconsAreTheEnginesOwn)
{
    CPdfObject* pParameters = LoadValue("<< /ColorRGB 16711935 /Matrix [0 1 -1 0 18 0] >>");
    ASSERT_NE(pParameters, nullptr);
    CPdfDictionary* pDictionary = static_cast<CPdfDictionary*>(pParameters);
    // Each icon is drawn without and with parameters. The cast gives both list entries one type,
    // which a bare nullptr would not.
    for (CPdfDictionary* pGiven : {static_cast<CPdfDictionary*>(nullptr), pDictionary}) {
        for (const char* name : {"Note", "PushPin", "Speaker"}) {
            CPdfBufferedStream viaHandle(nullptr), direct(nullptr);
            // The handle's result must match that of PdfLoadSystemIcon in both dictionary and
            // content, so the handle adds nothing of its own.
            EXPECT_EQ(handle->LoadSystemXObject(handle->Document(), name, pGiven, &viaHandle), PDF_OK) << name;
            ASSERT_EQ(PdfLoadSystemIcon(name, pGiven, &direct), PDF_OK) << name;
            ASSERT_NE(viaHandle.GetDictionary(), nullptr) << name;
            EXPECT_TRUE(SameValue(viaHandle.GetDictionary(), direct.GetDictionary())) << name;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(viaHandle.Data()), viaHandle.Length()),
                      std::string(reinterpret_cast<const char*>(direct.Data()), direct.Length()))
                << name;
        }
    }
    // pDictionary is the same object under another type, so this single release comes after its
    // last use.
    pParameters->Release();
    // No icon of that name: callers draw their default or none; the name is matched exactly.
    for (const char* name : {"Comment", "note", ""}) {
        CPdfBufferedStream stream(nullptr);
        EXPECT_EQ(handle->LoadSystemXObject(handle->Document(), name, nullptr, &stream), PDF_ERR_NOT_FOUND) << name;
        EXPECT_EQ(stream.GetDictionary(), nullptr) << name;
    }
    // A known name does not help without a stream to write to.
    EXPECT_EQ(handle->LoadSystemXObject(handle->Document(), "Note", nullptr, nullptr), PDF_ERR_INVALID);
    EXPECT_FALSE(TakeException());
}

// ---- colour profile ----

TEST_F(DocumentHandleTest, CmykProfileFromJava)
{
    struct Case {
        int mode, expected;
    };
    for (const Case& c : {Case{kNull, PDF_ERR_NOT_FOUND}, Case{kThrow, PDF_ERR_INVALID}, Case{kJunk, PDF_ERR_FORMAT}}) {
        SetInt("profileMode", c.mode);
        // The pointer starts out non-null, so the check below proves that a failed load sets it to
        // null.
        void* pProfile = reinterpret_cast<void*>(1);
        EXPECT_EQ(handle->LoadSystemCMYKProfile(&pProfile), c.expected) << c.mode;
        EXPECT_EQ(pProfile, nullptr);
        EXPECT_FALSE(TakeException()) << "cleared: " << c.mode;
    }
    // The failure cases need no profile on the machine, so they run before the skip.
    if (access("/usr/share/color/icc/ghostscript/default_cmyk.icc", R_OK) != 0)
        GTEST_SKIP() << "Ghostscript's CMYK profile is not installed";
    SetInt("profileMode", kNormal);
    void* pProfile = nullptr;
    ASSERT_EQ(handle->LoadSystemCMYKProfile(&pProfile), PDF_OK);
    ASSERT_NE(pProfile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(pProfile), cmsSigCmykData);
    // The caller owns the loaded profile and has to close it.
    cmsCloseProfile(pProfile);
}

// ---- edit-state file ----

TEST_F(DocumentHandleTest, UpdateFileIsCreatedOrKept)
{
    // Non-null at first, to show that the refusal clears it.
    CPdfFile* pFile = reinterpret_cast<CPdfFile*>(1);
    EXPECT_EQ(handle->OpenUpdateFile(handle->Document(), &pFile), PDF_ERR_ACCESS_DENIED) << "no path: read-only";
    EXPECT_EQ(pFile, nullptr);

    std::string path = TempPath("update.cache");
    jclass cls = env->FindClass("com/quiverdocs/pdf/testing/TestDocument");
    jmethodID init = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
    jstring jpath = env->NewStringUTF(path.c_str());
    jobject document = env->NewObject(cls, init, jpath);
    env->DeleteLocalRef(jpath);
    env->DeleteLocalRef(cls);
    // A second handle is needed because this document, unlike the probe, is given a path.
    CDocumentHandle* pHandle = nullptr;
    ASSERT_EQ(CDocumentHandle::Create(0, &pHandle), PDF_OK);
    ASSERT_EQ(pHandle->AttachJavaObject(env, document), PDF_OK);

    ASSERT_EQ(pHandle->OpenUpdateFile(pHandle->Document(), &pFile), PDF_OK);
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->Write("kept", 4), PDF_OK);
    // Released before the file is read by name, so that the buffered bytes have reached it.
    pFile->Release();
    ASSERT_EQ(ReadWholeFile(path), "kept");
    ASSERT_EQ(pHandle->OpenUpdateFile(pHandle->Document(), &pFile), PDF_OK);
    char bytes[4] = {};
    size_t nRead = 0;
    EXPECT_EQ(pFile->Read(bytes, 4, &nRead), PDF_OK) << "an existing file is opened, not truncated";
    EXPECT_EQ(std::string(bytes, nRead), "kept");
    pFile->Release();
    // Another document of this handle (a signed revision, say) gets a path of its own.
    CPdfDocument other(pHandle, pHandle, 0);
    ASSERT_EQ(pHandle->OpenUpdateFile(&other, &pFile), PDF_OK);
    pFile->Release();
    EXPECT_EQ(access((path + ".other").c_str(), F_OK), 0);
    pHandle->Release();
    env->DeleteLocalRef(document);
    unlink(path.c_str());
    unlink((path + ".other").c_str());
}

// ---- names, identifiers, random bytes ----

TEST_F(DocumentHandleTest, DefaultFieldNames)
{
    // 1 to 4 have names of their own. Numbers outside the range, here 5 and -1, fall back to
    // "Field" like 0 instead of failing.
    const std::pair<int, const char*> cases[] = {{0, "Field"}, {1, "Button"}, {2, "Text"}, {3, "Choice"},
                                                 {4, "Signature"}, {5, "Field"}, {-1, "Field"}};
    for (const auto& c : cases) {
        CPdfStringBuffer name;
        ASSERT_EQ(handle->GetDefaultFieldName(c.first, &name), PDF_OK);
        std::string text;
        for (unsigned i = 0; i < name.Length(); ++i)
            text.push_back(static_cast<char>(name.CStr()[i]));
        EXPECT_EQ(text, c.second) << c.first;
    }
}

TEST_F(DocumentHandleTest, DocumentIdTextIsPackedToBytes)
{
    struct Case {
        const char* text;
        std::vector<unsigned char> bytes;
    };
    // Dashes are skipped and the digits paired: "0a-1B-c" gives 0A and 1B, 10 and 27, and the odd
    // c is dropped. Characters that are no hex digits count as 0, so "zz" is one zero byte. The
    // last text has 32 digits, hence 16 bytes.
    const Case cases[] = {
        {"0a-1B-c", {10, 27}},
        {"", {}},
        {"zz", {0}},
        {"123e4567-e89b-12d3-a456-426614174000",
         {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3, 0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00}},
    };
    for (const Case& c : cases) {
        SetString("docIdText", c.text);
        CPdfByteVector id;
        // A byte already in the vector shows that the result replaces the content instead of being
        // appended.
        ASSERT_EQ(id.Append(0xEE), PDF_OK);
        ASSERT_EQ(handle->GenerateDocId(handle->Document(), &id), PDF_OK) << c.text;
        EXPECT_EQ(std::vector<unsigned char>(id.Data(), id.Data() + id.Size()), c.bytes) << c.text;
    }
    // Without a text from Java there is no identifier.
    jclass cls = env->GetObjectClass(probe);
    env->SetBooleanField(probe, env->GetFieldID(cls, "docIdNull", "Z"), JNI_TRUE);
    env->DeleteLocalRef(cls);
    CPdfByteVector id;
    ASSERT_EQ(id.Append(0xEE), PDF_OK);
    EXPECT_EQ(handle->GenerateDocId(handle->Document(), &id), PDF_ERR_INVALID);
    // The old byte is gone after a failure too, so a caller cannot mistake it for an identifier.
    EXPECT_EQ(id.Size(), 0u);
}

TEST_F(DocumentHandleTest, RandomBytesAreAllOrNothing)
{
    unsigned char buffer[8];
    ASSERT_EQ(handle->GenerateRandomSequence(buffer, sizeof buffer), PDF_OK);
    // The probe's normal answer counts up from 1, so a shifted or reordered copy would be noticed.
    for (unsigned i = 0; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], i + 1);
    // An array that is too short is refused as a whole, just like null or an exception: a partly
    // filled buffer would pass for random bytes. The exception itself stays pending for the
    // caller.
    for (int mode : {kNull, kShort, kThrow}) {
        SetInt("randomMode", mode);
        memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(handle->GenerateRandomSequence(buffer, sizeof buffer), PDF_ERR_INVALID) << mode;
        EXPECT_EQ(TakeException(), mode == kThrow);
        for (unsigned char b : buffer)
            EXPECT_EQ(b, 0xAA) << "nothing copied, mode " << mode;
    }
}

// ---- password representations ----

std::vector<std::string> Entries(const CPdfByteStringList& list)
{
    // The entries are raw bytes with a length, so they are copied by length and may contain zeros.
    std::vector<std::string> entries;
    for (unsigned i = 0; i < list.Count(); ++i)
        entries.emplace_back(reinterpret_cast<const char*>(list.Data(i)), list.Length(i));
    return entries;
}

TEST_F(DocumentHandleTest, AsciiPasswordsNeverCallJava)
{
    CPdfByteStringList list;
    // ASCII text has the same bytes in Latin-1 and UTF-8, so one entry is enough and Java is not
    // asked.
    ASSERT_EQ(handle->GetCharSetRepresentations("secret 123", &list), PDF_OK);
    EXPECT_EQ(Entries(list), std::vector<std::string>{"secret 123"});
    EXPECT_EQ(GetInt("charSetCalls"), 0);
}

TEST_F(DocumentHandleTest, OtherPasswordsInLatin1AndUtf8)
{
    struct Case {
        const char* utf8;
        std::vector<std::string> entries;
    };
    // The Latin-1 form comes first: é is E9 there and C3 A9 in UTF-8. The euro sign, U+20AC, lies
    // outside Latin-1 just as the character beyond U+FFFF does, so both keep their UTF-8 form
    // alone.
    const Case cases[] = {
        {"caf\xC3\xA9", {"caf\xE9", "caf\xC3\xA9"}},
        // Beyond U+FFFF: no Latin-1 form, the UTF-8 bytes as they came.
        {"\xF0\x9F\x94\x91key", {"\xF0\x9F\x94\x91key"}},
        {"\xE2\x82\xAC", {"\xE2\x82\xAC"}},
    };
    for (const Case& c : cases) {
        CPdfByteStringList list;
        ASSERT_EQ(handle->GetCharSetRepresentations(c.utf8, &list), PDF_OK);
        EXPECT_EQ(Entries(list), c.entries);
    }
    // One call to Java for each of the three passwords.
    EXPECT_EQ(GetInt("charSetCalls"), 3);
}

TEST_F(DocumentHandleTest, BadRepresentationListsEmptyTheList)
{
    // A single null or wrongly typed element spoils the whole answer. The entry put in beforehand
    // must vanish as well, so that a caller ignoring the status finds nothing to try.
    for (int mode : {kNull, kNullElement, kWrongElement, kThrow}) {
        SetInt("charSetMode", mode);
        CPdfByteStringList list;
        ASSERT_EQ(list.Append(reinterpret_cast<const unsigned char*>("old"), 3), PDF_OK);
        EXPECT_EQ(handle->GetCharSetRepresentations("caf\xC3\xA9", &list), PDF_ERR_INVALID) << mode;
        EXPECT_EQ(list.Count(), 0u) << mode;
        EXPECT_EQ(TakeException(), mode == kThrow);
    }
}

}  // namespace
