/*
 * Feeds short texts through CPdfParser into the array, dictionary and indirect object loaders and
 * compares the status and the built object with what is expected. The parser sends its events to
 * the handler set on it, and the loader builds the object until its closing bracket, after which
 * the object is taken from it or handed over through a delegate. The tests set the handler before
 * parsing, and whoever takes an object has to release it. The cases concentrate on integers, which
 * cannot be stored until later tokens show whether they begin a reference.
 */
#include "MemoryObjectSource.h"
#include "ObjectHelpers.h"

#include "core/PdfIndirectObject.h"
#include "core/PdfObjectLoader.h"
#include "core/PdfParser.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

struct CLoadCase {
    std::string input;
    int status;
    // Stays empty where the load fails, since no object is compared then.
    std::string dump;  // of the object when the load succeeds
};

}  // namespace

TEST(ObjectLoaderTest, HeldIntegersReferencesAndEntries)
{
    // In "[1 2 3 4 R]" the first two integers must be let go as plain values once more follow, and
    // only 3 and 4 join the reference. A name, string or bracket after held integers also releases
    // them. In dictionaries a null value leaves no entry, a repeated key keeps its last value, and
    // a second value without a key is an error.
    const CLoadCase table[] = {
        {"[1 2 R 3]", PDF_OK, "[ 1 2 R  3  ]"},
        {"[1 2 3 4 R]", PDF_OK, "[ 1  2  3 4 R  ]"},
        {"[1 2 3 4 5]", PDF_OK, "[ 1  2  3  4  5  ]"},
        {"[1 2 /A 3 4 (s) 5 6 R 7]", PDF_OK, "[ 1  2  /A  3  4  (s)  5 6 R  7  ]"},
        {"[1 2 [3 4 R] 5 6]", PDF_OK, "[ 1  2  [ 3 4 R  ] 5  6  ]"},
        {"[0 0 R -1 -2 1.5 null true]", PDF_OK, "[ 0 0 R  -1  -2  1.500000  null true  ]"},
        {"[-1 2 R]", PDF_ERR_INVALID, ""},
        {"[1 R]", PDF_ERR_INVALID, ""},
        {"[1 2 obj]", PDF_ERR_INVALID, ""},
        {"[1 2 R R]", PDF_ERR_INVALID, ""},
        {"[{ }]", PDF_ERR_INVALID, ""},
        {"[1 >>", PDF_ERR_INVALID, ""},
        {"<< /A 1 >>", PDF_OK, "<< /A 1  >>"},
        {"<< /A 1 /B 2 0 R /C [3] /D << /E -4 >> /F (x) /G /H /I 1.5 /J false >>", PDF_OK,
         "<< /A 1  /B 2 0 R  /C [ 3  ] /D << /E -4  >> /F (x)  /G /H  /I 1.500000  /J false  >>"},
        {"<< /A null >>", PDF_OK, "<< >>"},
        {"<< /A 1 /A 2 >>", PDF_OK, "<< /A 2  >>"},
        {"<< /A 1 /B 2 0 R /C >>", PDF_ERR_INVALID, ""},
        {"<< /A 1 2 >>", PDF_ERR_INVALID, ""},
        {"<< /A 1 2 X >>", PDF_ERR_INVALID, ""},
        {"<< 1 2 >>", PDF_ERR_INVALID, ""},
        {"<< /A ] >>", PDF_ERR_INVALID, ""},
        {"<< /A { } >>", PDF_ERR_INVALID, ""},
        {"<< /A -3 >>", PDF_OK, "<< /A -3  >>"},
    };
    for (const CLoadCase& row : table) {
        int status = 1;
        CPdfObject* object = LoadValue(row.input, &status);
        EXPECT_EQ(status, row.status) << row.input;
        if (row.status == PDF_OK) {
            ASSERT_NE(object, nullptr) << row.input;
            EXPECT_EQ(DumpText(object), row.dump) << row.input;
        }
        // Released whatever the row expected, so a load that wrongly succeeds is reported without
        // leaking.
        if (object)
            object->Release();
    }
}

