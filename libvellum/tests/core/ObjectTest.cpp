/*
 * Checks the value objects one kind at a time: simple objects, dictionaries and arrays first, then
 * dumping, cloning and lookup through references. Objects come from the Create functions or are
 * parsed from text by LoadValue, and CHeld gives back the test's own reference when a scope ends,
 * so the RefCount numbers expected here include that one. Results are compared as status codes, as
 * exact DumpText output or by SameValue. The resolver tests put numbered objects into a
 * CMemoryObjectSource and let a CPdfIndirectObject load them when a getter meets a reference.
 */
#include "MemoryObjectSource.h"
#include "ObjectHelpers.h"

#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Owns one reference for the test's scope.
struct CHeld {
    CPdfObject* p;
    // Takes over the reference that came with the object and adds none of its own, so a freshly
    // created object still counts 1 here.
    explicit CHeld(CPdfObject* object) : p(object) {}
    ~CHeld()
    {
        // The pointer may be null: tests hold the result of LoadValue first and assert on it
        // afterwards, and a failed assertion still runs this destructor.
        if (p)
            p->Release();
    }
    // An unchecked cast: the caller must already know which class the object has. The pointer is
    // borrowed and ends with the holder, unless something else retained the object.
    template <typename T>
    T* as() const { return static_cast<T*>(p); }
};

// Passes the length along with the pointer, so no terminator is needed. The length counts UTF-16
// units, the same unit that Text uses on the way back.
CPdfStringT<unsigned short> View(const std::u16string& s)
{
    return CPdfStringT<unsigned short>(reinterpret_cast<const unsigned short*>(s.data()),
                                       static_cast<unsigned>(s.size()));
}

// Copies exactly Length() units, so a zero inside the text would show up in a comparison instead
// of cutting it short.
std::u16string Text(const CPdfStringBuffer& buffer)
{
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.Data()), buffer.Length());
}

}  // namespace

TEST(SimpleObjectTest, NumberGettersFollowTheTypeRules)
{
    // The objects are created while the table is initialised, and each gets its owner only when
    // the loop reaches its row. The checks in the loop are EXPECTs, which carry on after a
    // failure, so later rows are still released. A real passes as an integer only if it has no
    // fraction and fits: 3.5 fails on the first count, 3e9 on the second because it exceeds
    // 2147483647. The lowest int is written as -2147483647 - 1 because 2147483648 by itself does
    // not fit an int.
    struct {
        CPdfSimpleObject* object;
        int integerStatus;
        int integer;
    } const table[] = {
        {CPdfSimpleObject::CreateReal(3.0f), PDF_OK, 3},
        {CPdfSimpleObject::CreateReal(-3.0f), PDF_OK, -3},
        {CPdfSimpleObject::CreateReal(3.5f), PDF_ERR_WRONG_TYPE, 0},
        {CPdfSimpleObject::CreateReal(3e9f), PDF_ERR_WRONG_TYPE, 0},  // integral but no int
        {CPdfSimpleObject::CreateReal(-2147483648.0f), PDF_OK, -2147483647 - 1},
        {CPdfSimpleObject::CreateInteger(7), PDF_OK, 7},
        {CPdfSimpleObject::CreateBoolean(true), PDF_ERR_WRONG_TYPE, 0},
        {CPdfSimpleObject::CreateName("7"), PDF_ERR_WRONG_TYPE, 0},
    };
    for (const auto& row : table) {
        CHeld held(row.object);
        int value = 0;
        EXPECT_EQ(row.object->GetInteger(&value), row.integerStatus);
        // After an error the content of value is left unchecked; a caller can rely on the status
        // alone.
        if (row.integerStatus == PDF_OK) {
            EXPECT_EQ(value, row.integer);
        }
    }
    // The opposite direction has no such condition here: an integer is handed out as a real, while
    // asking a number for a name stays a type error.
    CHeld seven(CPdfSimpleObject::CreateInteger(7));
    float f = 0;
    EXPECT_EQ(seven.as<CPdfSimpleObject>()->GetReal(&f), PDF_OK);
    EXPECT_EQ(f, 7.0f);
    const char* name;
    EXPECT_EQ(seven.as<CPdfSimpleObject>()->GetName(&name), PDF_ERR_WRONG_TYPE);
}

