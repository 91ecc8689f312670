/*
 * Adds annotations of several types to a page through its natives, finds them again by point,
 * removes the last, saves the document and reads the result with qpdf. The document is initialized
 * first and its native handle then opens the page; teardown goes the other way. Java peers share
 * reference-counted engine objects, so the fixture notes each reference it is given and releases
 * it at the end. Page changes are serialized before the document is saved.
 */
#include "TestJvm.h"

#include "com_quiverdocs_pdf_PDFDocument.h"
#include "com_quiverdocs_pdf_PDFPage.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfErrors.h"
#include "jni/PeerHandle.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A page of a Java document (testing.TestDocument, with an edit-state file) on a Java page
// (testing.TestPage), driven through their natives as functions. The engine has no annotation
// classes of its own here, so each case installs the plain one for the types it adds.
class PageAnnotationsTest : public JvmTest {
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        // Local references made by the test belong to this frame and go with it in TearDown, so
        // they are not deleted one by one.
        ASSERT_EQ(env->PushLocalFrame(64), 0);
        source = TempPath("annotations.pdf");
        update = TempPath("annotations.cache");
        saved = TempPath("annotations-saved.pdf");
        // The objects are numbered by position: catalog 1, page tree 2, page 3 and annotation 4.
        // The page thus starts with one Text annotation.
        ASSERT_TRUE(WriteWholeFile(source, BuildPdf({"<</Type/Catalog/Pages 2 0 R>>",
                                                     "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                                                     "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[4 0 R]>>",
                                                     "<</Type/Annot/Subtype/Text/Rect[10 10 30 30]>>"})));
        document = NewWithString("com/quiverdocs/pdf/testing/TestDocument", update);
        ASSERT_EQ(Java_com_quiverdocs_pdf_PDFDocument_init(env, document, env->NewStringUTF(source.c_str()), JNI_FALSE, 0,
                                                           0),
                  PDF_OK);
        page = NewTestObject(env, "com/quiverdocs/pdf/testing/TestPage");
        ASSERT_EQ(Java_com_quiverdocs_pdf_PDFPage_init(env, page), PDF_OK);
        // The page is opened with the native handle kept in the Java document's field, so the
        // document has to be initialized by now; 0 is the first page.
        jlong handle = env->GetLongField(document, PeerHandleField(env, document));
        ASSERT_EQ(Java_com_quiverdocs_pdf_PDFPage_open(env, page, handle, 0), PDF_OK);
    }
    void TearDown() override
    {
        // The peers' references are given back while the page and the document still exist.
        for (CPdfAnnotation* p : peers)
            p->Release();
        if (page)
            Java_com_quiverdocs_pdf_PDFPage_destroy(env, page);
        if (document)
            Java_com_quiverdocs_pdf_PDFDocument_destroy(env, document);
        // Popped after both destroy calls, since page and document are local references of this
        // frame.
        env->PopLocalFrame(nullptr);
        for (const std::string& path : {source, update, saved})
            unlink(path.c_str());
        // Undone in reverse: if a type was installed twice, the creator saved first is put back
        // last.
        for (auto it = installed.rbegin(); it != installed.rend(); ++it)
            CPdfAnnotation::InstallCreator(it->first, it->second, nullptr);
        JvmTest::TearDown();
    }

    jobject NewWithString(const char* className, const std::string& text)
    {
        jclass cls = env->FindClass(className);
        return env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"),
                              env->NewStringUTF(text.c_str()));
    }

    // The creator is installed through a static function and would outlast the fixture, so the
    // previous one is kept for TearDown. The lambda captures nothing and can therefore be passed
    // as a plain function pointer.
    void Install(int type)
    {
        PdfAnnotationCreator previous = nullptr;
        ASSERT_EQ(CPdfAnnotation::InstallCreator(
                      type,
                      [](int nType, CPdfDocument* pDocument, int nNumber, int nGeneration) {
                          return new CPdfAnnotation(nType, pDocument, nNumber, nGeneration);
                      },
                      &previous),
                  PDF_OK);
        installed.emplace_back(type, previous);
    }

    // Shows one object, given by its number, of the saved file, so the save has to come first.
    // Error output is merged in to appear in the failure message.
    std::string Qpdf(const std::string& object)
    {
        int exit = -1;
        std::string shown = RunCommand("qpdf --show-object=" + object + " '" + saved + "' 2>&1", &exit);
        EXPECT_EQ(exit, 0) << shown;
        return shown;
    }

    std::string source, update, saved;
    jobject document = nullptr;
    jobject page = nullptr;
    // The references the Java peers hold; the Annotation class's destroy is not this bridge's.
    std::vector<CPdfAnnotation*> peers;
    std::vector<std::pair<int, PdfAnnotationCreator>> installed;
};