// Keys are as long as the parser lets a name be, on the direct path and on the one after a
// held integer.
TEST(ObjectLoaderTest, KeyLengthIsCheckedOnEveryPath)
{
    // The two shorter keys must be accepted and the last, four characters over the parser's bound
    // for a token, refused.
    const std::string k128(128, 'k'), k64K(65536, 'q'), kTooLong(CPdfParser::kMaxTokenLength + 4, 'x');
    // In the rows starting with /A 1 the integer is still held when the long key arrives, so the
    // key takes the other path through the loader.
    struct {
        std::string input;
        int status;
        std::string key;  // found holding 2 when the load succeeds
    } const table[] = {
        {"<< /" + k128 + " 2 >>", PDF_OK, k128},
        {"<< /" + k64K + " 2 >>", PDF_OK, k64K},
        {"<< /A 1 /" + k128 + " 2 >>", PDF_OK, k128},
        {"<< /A 1 /" + k64K + " 2 >>", PDF_OK, k64K},
        {"<< /" + kTooLong + " 2 >>", PDF_ERR_INVALID, ""},
        {"<< /A 1 /" + kTooLong + " 2 >>", PDF_ERR_INVALID, ""},
    };
    for (const auto& row : table) {
        int status = 1;
        CPdfObject* object = LoadValue(row.input, &status);
        EXPECT_EQ(status, row.status) << row.input.size();
        if (status == PDF_OK) {
            ASSERT_TRUE(object && object->GetType() == PDF_TYPE_DICTIONARY);
            int value = 0;
            // Looking the key up under its full text shows that it was stored uncut: a shortened
            // key would not be found.
            EXPECT_EQ(static_cast<CPdfDictionary*>(object)->GetInteger(row.key.c_str(), &value), PDF_OK);
            EXPECT_EQ(value, 2);
        }
        if (object)
            object->Release();
    }
}

TEST(ObjectLoaderTest, EventsBeforeTheOpeningBracketFail)
{
    // None of these inputs opens with the bracket the loader waits for, and each starts with a
    // different kind of event: an integer, a name, a string and a closing bracket.
    for (const char* input : {"1 [", "/A", "(s)", "]"}) {
        CPdfArrayLoader arrayLoader(true);
        CPdfParser parser;
        parser.SetDataHandler(&arrayLoader);
        parser.Parse(input, strlen(input), true);
        EXPECT_EQ(parser.GetStatus(), PDF_ERR_INVALID) << input;
        CPdfDictionaryLoader dictLoader(true);
        // The second loader gets a parser of its own, because the first has already stopped with
        // an error.
        CPdfParser parser2;
        parser2.SetDataHandler(&dictLoader);
        parser2.Parse(input, strlen(input), true);
        EXPECT_EQ(parser2.GetStatus(), PDF_ERR_INVALID) << input;
    }
}

// A delegate that takes the object and deletes the loader from inside OnObjectLoaded, as the
// owners of nested loaders do: the loader must touch nothing of its own after telling it.
class CDeletingDelegate : public CPdfObjectLoader::IDelegate {
public:
    // The object is taken before the loader that holds it is deleted, and the parser's handler is
    // cleared before control returns, so the parser has no pointer to the deleted loader. Stop
    // then ends the parse with success.
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override
    {
        m_pObject = pLoader->TakeObject();
        delete pLoader;
        pParser->SetDataHandler(nullptr);
        pParser->Stop(PDF_OK);
    }
    // Passes ownership to the caller and forgets the object, so a second call gives null.
    CPdfObject* Take()
    {
        CPdfObject* p = m_pObject;
        m_pObject = nullptr;
        return p;
    }

private:
    CPdfObject* m_pObject = nullptr;
};

