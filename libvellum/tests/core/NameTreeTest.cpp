/*
 * Checks look-up and iteration in name trees and the reading of the file specifications such trees
 * hold. Small documents are built from lists of object texts, a CPdfNameTree is set on a
 * dictionary, and it is then searched by key or walked with an iterator whose LoadNode has to come
 * before the first key. One test compares the embedded file names of real documents with the
 * output of pdfdetach. Trees with cycles, excessive depth or wrong types have to end with an error
 * instead of looping or crashing.
 */
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileSpecification.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfNameTree.h"
#include "core/PdfObject.h"

#include "ObjectHelpers.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The keys of a walk in visiting order, and the status that ended it.
struct SWalk {
    std::vector<std::string> keys;
    int status = PDF_OK;
};

SWalk Walk(CPdfNameTree* tree)
{
    SWalk walk;
    CPdfNameTreeIterator it(tree);
    // Moves to the first key. A tree without keys is at its end right after this, with status
    // PDF_OK.
    walk.status = it.LoadNode();
    CPdfIndirectObject resolver(tree->GetDocument());
    while (walk.status == PDF_OK && !it.IsEnd()) {
        const char* data = nullptr;
        unsigned length = 0;
        walk.status = it.GetKey(&data, &length, &resolver);
        if (walk.status != PDF_OK)
            break;
        // Copied with its length, because the key may contain zero bytes and its data need not
        // outlast the next step.
        walk.keys.push_back(std::string(data, length));
        walk.status = it.Next();
    }
    return walk;
}

// The name tree under /Names /<which> of the catalog, or null.
CPdfDictionary* CatalogNameTree(CPdfDocument* document, const char* which, CPdfIndirectObject* names, CPdfIndirectObject* tree)
{
    // Every step down may find nothing. The two resolvers come from the caller because they can
    // hold the dictionaries loaded through references, so they must live as long as the returned
    // tree is used.
    CPdfDictionary* catalog = document->GetCatalog() ? document->GetCatalog()->GetDictionary() : nullptr;
    CPdfDictionary* pNames = nullptr;
    CPdfDictionary* pTree = nullptr;
    if (!catalog || catalog->GetDictionary("Names", &pNames, names) != PDF_OK ||
        pNames->GetDictionary(which, &pTree, tree) != PDF_OK)
        return nullptr;
    return pTree;
}

std::string Utf8(const unsigned short* text)
{
    // The text has to end with a zero unit; the count leaves it out.
    unsigned n = 0;
    while (text[n])
        ++n;
    CPdfByteVector out;
    EXPECT_EQ(CPdfStringT<unsigned short>(text, n).ToUtf8(out), PDF_OK);
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

// The names of the embedded files, in the tree's key order.
std::vector<std::string> EmbeddedFileNames(CPdfDocument* document)
{
    std::vector<std::string> names;
    CPdfIndirectObject namesResolver(document), treeResolver(document);
    CPdfDictionary* root = CatalogNameTree(document, "EmbeddedFiles", &namesResolver, &treeResolver);
    if (!root)
        return names;
    CPdfNameTree tree(document, root);
    CPdfNameTreeIterator it(&tree);
    EXPECT_EQ(it.LoadNode(), PDF_OK);
    while (!it.IsEnd()) {
        CPdfFileSpecification spec;
        EXPECT_EQ(spec.Load(document, it.GetValue()), PDF_OK);
        // The Unicode name wins; the byte name is used only where a specification has no other.
        if (const unsigned short* unicode = spec.GetUnicodeFileName()) {
            names.push_back(Utf8(unicode));
        } else {
            unsigned length = 0;
            const unsigned char* bytes = spec.GetFileName(&length);
            names.push_back(std::string(reinterpret_cast<const char*>(bytes), length));
        }
        // Zero means that no embedded file was found, which must not happen for an entry of this
        // tree.
        EXPECT_NE(spec.GetEmbeddedFileNumber(), 0);
        EXPECT_EQ(it.Next(), PDF_OK);
    }
    return names;
}

TEST(NameTreeCorpusTest, EmbeddedFilesEqualPdfdetach)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("pdfdetach");
    unsigned nWithFiles = 0;
    for (const std::string& path : CorpusPdfPaths()) {
        SCOPED_TRACE(path);
        STestDocument d = OpenPdfPath(path);
        ASSERT_EQ(d.status, PDF_OK);
        if (d.document->GetEncryptDictionary())
            continue;
        std::istringstream lines(RunCommand("pdfdetach -list '" + path + "' 2>/dev/null"));
        std::string line;
        std::vector<std::string> expected;
        // The first line of the listing is not a file entry and is dropped. In the others the name
        // follows the first colon and space, so "1: a.txt" gives "a.txt".
        std::getline(lines, line);
        while (std::getline(lines, line))
            expected.push_back(line.substr(line.find(": ") + 2));
        EXPECT_EQ(EmbeddedFileNames(d.document.get()), expected);
        nWithFiles += expected.empty() ? 0 : 1;
    }
    // Without a single document that has embedded files, the comparisons above would all hold for
    // empty lists and prove nothing.
    EXPECT_GT(nWithFiles, 0u);
}