TEST(SimpleObjectTest, TextDecodesUtf16OrPdfDocEncoding)
{
    // The bytes FE FF select UTF-16 with the high byte first, so 00 41 becomes U+0041, and a fifth
    // byte without a partner is dropped. Without both mark bytes each byte goes through
    // PDFDocEncoding: 18 gives U+02D8, a lone FE is the letter U+00FE, and 80 is the bullet
    // U+2022. The lengths are spelled out because a zero byte would end a plain C string early.
    struct {
        std::string bytes;
        std::u16string text;
    } const table[] = {
        {std::string("\xFE\xFF\x00\x41", 4), u"A"},
        {std::string("\xFE\xFF\x00\x41\x00", 5), u"A"},
        {std::string("\x18", 1), u"\u02d8"},
        {std::string("\xFE", 1), u"\u00fe"},
        {"caf\xE9\x80", u"caf\u00e9\u2022"},
        {"", u""},
    };
    for (const auto& row : table) {
        CHeld s(CPdfSimpleObject::CreateString(row.bytes.data(), static_cast<unsigned>(row.bytes.size())));
        CPdfStringBuffer text;
        ASSERT_EQ(s.as<CPdfSimpleObject>()->GetText(text), PDF_OK);
        EXPECT_EQ(Text(text), row.text);
    }
    // Text written and read back is the same text, whatever its characters.
    for (const std::u16string& text : {std::u16string(u"plain"), std::u16string(u"no\u00a0break"),
                                        std::u16string(u"\u20ac \u0080 \u4e2d")}) {
        // U+0080 is the awkward character: byte 80 reads back as a bullet, as the table above
        // shows, so writing the code point as that single byte would change the text.
        CHeld s(CPdfSimpleObject::CreateText(View(text)));
        CPdfStringBuffer back;
        ASSERT_EQ(s.as<CPdfSimpleObject>()->GetText(back), PDF_OK);
        EXPECT_EQ(Text(back), text);
    }
}

TEST(SimpleObjectTest, SettersChangeTypeAndDatesRoundTrip)
{
    // One object goes through all the setters, so each of them must also replace the type and
    // value left by the one before.
    CHeld o(CPdfSimpleObject::CreateInteger(1));
    auto* s = o.as<CPdfSimpleObject>();
    ASSERT_EQ(s->SetName("Font"), PDF_OK);
    EXPECT_EQ(s->GetType(), PDF_TYPE_NAME);
    // The zero in the middle makes the length matter: four bytes go in and four must come out,
    // where a C string would stop after "ab".
    ASSERT_EQ(s->SetString("ab\0c", 4), PDF_OK);
    const char* data;
    unsigned n;
    ASSERT_EQ(s->GetString(&data, &n), PDF_OK);
    EXPECT_EQ(std::string(data, n), std::string("ab\0c", 4));
    CPdfDateTime date, back;
    // The date is 29 February of a leap year with a zone offset. The input has 23 characters, but
    // the stored form has 22, since the closing apostrophe is not written; the shorter form must
    // still parse to an equal date.
    ASSERT_EQ(date.Parse(0, "D:20240229123456+05'30'", 23), PDF_OK);
    ASSERT_EQ(s->SetDateTime(date), PDF_OK);
    ASSERT_EQ(s->GetString(&data, &n), PDF_OK);
    EXPECT_EQ(std::string(data, n), "D:20240229123456+05'30");
    ASSERT_EQ(s->GetDateTime(back), PDF_OK);
    EXPECT_EQ(back.Compare(date), 0);
}