TEST_F(PageAnnotationsTest, AddedAnnotationsArePeersOfTheirClassAndAreSaved)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    struct SRow {
        const char* peerClass;
        int type;
        const char* subtype;
    };
    const SRow rows[] = {
        {"com/quiverdocs/pdf/annotation/SquareAnnotation", PDF_ANNOT_SQUARE, "Square"},
        {"com/quiverdocs/pdf/annotation/CircleAnnotation", PDF_ANNOT_CIRCLE, "Circle"},
        {"com/quiverdocs/pdf/annotation/InkAnnotation", PDF_ANNOT_INK, "Ink"},
        {"com/quiverdocs/pdf/annotation/StampAnnotation", PDF_ANNOT_STAMP, "Stamp"},
        {"com/quiverdocs/pdf/annotation/LinkAnnotation", PDF_ANNOT_LINK, "Link"},
        {"com/quiverdocs/pdf/annotation/TextAnnotation", PDF_ANNOT_TEXT, "Text"},
    };
    // The annotation that the source page already has comes first; added ones are expected after
    // it in order.
    std::vector<std::string> expected = {"Text"};
    float x = 20;
    for (const SRow& row : rows) {
        // The creator has to be in place before an annotation of this type is added.
        Install(row.type);
        jclass cls = env->FindClass(row.peerClass);
        jintArray status = env->NewIntArray(3);
        // The array is longer than needed: the two trailing sevens show that the native writes the
        // first element and no more.
        const jint sentinels[3] = {7, 7, 7};
        env->SetIntArrayRegion(status, 0, 3, sentinels);
        // Corners in either order make the same box.
        jobject peer = Java_com_quiverdocs_pdf_PDFPage_addAnnotation(env, page, cls, x + 15, 150, x, 120, status);
        ExpectNoException(env);
        jint written[3] = {};
        env->GetIntArrayRegion(status, 0, 3, written);
        EXPECT_EQ(written[0], PDF_OK) << row.subtype;
        EXPECT_EQ(written[1], 7) << row.subtype;
        EXPECT_EQ(written[2], 7) << row.subtype;
        ASSERT_NE(peer, nullptr) << row.subtype;
        jclass actual = env->GetObjectClass(peer);
        // The peer has exactly the class passed in; IsInstanceOf would also accept a subclass.
        EXPECT_TRUE(env->IsSameObject(actual, cls)) << row.subtype;
        CPdfAnnotation* pAnnotation = GetHandle<CPdfAnnotation>(env, peer);
        ASSERT_NE(pAnnotation, nullptr);
        peers.push_back(pAnnotation);
        EXPECT_EQ(pAnnotation->GetType(), row.type);
        // The corners were passed right to left and top to bottom. In the first row (35, 150) and
        // (20, 120) become x1 = 20 and y2 = 150.
        EXPECT_EQ(pAnnotation->GetRect().x1, x);
        EXPECT_EQ(pAnnotation->GetRect().y2, 150);
        EXPECT_EQ(pAnnotation->RefCount(), 2) << "the list's and the peer's";
        // The page finds it where it was put.
        jobject found = Java_com_quiverdocs_pdf_PDFPage_getAnnotationByPt(env, page, x + 5, 130, 0, 0);
        ASSERT_NE(found, nullptr) << row.subtype;
        // A lookup hands out a further reference to the same object, so it is noted again and
        // released once more.
        peers.push_back(GetHandle<CPdfAnnotation>(env, found));
        EXPECT_EQ(peers.back(), pAnnotation);
        expected.push_back(row.subtype);
        // Boxes are 15 wide, so a step of 25 leaves gaps of 10 and a point falls in one box. The
        // sixth spans 145 to 160, inside the 200 wide page.
        x += 25;
    }
    // One from the source file and six added.
    EXPECT_EQ(Java_com_quiverdocs_pdf_PDFPage_getAnnotationsCount(env, page), 7);

    // The last one removed again before the save.
    jobject last = Java_com_quiverdocs_pdf_PDFPage_getAnnotation(env, page, 6);
    ASSERT_NE(last, nullptr);
    peers.push_back(GetHandle<CPdfAnnotation>(env, last));
    EXPECT_EQ(Java_com_quiverdocs_pdf_PDFPage_removeAnnotationNative(env, page, last), PDF_OK);
    // Adding, finding by point and getting by index gave one reference each. The list's own made
    // four, and the removal dropped that one.
    EXPECT_EQ(peers.back()->RefCount(), 3) << "only the peers hold it now";
    // The annotation removed is the Text one added last, so Text from the source file and five
    // added types remain.
    expected.pop_back();
    // Brings the page's annotation changes into the document, so that the save below writes them.
    ASSERT_EQ(Java_com_quiverdocs_pdf_PDFPage_serializeNative(env, page), PDF_OK);
    ASSERT_EQ(Java_com_quiverdocs_pdf_PDFDocument_saveToPath(env, document, env->NewStringUTF(saved.c_str()), 0, 0),
              PDF_OK);
    EXPECT_EQ(QpdfCheck(saved), 0);

    std::smatch m;
    std::string pageObject = Qpdf("3");
    // The array may stand in the page itself or be an object of its own. The second group matches
    // just in the latter case and holds the object number to look up.
    ASSERT_TRUE(std::regex_search(pageObject, m, std::regex(R"(/Annots\s*(\[[^\]]*\]|(\d+) 0 R))"))) << pageObject;
    std::string list = m[2].matched ? Qpdf(m[2].str()) : m[1].str();
    std::vector<std::string> subtypes;
    const std::regex reference(R"((\d+) 0 R)");
    // Walks the references in array order, so the comparison below checks the order of the
    // annotations as well as their types.
    for (std::sregex_iterator it(list.begin(), list.end(), reference), end; it != end; ++it) {
        std::string annotation = Qpdf((*it)[1].str());
        std::smatch subtype;
        ASSERT_TRUE(std::regex_search(annotation, subtype, std::regex(R"(/Subtype\s*/(\w+))"))) << annotation;
        subtypes.push_back(subtype[1].str());
    }
    EXPECT_EQ(subtypes, expected);
}

}  // namespace