// ---- built trees: object 1 is the tree's root ----

struct STree {
    // The order of the members matters: root is constructed from the document in d, and the tree
    // uses both. They are destroyed in reverse, so the tree goes first and the document last.
    STestDocument d;
    CPdfIndirectObject root;
    std::unique_ptr<CPdfNameTree> tree;

    explicit STree(const std::vector<std::string>& objects) : d(OpenPdfBytes(BuildPdf(objects))), root(d.document.get())
    {
        EXPECT_EQ(d.status, PDF_OK);
        EXPECT_EQ(d.document->LoadObject(1, 0, &root), PDF_OK);
        tree.reset(new CPdfNameTree(d.document.get(), static_cast<CPdfDictionary*>(root.GetObject())));
    }

    std::string Find(const std::string& key)
    {
        // Gives the integer found as text, "null" for a missing key and "other" for any other
        // value, so one string comparison covers each outcome.
        CPdfObject* value = tree->Find(key.data(), static_cast<unsigned>(key.size()));
        int n = 0;
        if (!value)
            return "null";
        if (value->GetType() == PDF_TYPE_INTEGER && static_cast<CPdfSimpleObject*>(value)->GetInteger(&n) == PDF_OK)
            return std::to_string(n);
        return "other";
    }
};

const std::vector<std::string> kTwoLevels = {
    // Kids out of key order: the leaf with the smaller keys is listed second.
    "<< /Kids [3 0 R 2 0 R] >>",
    "<< /Limits [(A) (AB)] /Names [(A) 1 (AB) 2] >>",
    "<< /Limits [(B) (D)] /Names [(B) 3 (C) 4 (D) 5 (Da) 6] >>",
};

TEST(NameTreeTest, FindTakesTheFirstKidWhoseLargestKeyIsNotBelow)
{
    // C is above AB, the largest key of the first leaf, so the second leaf is searched. AA is not
    // above AB, so the first leaf is chosen and simply does not hold it.
    STree t({"<< /Kids [2 0 R 3 0 R] >>", kTwoLevels[1], kTwoLevels[2]});
    EXPECT_EQ(t.Find("A"), "1");
    EXPECT_EQ(t.Find("AB"), "2");
    EXPECT_EQ(t.Find("C"), "4");
    EXPECT_EQ(t.Find("0"), "null");   // smaller than every key
    EXPECT_EQ(t.Find("AA"), "null");  // between two keys of a leaf
    EXPECT_EQ(t.Find("Z"), "null");   // beyond every limit

    STree direct({"<< /Names [(k) 7] >>"});
    EXPECT_EQ(direct.Find("k"), "7");
    EXPECT_EQ(direct.Find("j"), "null");
}

