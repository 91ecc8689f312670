/*
 * Tests the helpers beneath the native methods: library load, class lookup, throwing, string
 * conversion, geometry copies and object identifiers. Each test calls a helper directly and mostly
 * reads the outcome back with plain JNI calls, so that a helper is not checked by its own
 * counterpart alone. Log lines are compared through a capture that has to exist before the call
 * under test. Exceptions are cleared before further JNI calls, since most of these are not allowed
 * while one is pending.
 */
#include "TestJvm.h"

#include "jni/JavaClassTables.h"
#include "jni/JniErrors.h"
#include "jni/JniGeometry.h"
#include "jni/JniStrings.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class FrameTest : public JvmTest {
protected:
    // Copies the UTF-16 units and releases them before returning. The length comes from
    // GetStringLength, since the characters need not end in a zero and may contain one. The string
    // must not be null.
    std::u16string Units(jstring s)
    {
        const jchar* chars = env->GetStringChars(s, nullptr);
        std::u16string out(reinterpret_cast<const char16_t*>(chars), env->GetStringLength(s));
        env->ReleaseStringChars(s, chars);
        return out;
    }

    // The explicit length lets embedded zeros and lone surrogates through unchanged, which the
    // tests of refused strings rely on.
    jstring Java(const std::u16string& text)
    {
        return env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
    }

    // The name has to be that of a float field; a failed lookup would leave an exception pending.
    float FloatField(jobject obj, const char* name)
    {
        jclass cls = env->GetObjectClass(obj);
        float v = env->GetFloatField(obj, env->GetFieldID(cls, name, "F"));
        env->DeleteLocalRef(cls);
        return v;
    }

};

TEST_F(FrameTest, LoadEndsWithVersionOneSix)
{
    android_host::LogCapture log;
    // 0x10006 is JNI_VERSION_1_6: major 1 in the upper 16 bits, minor 6 in the lower.
    EXPECT_EQ(JNI_OnLoad(TestJvm(), nullptr), 0x10006);
    EXPECT_EQ(log.Texts("PdfTrace"), std::vector<std::string>{"JNI_OnLoad ended\n"});
    EXPECT_NE(AnnotationClassTable[kNoAnnotationType], nullptr);
    // A successful load still leaves these entries null, so code that looks up a class by type has
    // to expect null.
    EXPECT_EQ(AnnotationClassTable[12], nullptr);
    EXPECT_EQ(AnnotationClassTable[17], nullptr);
    EXPECT_NE(JavaClasses::arrayListAdd, nullptr);
}

// A VM whose GetEnv fails, or answers without an environment.
jint JNICALL GetEnvFails(JavaVM*, void** env, jint)
{
    *env = nullptr;
    return JNI_EDETACHED;
}

// Success with a null environment: a load that looked at the return code alone would go on and use
// the null pointer.
jint JNICALL GetEnvGivesNull(JavaVM*, void** env, jint)
{
    *env = nullptr;
    return JNI_OK;
}

TEST_F(FrameTest, LoadRefusesAVmWithoutEnvironment)
{
    struct Case {
        jint(JNICALL* getEnv)(JavaVM*, void**, jint);
        const char* line;
    } cases[] = {{GetEnvFails, "ERROR: GetEnv failed\n"}, {GetEnvGivesNull, "ERROR: JNIEnv is invalid\n"}};
    for (const Case& c : cases) {
        // Every entry but GetEnv stays null, so the load has to give up without another call
        // through this VM.
        JNIInvokeInterface_ functions = {};
        functions.GetEnv = c.getEnv;
        JavaVM vm;
        vm.functions = &functions;
        android_host::LogCapture log;
        // -1 is no JNI version, which is how a library refuses to be loaded.
        EXPECT_EQ(JNI_OnLoad(&vm, nullptr), -1);
        EXPECT_EQ(log.Texts("PdfTrace"), std::vector<std::string>{c.line});
    }
}

TEST_F(FrameTest, MissingClassIsLoggedAndCleared)
{
    android_host::LogCapture log;
    // The flag starts at 1 and a failed lookup sets it to 0. As a success does not touch it, a
    // caller can look up many classes and test the flag once at the end.
    int ok = 1;
    EXPECT_EQ(FindClassGlobalRef(env, "com/quiverdocs/pdf/NoSuchClass", &ok), nullptr);
    EXPECT_EQ(ok, 0);
    ExpectNoException(env);
    jclass found = FindClassGlobalRef(env, "com/quiverdocs/pdf/PDFPoint", &ok);
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(ok, 0) << "a later success never sets the flag back";
    // The reference is global, so it outlives the native call until the caller deletes it.
    env->DeleteGlobalRef(found);
    // The successful lookup adds no line.
    EXPECT_EQ(log.Texts("PdfTrace"),
              std::vector<std::string>{"Native registration unable to find class 'com/quiverdocs/pdf/NoSuchClass'\n"});
}