TEST(DictionaryTest, NullValuesKeysAndOrder)
{
    CHeld d(CPdfDictionary::Create());
    auto* dict = d.as<CPdfDictionary>();
    // Keys go in as Type, Nothing, A and are listed as A, Nothing, Type, so the index follows
    // sorted key order and not insertion order. Adding a key can therefore shift the indexes of
    // others.
    ASSERT_EQ(dict->SetInteger("Type", 1), PDF_OK);
    // A null value keeps its key: it counts in Size() and is listed by GetKey, yet Find and the
    // typed getters answer as they do for an absent key.
    ASSERT_EQ(dict->SetValue("Nothing", nullptr), PDF_OK);
    ASSERT_EQ(dict->SetName("A", "B"), PDF_OK);
    EXPECT_EQ(dict->Find("Nothing"), nullptr);
    int v;
    EXPECT_EQ(dict->GetInteger("Nothing", &v), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(dict->GetInteger("Absent", &v), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(dict->GetInteger("A", &v), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(dict->Size(), 3u);
    EXPECT_STREQ(dict->GetKey(0), "A");
    EXPECT_STREQ(dict->GetKey(1), "Nothing");
    EXPECT_STREQ(dict->GetKey(2), "Type");
    EXPECT_EQ(dict->GetKey(3), nullptr);
    CPdfArray* array;
    EXPECT_EQ(dict->GetArray("Type", &array), PDF_ERR_WRONG_TYPE);
    dict->Clear();
    EXPECT_EQ(dict->Size(), 0u);
}

TEST(DictionaryTest, StoringRetainsAndReplacingReleases)
{
    CHeld d(CPdfDictionary::Create());
    CHeld first(CPdfSimpleObject::CreateInteger(1));
    CHeld second(CPdfSimpleObject::CreateInteger(2));
    auto* dict = d.as<CPdfDictionary>();
    // A new object counts 1 for its holder, and storing it makes 2. Storing the same object under
    // the same key again must stay at 2, because the reference gained and the one given up cancel
    // out. Replacing it takes first back to 1 and second to 2.
    ASSERT_EQ(dict->SetValue("K", first.p), PDF_OK);
    EXPECT_EQ(first.p->RefCount(), 2);
    ASSERT_EQ(dict->SetValue("K", first.p), PDF_OK);
    EXPECT_EQ(first.p->RefCount(), 2);
    ASSERT_EQ(dict->SetValue("K", second.p), PDF_OK);
    EXPECT_EQ(first.p->RefCount(), 1);
    EXPECT_EQ(second.p->RefCount(), 2);
    EXPECT_EQ(dict->Find("K"), second.p);
}

TEST(ArrayTest, StoreOperationsAtTheEdges)
{
    CHeld a(CPdfArray::Create());
    auto* array = a.as<CPdfArray>();
    // The steps up to the dump run on one array: [10], then [5 10], then [5 10 /end], then a null
    // and a reference behind them. An index equal to the size appends; a larger one is refused and
    // changes nothing, as with index 2 at size 1 and index 4 at size 3.
    EXPECT_EQ(array->SetInteger(0, 10), PDF_OK);  // index == size appends
    EXPECT_EQ(array->SetInteger(2, 30), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(array->Size(), 1u);
    EXPECT_EQ(array->InsertInteger(0, 5), PDF_OK);
    EXPECT_EQ(array->InsertName(2, "end"), PDF_OK);
    EXPECT_EQ(array->InsertInteger(4, 1), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(array->AddValue(nullptr), PDF_OK);
    EXPECT_EQ(array->AddReference(4, 0), PDF_OK);
    EXPECT_EQ(DumpText(array), "[ 5  10  /end  null 4 0 R  ]");
    int v;
    EXPECT_EQ(array->GetInteger(3, &v), PDF_ERR_NOT_FOUND);  // the null element
    EXPECT_EQ(array->GetInteger(9, &v), PDF_ERR_NOT_FOUND);
    // Removal closes the gap, so 10 moves to index 0 and the reference from index 4 to 3.
    EXPECT_EQ(array->RemoveValue(0), PDF_OK);
    EXPECT_EQ(array->RemoveValue(9), PDF_ERR_NOT_FOUND);
    ASSERT_EQ(array->GetInteger(0, &v), PDF_OK);
    EXPECT_EQ(v, 10);
    int num, gen;
    ASSERT_EQ(array->GetReference(3, &num, &gen), PDF_OK);
    EXPECT_EQ(num, 4);
    // Overwriting an element with itself must leave one reference for the array and one for the
    // holder.
    CHeld same(CPdfSimpleObject::CreateInteger(1));
    ASSERT_EQ(array->SetValue(0, same.p), PDF_OK);
    ASSERT_EQ(array->SetValue(0, same.p), PDF_OK);
    EXPECT_EQ(same.p->RefCount(), 2);
}

TEST(ObjectDumpTest, FormsAndRoundTrip)
{
    // A real without a fraction is dumped like an integer, 2.0 as 2, and others get six decimals.
    // The dump alone no longer tells 2.0 from 2.
    CHeld reals(LoadValue("[2.0 2.5 -1 true false /N (s) 3 0 R null]"));
    ASSERT_NE(reals.p, nullptr);
    EXPECT_EQ(DumpText(reals.p), "[ 2  2.500000  -1  true  false  /N  (s)  3 0 R  null ]");
    // Spacing and number format may change in a dump, so the samples are compared by value after a
    // second load. Their fractions, such as 792.5 and -0.25, survive six decimals exactly.
    const std::string samples[] = {
        "<< /Type /Page /Kids [1 0 R 2 0 R] /MediaBox [0 0 612 792.5] /Res << /F << /F1 7 0 R >> >> >>",
        "[[[]] << >> [<< /A [1 [2 [3]]] >>] (text) /Name -0.25 true]",
        "<< /Empty [] /N null /Neg -5 >>",
    };
    for (const std::string& text : samples) {
        CHeld original(LoadValue(text));
        ASSERT_NE(original.p, nullptr) << text;
        std::string dumped = DumpText(original.p);
        CHeld back(LoadValue(dumped));
        ASSERT_NE(back.p, nullptr) << dumped;
        EXPECT_TRUE(SameValue(original.p, back.p)) << text << " -> " << dumped;
    }
}

TEST(ObjectCloneTest, DeepCopyKeepsReferencesAndNulls)
{
    CHeld original(LoadValue("<< /R 12 0 R /A [1 (x) << /D 2 >> null] >>"));
    ASSERT_NE(original.p, nullptr);
    // The null is added through SetValue so that the copy has a stored null key to keep; with R
    // and A that makes the three entries counted below.
    ASSERT_EQ(original.as<CPdfDictionary>()->SetValue("N", nullptr), PDF_OK);
    CPdfObject* copy = nullptr;
    ASSERT_EQ(original.p->Clone(&copy), PDF_OK);
    CHeld held(copy);
    EXPECT_NE(copy, original.p);
    EXPECT_TRUE(SameValue(original.p, copy));
    // The caller owns the copy's one reference, which held takes over above.
    EXPECT_EQ(copy->RefCount(), 1);
    auto* dict = held.as<CPdfDictionary>();
    EXPECT_EQ(dict->Size(), 3u);
    EXPECT_EQ(dict->Find("N"), nullptr);
    // The start values differ from 12 and 0, so both numbers must really be written. The reference
    // is copied as a reference; no resolver takes part.
    int num = 0, gen = -1;
    ASSERT_EQ(dict->GetReference("R", &num, &gen), PDF_OK);
    EXPECT_EQ(num, 12);
    EXPECT_EQ(gen, 0);
    CPdfArray *a, *b;
    ASSERT_EQ(dict->GetArray("A", &a), PDF_OK);
    ASSERT_EQ(original.as<CPdfDictionary>()->GetArray("A", &b), PDF_OK);
    // Equal content is not enough: the nested array must be another object, or a change to the
    // copy would show in the original.
    EXPECT_NE(a, b);
}

TEST(ObjectDeepValueTest, CloneDumpAndDestroyDoNotRecurse)
{
    // Far deeper than any stack could take one frame per level.
    const int depth = 200000;
    CPdfArray* root = CPdfArray::Create();
    CPdfArray* inner = root;
    for (int i = 0; i < depth; ++i) {
        // Every level gets the next array first and a dictionary second, so a dump opens all the
        // arrays before it reaches the innermost dictionary, the one with 199999.
        CPdfArray* next = CPdfArray::Create();
        ASSERT_EQ(inner->AddValue(next), PDF_OK);
        // The parent now holds the only reference, so releasing the root later has to take the
        // whole chain down. The pointer stays usable because the parent keeps the object alive.
        next->Release();
        CPdfDictionary* side = CPdfDictionary::Create();
        ASSERT_EQ(side->SetInteger("i", i), PDF_OK);
        ASSERT_EQ(inner->AddValue(side), PDF_OK);
        side->Release();
        inner = next;
    }
    CPdfObject* copy = nullptr;
    ASSERT_EQ(root->Clone(&copy), PDF_OK);
    // The original goes before the copy is dumped, so the copy cannot lean on any part of it.
    root->Release();
    std::string text = DumpText(copy);
    EXPECT_EQ(text.substr(0, 8), "[ [ [ [ ");
    // The root plus 200000 nested arrays make 200001 brackets of each kind.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), depth + 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), ']'), depth + 1);
    EXPECT_NE(text.find("<< /i 199999  >>"), std::string::npos);
    EXPECT_EQ(text.back(), ']');
    copy->Release();
}

TEST(ResolverTest, TypedGettersLoadReferencesThroughTheResolver)
{
    CMemoryObjectSource doc;
    doc.Add(5, 0, "5 0 obj << /Type /Pages /Count 3 >> endobj");
    doc.Add(6, 0, "6 0 obj 42 endobj");
    doc.Add(7, 0, "7 0 obj null endobj");
    CHeld kids(LoadValue("[5 0 R 6 0 R 7 0 R 8 0 R]"));
    auto* array = kids.as<CPdfArray>();
    CPdfIndirectObject resolver(&doc);
    CPdfDictionary* pages = nullptr;
    EXPECT_EQ(array->GetDictionary(0, &pages), PDF_ERR_WRONG_TYPE);  // a reference, not followed
    ASSERT_EQ(array->GetDictionary(0, &pages, &resolver), PDF_OK);
    // The dictionary returned is the resolver's current object, borrowed and not to be released by
    // the caller. Count is read from it before the resolver loads anything else.
    EXPECT_EQ(pages, resolver.GetObject());
    int count = 0;
    ASSERT_EQ(pages->GetInteger("Count", &count), PDF_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(array->GetInteger(1, &count, &resolver), PDF_OK);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(array->GetInteger(2, &count, &resolver), PDF_ERR_NOT_FOUND);  // resolves to null
    EXPECT_EQ(array->GetInteger(3, &count, &resolver), PDF_ERR_NOT_FOUND);  // no such object
    // A resolver without a source reports PDF_ERR_NOT_IMPLEMENTED, which keeps this case apart
    // from an object the source does not have.
    CPdfIndirectObject orphan(nullptr);
    EXPECT_EQ(array->GetInteger(1, &count, &orphan), PDF_ERR_NOT_IMPLEMENTED);
}

TEST(ResolverTest, ContainerHeldByTheResolverStaysAliveWhileItIsRead)
{
    CMemoryObjectSource doc;
    doc.Add(1, 0, "1 0 obj << /Next 2 0 R /Other 3 0 R /Last 4 0 R >> endobj");
    doc.Add(2, 0, "2 0 obj << /Value 20 >> endobj");
    doc.Add(3, 0, "3 0 obj 30 endobj");
    doc.Add(4, 0, "4 0 obj [ 1 0 R ] endobj");
    CPdfIndirectObject resolver(&doc);
    // Object 1 is loaded into the resolver itself, and the getters on it then use that same
    // resolver, so each load replaces the value the container came from. Object 4 points back to
    // object 1, which closes a loop.
    ASSERT_EQ(doc.LoadObject(1, 0, &resolver), PDF_OK);
    auto* first = static_cast<CPdfDictionary*>(resolver.GetObject());
    CPdfDictionary* next = nullptr;
    ASSERT_EQ(first->GetDictionary("Next", &next, &resolver), PDF_OK);
    int value = 0;
    // The first dictionary was the resolver's own value; it must still be readable.
    ASSERT_EQ(first->GetInteger("Other", &value, &resolver), PDF_OK);
    EXPECT_EQ(value, 30);
    CPdfArray* last = nullptr;
    ASSERT_EQ(first->GetArray("Last", &last, &resolver), PDF_OK);
    CPdfDictionary* again = nullptr;
    CPdfArray* notFollowed = nullptr;
    // Without a resolver the node getter reports the type of the element itself, a reference.
    EXPECT_EQ(last->GetNodeArray(last->Head(), &notFollowed), PDF_ERR_WRONG_TYPE);
    ASSERT_EQ(last->GetDictionary(0, &again, &resolver), PDF_OK);
    // Next, Other and Last: object 1 can be loaded again after the resolver has moved on to other
    // objects.
    EXPECT_EQ(again->Size(), 3u);
}