TEST(NameTreeTest, IterationVisitsLeavesInKeyOrderOfTheirSmallestKeys)
{
    STree t(kTwoLevels);
    SWalk walk = Walk(t.tree.get());
    EXPECT_EQ(walk.status, PDF_OK);
    // The leaf listed second comes first because its smallest key is A. Da lies beyond the leaf's
    // upper limit of D and is still visited: the limits order the leaves but do not filter their
    // keys.
    EXPECT_EQ(walk.keys, (std::vector<std::string>{"A", "AB", "B", "C", "D", "Da"}));

    STree empty({"<< /Names [] >>"});
    walk = Walk(empty.tree.get());
    EXPECT_EQ(walk.status, PDF_OK);
    EXPECT_TRUE(walk.keys.empty());

    // An empty leaf first does not hide the leaves after it.
    STree gap({"<< /Kids [2 0 R 3 0 R] >>", "<< /Limits [(A) (A)] /Names [] >>", "<< /Limits [(B) (B)] /Names [(B) 1] >>"});
    walk = Walk(gap.tree.get());
    EXPECT_EQ(walk.status, PDF_OK);
    EXPECT_EQ(walk.keys, std::vector<std::string>{"B"});
}

TEST(NameTreeTest, UnsortedKeysAndCyclesEnd)
{
    // A leaf whose keys are out of order: iteration keeps array order; a look-up stops at the
    // first larger key instead of searching on.
    STree unsorted({"<< /Names [(b) 1 (a) 2 (c) 3] >>"});
    EXPECT_EQ(Walk(unsorted.tree.get()).keys, (std::vector<std::string>{"b", "a", "c"}));
    // The first key, b, is already larger than a, which ends the search. For c, both b and a are
    // smaller, so the search gets as far as the third key.
    EXPECT_EQ(unsorted.Find("a"), "null");
    EXPECT_EQ(unsorted.Find("c"), "3");

    // A kid that leads back to the root, and a node that is its own kid.
    const std::vector<std::vector<std::string>> cycles = {
        {"<< /Kids [2 0 R] >>", "<< /Limits [(a) (z)] /Kids [1 0 R] >>"},
        {"<< /Kids [2 0 R] >>", "<< /Limits [(a) (z)] /Kids [2 0 R] >>"},
        {"<< /Kids [2 0 R 3 0 R] >>", "<< /Limits [(a) (b)] /Names [(a) 1] >>", "<< /Limits [(c) (z)] /Kids [3 0 R] >>"},
    };
    // The look-up key q lies within the limits of the node in the cycle but in no leaf, so the
    // search has to enter the cycle and give up there.
    for (const auto& objects : cycles) {
        STree t(objects);
        EXPECT_NE(Walk(t.tree.get()).status, PDF_OK);
        EXPECT_EQ(t.Find("q"), "null");
    }
}