// Calls into Java, so the caller has to clear a pending exception first.
jint ErrorCode(JNIEnv* env, jthrowable error)
{
    jclass cls = env->GetObjectClass(error);
    jint code = env->CallIntMethod(error, env->GetMethodID(cls, "getCode", "()I"));
    ExpectNoException(env);
    env->DeleteLocalRef(cls);
    return code;
}

TEST_F(FrameTest, ThrowPDFErrorThrowsTheStatus)
{
    ThrowPDFError(env, -996);
    jthrowable thrown = env->ExceptionOccurred();
    ASSERT_NE(thrown, nullptr);
    // The local reference in thrown stays valid after the clear, which has to come before
    // FindClass.
    env->ExceptionClear();
    jclass errorClass = env->FindClass("com/quiverdocs/pdf/PDFError");
    EXPECT_TRUE(env->IsInstanceOf(thrown, errorClass));
    EXPECT_EQ(ErrorCode(env, thrown), -996);
}

TEST_F(FrameTest, ThrowPDFErrorKeepsAPendingException)
{
    jclass state = env->FindClass("java/lang/IllegalStateException");
    env->ThrowNew(state, "first");
    // With an exception already pending, the helper has to leave it in place: the first cause
    // reaches Java, not the later status.
    ThrowPDFError(env, -999);
    jthrowable thrown = env->ExceptionOccurred();
    ASSERT_NE(thrown, nullptr);
    env->ExceptionClear();
    EXPECT_TRUE(env->IsInstanceOf(thrown, state));
}

TEST_F(FrameTest, JavaStringsOfEngineTexts)
{
    // A null text gives a null string, which stays distinct from the empty string that an empty
    // text gives.
    EXPECT_EQ(NewJavaString(env, nullptr), nullptr);
    EXPECT_EQ(NewJavaStringUTF(env, nullptr), nullptr);
    const unsigned short empty[] = {0};
    EXPECT_EQ(Units(NewJavaString(env, empty)), u"");
    EXPECT_EQ(Units(NewJavaStringUTF(env, "")), u"");
    // The last two units before the zero are the surrogate pair of U+1F600: 0x1F600 - 0x10000 is
    // 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    const unsigned short text[] = {'A', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(Units(NewJavaString(env, text)), u"A\u00e9\u20ac\U0001F600");
    // The byte 0xE9 alone is not UTF-8; widening makes it the unit U+00E9. The length is passed,
    // so no terminator is needed.
    EXPECT_EQ(Units(NewJavaStringWidened(env, "Ab\xe9", 3)), u"Ab\u00e9");
    EXPECT_EQ(Units(NewJavaStringWidened(env, "", 0)), u"");
}