TEST(ObjectLoaderTest, ADelegateMayDeleteTheLoaderWhenTheObjectIsLoaded)
{
    // Every way an array or dictionary completes: plain, after held integers, after a
    // reference, after a nested value.
    const char* const inputs[] = {"[1 (a) /N]",          "[1 2]",           "[1 2 R]",       "[[1] <</A 2>>]",
                                  "<< /A (a) /B /N >>", "<< /A 1 >>",      "<< /A 1 2 R >>", "<< /A [1] /B << >> >>"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        CPdfObject* expected = LoadValue(input);
        ASSERT_NE(expected, nullptr);
        CDeletingDelegate delegate;
        // The delegate deletes the loader during Parse, so the test neither deletes it nor uses it
        // afterwards. The casts give both branches of the conditional the same type.
        CPdfObjectLoader* loader = input[0] == '['
                                       ? static_cast<CPdfObjectLoader*>(new CPdfArrayLoader(true))
                                       : static_cast<CPdfObjectLoader*>(new CPdfDictionaryLoader(true));
        loader->SetDelegate(&delegate);
        CPdfParser parser;
        parser.SetDataHandler(loader);
        // The first event is the loader's own, delivered by the parser here.
        EXPECT_EQ(parser.Parse(input, strlen(input), true), 0);
        EXPECT_EQ(parser.GetStatus(), PDF_OK);
        CPdfObject* loaded = delegate.Take();
        EXPECT_TRUE(SameValue(expected, loaded));
        if (loaded)
            loaded->Release();
        expected->Release();
    }
}

TEST(ObjectLoaderTest, ChunkingDoesNotChangeTheObject)
{
    // Holds what a chunk border can split: references, a name with a # escape, a string with an
    // escaped bracket, a hex string with an odd number of digits, and numbers.
    const std::string text = "<< /Kids [1 0 R 2 0 R [3 4 R 5]] /Name /A#20B /S (a\\)b) /H <414> /N 123456 /R -1.25 >>";
    CPdfObject* whole = LoadValue(text);
    ASSERT_NE(whole, nullptr);
    // With a step of 1 every token longer than one character is split, and the escape #20 arrives
    // in three pieces; larger steps move the borders to other places.
    for (size_t step = 1; step < 8; ++step) {
        CPdfDictionaryLoader loader(true);
        CPdfParser parser;
        parser.SetDataHandler(&loader);
        for (size_t pos = 0; pos < text.size(); pos += step)
            parser.Parse(text.data() + pos, std::min(step, text.size() - pos), false);
        // No call announced the end of the input, so the closing >> alone has to complete the
        // dictionary.
        EXPECT_EQ(parser.GetStatus(), PDF_OK);
        CPdfObject* chunked = loader.TakeObject();
        EXPECT_TRUE(SameValue(whole, chunked)) << step;
        if (chunked)
            chunked->Release();
    }
    whole->Release();
}

TEST(IndirectObjectTest, StringsAreDecryptedUnlessFromAnObjectStreamOrExempt)
{
    CMemoryObjectSource doc;
    doc.SetEncrypted(true);
    // The key depends on the object number, so the text below has to be object 9 for the strings
    // to decrypt.
    const unsigned char key = CMemoryObjectSource::KeyByte(9);
    std::string cipher;
    // XOR with the same byte both encrypts and decrypts, so this makes the input from the expected
    // result.
    for (char c : std::string("secret"))
        cipher += static_cast<char>(c ^ key);
    std::string hex;
    // Unsigned, so that bytes from 0x80 on print as two digits. A negative char would be widened
    // and print as FFFFFF and the digits, of which the buffer keeps only the first two.
    for (unsigned char c : cipher) {
        char two[3];
        snprintf(two, sizeof two, "%02X", c);
        hex += two;
    }
    const std::string text = "9 0 obj << /S <" + hex + "> /A [<" + hex + ">] >> endobj";
    doc.Add(9, 0, text);
    struct {
        bool fromObjectStream;
        bool noDecryption;
        std::string expected;
    } const table[] = {
        {false, false, "secret"},
        {true, false, cipher},
        {false, true, cipher},
    };
    for (const auto& row : table) {
        CPdfIndirectObject object(&doc);
        object.SetNoDecryption(row.noDecryption);
        CPdfParser parser;
        parser.SetDataHandler(&object);
        // Both switches are set before Parse, so they are in force when the first string arrives.
        object.SetFromObjectStream(row.fromObjectStream);
        parser.Parse(text.data(), text.size(), true);
        ASSERT_EQ(parser.GetStatus(), PDF_OK);
        auto* dict = static_cast<CPdfDictionary*>(object.GetObject());
        const char* data;
        unsigned n;
        ASSERT_EQ(dict->GetString("S", &data, &n), PDF_OK);
        EXPECT_EQ(std::string(data, n), row.expected);
        CPdfArray* array;
        // The string inside the array has to be treated like the direct one, so the decision must
        // reach nested values too.
        ASSERT_EQ(dict->GetArray("A", &array), PDF_OK);
        ASSERT_EQ(array->GetString(0, &data, &n), PDF_OK);
        EXPECT_EQ(std::string(data, n), row.expected);
    }
}