TEST(NameTreeTest, DeepChainsAndBadKidsFail)
{
    const int kLevels = 100000;
    std::vector<std::string> chain;
    // Object n points to n + 1, and the last object is a sound leaf holding m. Only the depth can
    // therefore make the walk and the look-up fail.
    for (int n = 1; n <= kLevels; ++n)
        chain.push_back("<< /Limits [(a) (z)] /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    chain.push_back("<< /Limits [(a) (z)] /Names [(m) 1] >>");
    STree deep(chain);
    EXPECT_EQ(Walk(deep.tree.get()).status, PDF_ERR_INVALID);
    EXPECT_EQ(deep.Find("m"), "null");

    // The kid is a sound leaf but is written directly into the array; kids have to be references.
    STree direct({"<< /Kids [<< /Limits [(a) (b)] /Names [(a) 1] >>] >>"});
    EXPECT_NE(Walk(direct.tree.get()).status, PDF_OK);
    EXPECT_EQ(direct.Find("a"), "null");
    STree notArray({"<< /Names 5 >>"});
    EXPECT_EQ(Walk(notArray.tree.get()).status, PDF_ERR_INVALID);
}

// ---- file specifications ----

struct SSpecCase {
    const char* name;
    std::string value;
    int status;
    std::string unicode;  // UTF-8, or "null"
    std::string bytes;
    // Object number of the embedded file, or 0 when there is none.
    int embedded;
    std::string fileSystem;
};

TEST(FileSpecificationTest, LoadsEitherForm)
{
    // With /UF present the byte name stays empty. In /EF the entry /UF comes before /F, so the
    // third case gives 8 and not 9. Without a file name /EF is not looked at, and when /EF has
    // neither key the load fails but the name read before it stays. The byte E9 is U+00E9, written
    // in UTF-8 as C3 A9.
    const std::vector<SSpecCase> cases = {
        {"plain string", "(a.txt)", PDF_OK, "null", "a.txt", 0, ""},
        {"UF wins over F", "<< /F (f.txt) /UF (u.txt) /EF << /F 9 0 R >> >>", PDF_OK, "u.txt", "", 9, ""},
        {"UTF-16 UF", "<< /UF <FEFF00410042> /EF << /UF 8 0 R /F 9 0 R >> >>", PDF_OK, "AB", "", 8, ""},
        {"PDFDocEncoding UF", "<< /UF <E9> >>", PDF_OK, "\xC3\xA9", "", 0, ""},
        {"byte name only", "<< /FS /URL /F (x) /EF << /F 7 0 R >> >>", PDF_OK, "null", "x", 7, "URL"},
        {"no name ignores EF", "<< /EF << /F 7 0 R >> >>", PDF_OK, "null", "", 0, ""},
        {"EF without either key", "<< /F (x) /EF << >> >>", PDF_ERR_NOT_FOUND, "null", "x", 0, ""},
        {"array", "[(x)]", PDF_ERR_WRONG_TYPE, "null", "", 0, ""},
        {"number", "5", PDF_ERR_WRONG_TYPE, "null", "", 0, ""},
        {"by reference", "2 0 R", PDF_OK, "null", "ref.txt", 0, ""},
    };
    // The string is the second object, which is what "2 0 R" in the last case refers to.
    STestDocument d = OpenPdfBytes(BuildPdf({"<< /Type /Catalog >>", "(ref.txt)"}));
    ASSERT_EQ(d.status, PDF_OK);
    // One specification reused for every case: nothing of the previous value may stay.
    CPdfFileSpecification spec;
    ASSERT_EQ(spec.Load(d.document.get(), nullptr), PDF_ERR_WRONG_TYPE);
    for (const SSpecCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapped in an array so that a bare number, string or reference can be loaded too; the
        // value itself is then element 0.
        CPdfObject* value = LoadValue("[" + c.value + "]");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(spec.Load(d.document.get(), static_cast<CPdfArray*>(value)->GetValue(0)), c.status);
        // Released before the results are read, so the specification must have made copies of its
        // own.
        value->Release();
        const unsigned short* unicode = spec.GetUnicodeFileName();
        EXPECT_EQ(unicode ? Utf8(unicode) : "null", c.unicode);
        unsigned length = 0;
        const unsigned char* bytes = spec.GetFileName(&length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), c.bytes);
        EXPECT_EQ(spec.GetEmbeddedFileNumber(), c.embedded);
        const char* fs = spec.FileSystem();
        EXPECT_EQ(fs ? fs : "", c.fileSystem);
    }
}

TEST(FileSpecificationTest, SettingTheNameDerivesTheByteName)
{
    CPdfFileSpecification spec;
    const unsigned short latin[] = {'c', 0xE9, '.', 0};
    ASSERT_EQ(spec.SetUnicodeFileName(latin), PDF_OK);
    unsigned length = 0;
    const unsigned char* bytes = spec.GetFileName(&length);
    // The unit 0xE9 is outside ASCII but fits in a byte, and it becomes a question mark in the
    // byte name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "c?.");
    const unsigned short cjk[] = {'a', 0x4E2D, 0};
    ASSERT_EQ(spec.SetUnicodeFileName(cjk), PDF_OK);
    bytes = spec.GetFileName(&length);
    // One unit above 0xFF changes the form of the whole byte name: each unit is stored as two
    // bytes, low byte first, so 'a' gives 61 00 and 4E2D gives 2D 4E.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), std::string("a\0\x2D\x4E", 4));
    EXPECT_EQ(Utf8(spec.GetUnicodeFileName()), "a\xE4\xB8\xAD");
}

}  // namespace
