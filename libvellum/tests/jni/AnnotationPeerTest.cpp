/*
 * Checks that native annotations get the right Java peer object and that a peer's class leads back
 * to the native type number. kPeerClasses is the expected mapping, indexed by type; its null
 * entries are types that must be refused with a warning. Reference counts tell whether ownership
 * is right: the test holds one reference, a peer that was made adds one that the test must give
 * back, and a refused peer adds none. AnnotationClassTable is state shared with the code under
 * test, so the one test that changes it goes through SwappedTextEntry, which restores it.
 */
#include "TestJvm.h"

#include "annotations/PdfAnnotation.h"
#include "jni/JavaClassTables.h"
#include "jni/JniAnnotations.h"
#include "jni/PeerHandle.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The Java peer class of each type number; null where the type has none.
const char* const kPeerClasses[] = {
    "com/quiverdocs/pdf/annotation/TextAnnotation",
    "com/quiverdocs/pdf/annotation/LinkAnnotation",
    "com/quiverdocs/pdf/annotation/FreeTextAnnotation",
    "com/quiverdocs/pdf/annotation/LineAnnotation",
    "com/quiverdocs/pdf/annotation/SquareAnnotation",
    "com/quiverdocs/pdf/annotation/CircleAnnotation",
    "com/quiverdocs/pdf/annotation/PolygonAnnotation",
    "com/quiverdocs/pdf/annotation/PolyLineAnnotation",
    "com/quiverdocs/pdf/annotation/HighlightAnnotation",
    "com/quiverdocs/pdf/annotation/UnderlineAnnotation",
    "com/quiverdocs/pdf/annotation/StrikeOutAnnotation",
    "com/quiverdocs/pdf/annotation/StampAnnotation",
    nullptr,
    "com/quiverdocs/pdf/annotation/InkAnnotation",
    "com/quiverdocs/pdf/annotation/PopoutAnnotation",
    "com/quiverdocs/pdf/annotation/FileAttachmentAnnotation",
    "com/quiverdocs/pdf/annotation/SoundAnnotation",
    nullptr,
    "com/quiverdocs/pdf/annotation/WidgetAnnotation",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
// Keeps the loops over type < PDF_ANNOT_NONE inside the array. Only the length is checked: the
// entries must be kept in the order of the type numbers by hand.
static_assert(sizeof(kPeerClasses) / sizeof(kPeerClasses[0]) == PDF_ANNOT_NONE, "one entry per type");

// The whole logged text, newline included, is compared, so this must change together with the
// message in CreateAnnotation().
std::string Warning(int type)
{
    return "WARNING: CreateAnnotation() failed: Unsupported annotation type '" + std::to_string(type) + "'\n";
}

// An annotation that only its creator holds, released when the test ends.
struct Annotation {
    explicit Annotation(int type) : p(new CPdfAnnotation(type, nullptr, 5, 0)) {}
    // Gives back the creator's reference only. A test that made a peer must release the peer's
    // reference as well, or the object outlives the test.
    ~Annotation() { p->Release(); }
    // A copy would release the same single reference twice.
    Annotation(const Annotation&) = delete;
    Annotation& operator=(const Annotation&) = delete;
    CPdfAnnotation* p;
};

class AnnotationPeerTest : public JvmTest {
protected:
    // Each case's local references go with its frame.
    void SetUp() override
    {
        // The base class comes first here and last in TearDown(), because the frame calls need its
        // env.
        JvmTest::SetUp();
        ASSERT_EQ(env->PushLocalFrame(32), 0);
    }
    void TearDown() override
    {
        env->PopLocalFrame(nullptr);
        JvmTest::TearDown();
    }

    // Compares the class objects themselves, so an instance of a subclass does not pass, as it
    // would with IsInstanceOf(). A class that is not found gives false.
    bool IsExactly(jobject obj, const char* className)
    {
        jclass expected = env->FindClass(className);
        jclass actual = env->GetObjectClass(obj);
        bool same = expected && env->IsSameObject(expected, actual);
        env->DeleteLocalRef(actual);
        env->DeleteLocalRef(expected);
        return same;
    }
};

TEST_F(AnnotationPeerTest, EachTypeGetsItsClassAndOneReference)
{
    for (int type = 0; type < PDF_ANNOT_NONE; ++type) {
        const char* className = kPeerClasses[type];
        if (!className)
            continue;
        SCOPED_TRACE(className);
        // A frame for each type drops the peer's local reference on every turn, so references do
        // not pile up over the loop.
        ASSERT_EQ(env->PushLocalFrame(8), 0);
        Annotation annotation(type);
        android_host::LogCapture log;
        jobject peer = CreateAnnotation(env, annotation.p);
        ASSERT_NE(peer, nullptr);
        EXPECT_TRUE(IsExactly(peer, className));
        EXPECT_EQ(GetHandle<CPdfAnnotation>(env, peer), annotation.p);
        // One reference from the test and one for the peer. The release below brings the count
        // back to 1, and the destructor of annotation drops the last one.
        EXPECT_EQ(annotation.p->RefCount(), 2) << "the peer holds its own reference";
        EXPECT_TRUE(log.Texts("PdfTrace").empty());
        // What the peer's destroy does.
        GetHandle<CPdfAnnotation>(env, peer)->Release();
        env->PopLocalFrame(nullptr);
    }
}

TEST_F(AnnotationPeerTest, TypesWithoutAClassAreWarnedAndGiveNull)
{
    // Caret (12) and Movie (17) among them.
    std::vector<int> types = {PDF_ANNOT_UNSUPPORTED, PDF_ANNOT_NONE, 25, 1000};
    // Adds types 12, 17 and 19 to 23 to the values above, of which PDF_ANNOT_NONE (24), 25 and
    // 1000 lie past the end of the table.
    for (int type = 0; type < PDF_ANNOT_NONE; ++type)
        if (!kPeerClasses[type])
            types.push_back(type);
    for (int type : types) {
        SCOPED_TRACE(type);
        Annotation annotation(type);
        android_host::LogCapture log;
        EXPECT_EQ(CreateAnnotation(env, annotation.p), nullptr);
        EXPECT_EQ(annotation.p->RefCount(), 1);
        // Comparing the whole list demands exactly one warning and no other line under this tag.
        EXPECT_EQ(log.Texts("PdfTrace"), std::vector<std::string>{Warning(type)});
    }
}

TEST_F(AnnotationPeerTest, NullAnnotationGivesNullQuietly)
{
    android_host::LogCapture log;
    EXPECT_EQ(CreateAnnotation(env, nullptr), nullptr);
    // Unlike an unsupported type, a null annotation must leave no warning.
    EXPECT_TRUE(log.Texts("PdfTrace").empty());
}

// Puts another class into the Text entry for one case.
class SwappedTextEntry {
public:
    SwappedTextEntry(JNIEnv* env, const char* className) : m_env(env), m_saved(AnnotationClassTable[PDF_ANNOT_TEXT])
    {
        jclass local = env->FindClass(className);
        // The table needs a global reference, as a local one ends with its frame.
        AnnotationClassTable[PDF_ANNOT_TEXT] = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
    }
    ~SwappedTextEntry()
    {
        // The swapped-in reference is deleted before its entry is overwritten, since the table
        // holds the only copy. The saved one was never deleted and is still valid when put back.
        m_env->DeleteGlobalRef(AnnotationClassTable[PDF_ANNOT_TEXT]);
        AnnotationClassTable[PDF_ANNOT_TEXT] = m_saved;
    }
    SwappedTextEntry(const SwappedTextEntry&) = delete;
    SwappedTextEntry& operator=(const SwappedTextEntry&) = delete;

private:
    JNIEnv* m_env;
    jclass m_saved;
};

TEST_F(AnnotationPeerTest, PeersThatCannotBeMadeTakeNoReference)
{
    // Each class fails at a different step: creating the object, finding the constructor, finding
    // the handle field. JNI lookups that fail raise an exception, so false also demands that none
    // of those is left pending.
    struct Case {
        const char* className;
        bool exceptionPending;
    } cases[] = {
        {"java/lang/Number", true},                                         // abstract: NewObject throws
        {"com/quiverdocs/pdf/annotation/WidgetScrollableContent", false},  // no "()V" constructor
        {"java/lang/Object", false},                                       // no "_handle" to hold the peer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        SwappedTextEntry swapped(env, c.className);
        Annotation annotation(PDF_ANNOT_TEXT);
        EXPECT_EQ(CreateAnnotation(env, annotation.p), nullptr);
        EXPECT_EQ(annotation.p->RefCount(), 1);
        EXPECT_EQ(static_cast<bool>(env->ExceptionCheck()), c.exceptionPending);
        // The next turn calls FindClass(), which must not run with an exception pending.
        env->ExceptionClear();
    }
}

TEST_F(AnnotationPeerTest, ClassesGiveTheirTypeAndOthersNone)
{
    for (int type = 0; type < PDF_ANNOT_NONE; ++type) {
        if (!kPeerClasses[type])
            continue;
        SCOPED_TRACE(kPeerClasses[type]);
        jclass cls = env->FindClass(kPeerClasses[type]);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(AnnotationTypeFromClass(env, cls), type);
        env->DeleteLocalRef(cls);
    }
    // The base classes show that the match must be exact: accepting a relative by inheritance
    // would give them a type.
    const char* const others[] = {
        "com/quiverdocs/pdf/annotation/WidgetScrollableContent",
        "java/lang/String",
        "com/quiverdocs/pdf/annotation/Annotation",        // the base of every peer
        "com/quiverdocs/pdf/annotation/MarkupAnnotation",  // a base of some
    };
    for (const char* name : others) {
        SCOPED_TRACE(name);
        jclass cls = env->FindClass(name);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(AnnotationTypeFromClass(env, cls), PDF_ANNOT_NONE);
        env->DeleteLocalRef(cls);
    }
    EXPECT_EQ(AnnotationTypeFromClass(env, nullptr), PDF_ANNOT_NONE);
}

TEST_F(AnnotationPeerTest, PeerClassesLeadBackToTheType)
{
    for (int type = 0; type < PDF_ANNOT_NONE; ++type) {
        if (!kPeerClasses[type])
            continue;
        Annotation annotation(type);
        jobject peer = CreateAnnotation(env, annotation.p);
        ASSERT_NE(peer, nullptr);
        jclass cls = env->GetObjectClass(peer);
        EXPECT_EQ(AnnotationTypeFromClass(env, cls), type);
        // There is no inner frame here, so both references are deleted by hand: 17 types with two
        // each make 34, more than the 32 that SetUp() reserves.
        env->DeleteLocalRef(cls);
        env->DeleteLocalRef(peer);
        // Releases the peer's reference through the annotation, as the local reference to the peer
        // is already gone.
        annotation.p->Release();
    }
}

}  // namespace