TEST_F(FrameTest, NewJavaStringUTFWidensBytesThatAreNotModifiedUtf8)
{
    // Modified UTF-8 writes U+0000 as C0 80 and has no four-byte form. F0 9F 98 80, plain UTF-8
    // for U+1F600, therefore becomes four units, while the same character as two three-byte halves
    // is decoded to a pair. A sequence cut off at the end, such as E2 82, is widened too.
    struct Case {
        const char* bytes;
        std::u16string units;
    } cases[] = {
        {"plain", u"plain"},
        {"h\xc3\xa9", u"h\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xc0\x80", std::u16string(1, u'\0')},
        {"\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},  // a pair, each half on its own
        // Not modified UTF-8: one byte per unit.
        {"\xe9t\xe9", u"\u00e9t\u00e9"},
        {"\xf0\x9f\x98\x80", u"\u00f0\u009f\u0098\u0080"},
        {"ab\xc3", u"ab\u00c3"},
        {"\x80", u"\u0080"},
        {"\xe2\x82", u"\u00e2\u0082"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Units(NewJavaStringUTF(env, c.bytes)), c.units) << c.bytes;
}

TEST_F(FrameTest, Utf16ViewsAndUtf8Copies)
{
    jstring path = Java(u"/tmp/\u00e9/\U0001F600.pdf");
    CJavaStringChars view(env, path);
    ASSERT_NE(view.Data(), nullptr);
    // Counted in UTF-16 units: 5 for "/tmp/", 1 for the accented letter, 1 for the slash, 2 for
    // the surrogate pair and 4 for ".pdf".
    EXPECT_EQ(view.Length(), 13u);
    EXPECT_EQ(view.Data()[5], 0xE9);
    CJavaStringUtf8 utf8(env, path);
    ASSERT_EQ(utf8.Status(), 0);
    // The pair becomes the four bytes of standard UTF-8, where GetStringUTFChars would give six
    // bytes of modified UTF-8 and so another file name.
    EXPECT_STREQ(utf8.CStr(), "/tmp/\xc3\xa9/\xf0\x9f\x98\x80.pdf");

    CJavaStringChars none(env, nullptr);
    EXPECT_EQ(none.Data(), nullptr);
    EXPECT_EQ(CJavaStringUtf8(env, nullptr).Status(), -999);
    // As a C string this would end after "a" and name a different file, so it is refused.
    EXPECT_EQ(CJavaStringUtf8(env, Java(std::u16string(u"a\0b", 3))).Status(), -999);
    // A surrogate without its partner has no UTF-8 form, whether it is a high one, a low one or a
    // high one at the very end.
    EXPECT_EQ(CJavaStringUtf8(env, Java(u"lone \xd800 high")).Status(), -999);
    EXPECT_EQ(CJavaStringUtf8(env, Java(u"lone \xdc00 low")).Status(), -999);
    EXPECT_EQ(CJavaStringUtf8(env, Java(u"end \xd83d")).Status(), -999);
    // An empty string is valid and gives an empty text with status 0, unlike a null one.
    CJavaStringUtf8 empty(env, Java(u""));
    EXPECT_EQ(empty.Status(), 0);
    EXPECT_STREQ(empty.CStr(), "");
}

TEST_F(FrameTest, PointsAndQuadrilateralsGoThroughTheirFields)
{
    jobject quad = NewJavaQuadrilateral(env);
    ASSERT_NE(quad, nullptr);
    // p[0] to p[3] map to the fields numbered 1 to 4, so p[2].x is x3 (5) and p[3].y is y4 (8).
    CPdfQuadrilateral in = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    EXPECT_EQ(SetJavaQuadrilateral(env, in, quad), 1);
    EXPECT_EQ(FloatField(quad, "x3"), 5);
    EXPECT_EQ(FloatField(quad, "y4"), 8);
    // Zeroed, so the values checked below have to come from the Java object.
    CPdfQuadrilateral out = {};
    EXPECT_EQ(GetJavaQuadrilateral(env, quad, &out), 1);
    EXPECT_EQ(out.p[1].x, 3);
    EXPECT_EQ(out.p[3].y, 8);

    jobject point = NewTestObject(env, "com/quiverdocs/pdf/PDFPoint");
    EXPECT_EQ(SetJavaPoint(env, {2.5f, -1}, point), 1);
    CPdfPoint p = {};
    EXPECT_EQ(GetJavaPoint(env, point, &p), 1);
    EXPECT_EQ(p.x, 2.5f);
    EXPECT_EQ(p.y, -1);

    // A null point fails and leaves the output alone.
    CPdfPoint untouched = {9, 9};
    EXPECT_EQ(GetJavaPoint(env, nullptr, &untouched), 0);
    EXPECT_EQ(SetJavaPoint(env, p, nullptr), 0);
    EXPECT_EQ(untouched.x, 9);
}

TEST_F(FrameTest, MatricesKeepTheIdentityForMissingFields)
{
    jobject matrix = NewTestObject(env, "com/quiverdocs/pdf/PDFMatrix");
    jclass cls = env->GetObjectClass(matrix);
    env->SetFloatField(matrix, env->GetFieldID(cls, "e", "F"), 12);
    CPdfMatrix m = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(GetJavaMatrix(env, matrix, &m), 1);
    EXPECT_EQ(m.a, 1);
    EXPECT_EQ(m.e, 12);

    // A rectangle has none of the six fields: the matrix stays as it was, nothing is pending.
    jobject rect = NewTestObject(env, "com/quiverdocs/pdf/PDFRect");
    CPdfMatrix kept = {2, 0, 0, 3, 4, 5};
    // A failed GetFieldID leaves a NoSuchFieldError pending, which the helper has to clear before
    // it goes on. Missing fields still count as success; a null object gives 0.
    EXPECT_EQ(GetJavaMatrix(env, rect, &kept), 1);
    ExpectNoException(env);
    EXPECT_EQ(kept.a, 2);
    EXPECT_EQ(kept.f, 5);
    EXPECT_EQ(GetJavaMatrix(env, nullptr, &kept), 0);
}

TEST_F(FrameTest, ObjectIdentifiersFromAnyThread)
{
    // The environment is a parameter because a JNIEnv is valid only on its own thread.
    auto check = [](JNIEnv* e, int object) {
        jobject id = CreatePDFObjectIdentifier(e, object, 2);
        if (!id)
            return false;
        jclass cls = e->GetObjectClass(id);
        bool same = e->GetIntField(id, e->GetFieldID(cls, "object", "I")) == object &&
                    e->GetIntField(id, e->GetFieldID(cls, "generation", "I")) == 2;
        e->DeleteLocalRef(cls);
        e->DeleteLocalRef(id);
        return same;
    };
    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed. A std::vector<bool> would pack the
    // flags into shared bytes and make these writes race.
    bool results[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, as the loop changes i while the threads run. A thread
        // that cannot attach leaves its result false and so fails the test.
        threads.emplace_back([&, i] {
            JNIEnv* e = nullptr;
            if (TestJvm()->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK)
                return;
            results[i] = check(e, 10 + i);
            // An attached thread has to detach before it ends.
            TestJvm()->DetachCurrentThread();
        });
    }
    // Joining comes before reading: it makes the threads' writes visible here and keeps results
    // alive while they run.
    for (std::thread& t : threads)
        t.join();
    for (bool r : results)
        EXPECT_TRUE(r);
    EXPECT_TRUE(check(env, 1));
}

}  // namespace