TEST(IndirectObjectTest, HeaderValueAndEnd)
{
    CMemoryObjectSource doc;
    // A stream is accepted only after a dictionary, and its data is not read as part of the
    // object. An object holding null succeeds with an empty dump. Object number 0, a negative
    // generation and a second value are refused.
    const CLoadCase table[] = {
        {"5 0 obj 42 endobj", PDF_OK, "42 "},
        {"5 0 obj << /Length 3 >> stream\nabc", PDF_OK, "<< /Length 3  >>"},
        {"5 0 obj [1 0 R] endobj", PDF_OK, "[ 1 0 R  ]"},
        {"5 0 obj null endobj", PDF_OK, ""},
        {"0 0 obj 1 endobj", PDF_ERR_INVALID, ""},
        {"5 -1 obj 1 endobj", PDF_ERR_INVALID, ""},
        {"5 0 object 1 endobj", PDF_ERR_INVALID, ""},
        {"5 0 obj 1 2 endobj", PDF_ERR_INVALID, ""},
        {"5 0 obj 42 stream", PDF_ERR_INVALID, ""},
    };
    for (const CLoadCase& row : table) {
        CPdfIndirectObject object(&doc);
        CPdfParser parser;
        parser.SetDataHandler(&object);
        parser.Parse(row.input.data(), row.input.size(), true);
        EXPECT_EQ(parser.GetStatus(), row.status) << row.input;
        if (row.status == PDF_OK) {
            EXPECT_EQ(object.GetObjectNumber(), 5);
            // GetObject gives null for the null object, which is why the dump is taken only when
            // there is an object.
            EXPECT_EQ(object.GetObject() ? DumpText(object.GetObject()) : "", row.dump) << row.input;
        }
    }
}

TEST(ObjectLoaderTest, NestingBeyondTheParserBoundFailsAndFreesEverything)
{
    const unsigned n = CPdfParser::kMaxNesting;
    // The brackets alternate by level. For a bound of 2 the text would be "[ << /K 1 >> ]", which
    // is exactly as deep as allowed.
    std::string fits, deep;
    for (unsigned i = 0; i < n; ++i)
        fits += i % 2 ? "<< /K " : "[ ";
    fits += "1";
    // Closes from the innermost level outwards. The test with the decrement inside it lets the
    // unsigned index reach 0 without wrapping round.
    for (unsigned i = n; i-- > 0;)
        fits += i % 2 ? " >>" : " ]";
    int status = 1;
    CPdfObject* object = LoadValue(fits, &status);
    EXPECT_EQ(status, PDF_OK);
    ASSERT_NE(object, nullptr);
    object->Release();
    // Each round opens two levels, so this goes to twice n + 1, well past the bound. It leaves a
    // held integer and an open key at every level, all of which must be freed on failure.
    for (unsigned i = 0; i <= n; ++i)
        deep += "[ 1 << /A ";
    EXPECT_EQ(LoadValue(deep, &status), nullptr);
    EXPECT_EQ(status, PDF_ERR_INVALID);
}
