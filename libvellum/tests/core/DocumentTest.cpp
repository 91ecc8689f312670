/*
 * Opens whole, rewritten, damaged and hand-built documents and checks what the engine loads from
 * them. Corpus files are measured against qpdf: its JSON is parsed by the small reader here, and
 * Compare walks an engine object and its JSON side by side. For damaged files, Snapshot turns a
 * document into a map of texts that is held against that of the intact file. The later tests
 * assemble small files as strings and compute byte offsets as the text grows. Documents are
 * declared after the files, locks and managers they use, so they are destroyed first.
 */
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "core/PdfStream.h"

#include "AnyObjectReader.h"
#include "TestBufferFile.h"
#include "TestCorpus.h"
#include "TestDiskFile.h"
#include "TestDocumentSave.h"
#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- a small reader of qpdf's JSON output ----

struct Json {
    // kNull is the default and the reader leaves it in place for null, so a value has to be read
    // into a fresh Json.
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool b = false;
    std::string text;  // number text or string value
    std::vector<Json> items;
    // Kept in the order of the text; Get returns the first member with the key.
    std::vector<std::pair<std::string, Json>> members;

    const Json* Get(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

// Appends one code point as one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 gives C3
// and 0x80 | 0x29 gives A9.
void PutUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class JsonReader {
public:
    explicit JsonReader(const std::string& s) : m_s(s) {}
    // Parses one value at the current position and calls itself for nested ones. False means
    // malformed or cut-off text, and out may then be partly filled. Text after the value is not
    // looked at.
    bool Read(Json* out)
    {
        Skip();
        if (m_i >= m_s.size())
            return false;
        char c = m_s[m_i];
        if (c == '{') {
            out->kind = Json::kObject;
            ++m_i;
            Skip();
            // Index size() of a const std::string yields '\0', so text that ends here matches no
            // bracket and the nested Read returns false.
            if (m_s[m_i] == '}')
                return ++m_i, true;
            for (;;) {
                Json key, value;
                if (!Read(&key) || key.kind != Json::kString)
                    return false;
                Skip();
                // The test also steps over the colon, so the value is read from the character
                // after it.
                if (m_s[m_i++] != ':' || !Read(&value))
                    return false;
                out->members.emplace_back(key.text, std::move(value));
                Skip();
                if (m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                // Anything but a comma must be the closing brace, which is consumed here; the
                // array branch works the same way.
                return m_s[m_i++] == '}';
            }
        }
        if (c == '[') {
            out->kind = Json::kArray;
            ++m_i;
            Skip();
            if (m_s[m_i] == ']')
                return ++m_i, true;
            for (;;) {
                Json value;
                if (!Read(&value))
                    return false;
                out->items.push_back(std::move(value));
                Skip();
                if (m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                return m_s[m_i++] == ']';
            }
        }
        if (c == '"')
            return ReadString(out);
        // The comma expressions set the kind, step over the word and leave true as the value
        // returned.
        if (m_s.compare(m_i, 4, "true") == 0)
            return out->kind = Json::kBool, out->b = true, m_i += 4, true;
        if (m_s.compare(m_i, 5, "false") == 0)
            return out->kind = Json::kBool, m_i += 5, true;
        if (m_s.compare(m_i, 4, "null") == 0)
            return m_i += 4, true;
        // Whatever is left is taken as a number and kept as text, to be converted when it is
        // compared. If not one character fits, the empty text makes the read fail.
        out->kind = Json::kNumber;
        while (m_i < m_s.size() && strchr("+-0123456789.eE", m_s[m_i]))
            out->text += m_s[m_i++];
        return !out->text.empty();
    }

private:
    void Skip()
    {
        while (m_i < m_s.size() && strchr(" \t\r\n", m_s[m_i]))
            ++m_i;
    }
    bool ReadString(Json* out)
    {
        out->kind = Json::kString;
        // Steps over the opening quote; the closing one is stepped over after the loop.
        ++m_i;
        while (m_i < m_s.size() && m_s[m_i] != '"') {
            char c = m_s[m_i++];
            if (c != '\\') {
                out->text += c;
                continue;
            }
            char e = m_s[m_i++];
            switch (e) {
            case 'n': out->text += '\n'; break;
            case 'r': out->text += '\r'; break;
            case 't': out->text += '\t'; break;
            case 'b': out->text += '\b'; break;
            case 'f': out->text += '\f'; break;
            case 'u': {
                unsigned cp = static_cast<unsigned>(strtoul(m_s.substr(m_i, 4).c_str(), nullptr, 16));
                m_i += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && m_s.compare(m_i, 2, "\\u") == 0) {
                    unsigned lo = static_cast<unsigned>(strtoul(m_s.substr(m_i + 2, 4).c_str(), nullptr, 16));
                    m_i += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                PutUtf8(out->text, cp);
                break;
            }
            // Escaped quotes, backslashes and slashes stand for themselves.
            default: out->text += e;
            }
        }
        ++m_i;
        return true;
    }

    // Held by reference, so the text must outlive the reader. A temporary string works when Read
    // is called in the same expression that creates the reader.
    const std::string& m_s;
    size_t m_i = 0;
};

// ---- comparing an engine object with qpdf's JSON of it ----

std::string Lower(std::string s)
{
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (auto& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Hex(const char* data, unsigned n)
{
    std::string out;
    char b[4];
    for (unsigned i = 0; i < n; ++i) {
        // Without the cast a byte such as 0xE9 could be sign-extended and print as more than two
        // digits.
        snprintf(b, sizeof(b), "%02x", static_cast<unsigned char>(data[i]));
        out += b;
    }
    return out;
}

// Gives the decoded text of a string object as UTF-8, the form qpdf uses after "u:". A failed
// GetText gives an empty string.
std::string Utf8OfText(CPdfSimpleObject* p)
{
    CPdfStringBuffer text;
    std::string out;
    if (p->GetText(text) != PDF_OK)
        return out;
    const unsigned short* u = text.CStr();
    unsigned n = text.Length();
    for (unsigned i = 0; i < n; ++i) {
        unsigned cp = u[i];
        // Joins a surrogate pair into one code point. The bound on i + 1 keeps a high surrogate at
        // the end of the text from being joined with what follows it.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        PutUtf8(out, cp);
    }
    return out;
}

// The tolerance is relative above 1 and absolute below, because reals come from the engine as
// float: 1000 may differ by 0.01, and 0.5 by 0.00001.
bool SameNumber(const std::string& text, double value)
{
    double expected = strtod(text.c_str(), nullptr);
    double tolerance = 1e-5 * (fabs(expected) > 1 ? fabs(expected) : 1);
    return fabs(expected - value) <= tolerance;
}

// Empty when equal, else where they differ.
std::string Compare(CPdfObject* p, const Json& j)
{
    // A null pointer is how a null value appears here, so it equals JSON null and nothing else.
    if (!p)
        return j.kind == Json::kNull ? "" : "null vs JSON";
    switch (p->GetType()) {
    case PDF_TYPE_ARRAY: {
        CPdfArray* a = static_cast<CPdfArray*>(p);
        // The sizes are compared first, which keeps the index i below valid for j.items.
        if (j.kind != Json::kArray || j.items.size() != a->Size())
            return "array size";
        size_t i = 0;
        for (CPdfArray::Node* n = a->Head(); n; n = n->next, ++i) {
            std::string d = Compare(n->value, j.items[i]);
            if (!d.empty())
                return "[" + std::to_string(i) + "] " + d;
        }
        return "";
    }
    case PDF_TYPE_DICTIONARY: {
        CPdfDictionary* d = static_cast<CPdfDictionary*>(p);
        // qpdf leaves out keys whose value is null, and references to objects it did not find
        // in a damaged file.
        size_t nNonNull = 0;
        for (CPdfDictionary::Entry* e = d->First(); e; e = CPdfDictionary::Next(e)) {
            // Null values are not counted, as qpdf does not list them.
            if (!e->value)
                continue;
            const Json* v = j.Get(PdfNameText(e->key));
            if (!v) {
                // The second attempt ignores letter case, the same way name values are compared
                // further down.
                for (const auto& m : j.members)
                    if (Lower(m.first) == Lower(PdfNameText(e->key)))
                        v = &m.second;
            }
            // A reference that qpdf left out is accepted and not counted, so the totals at the end
            // still agree.
            if (!v && e->value->GetType() == PDF_TYPE_REFERENCE)
                continue;
            if (!v)
                return std::string("missing key ") + e->key;
            ++nNonNull;
            std::string diff = Compare(e->value, *v);
            if (!diff.empty())
                return std::string("/") + e->key + " " + diff;
        }
        // The loop above finds keys missing from the JSON; comparing the totals finds keys that
        // the JSON has and the engine lacks.
        size_t nJson = 0;
        for (const auto& m : j.members)
            nJson += m.second.kind != Json::kNull;
        return j.kind == Json::kObject && nJson == nNonNull ? "" : "dictionary keys";
    }
    default:
        break;
    }
    // Arrays and dictionaries have returned above, so what is left is read as a simple object.
    CPdfSimpleObject* s = static_cast<CPdfSimpleObject*>(p);
    int n = 0, g = 0;
    float f = 0;
    unsigned char b = 0;
    const char* text = nullptr;
    unsigned length = 0;
    switch (s->GetType()) {
    case PDF_TYPE_INTEGER:
        s->GetInteger(&n);
        return j.kind == Json::kNumber && SameNumber(j.text, n) ? "" : "integer " + std::to_string(n) + " vs " + j.text;
    case PDF_TYPE_REAL:
        s->GetReal(&f);
        return j.kind == Json::kNumber && SameNumber(j.text, f) ? "" : "real vs " + j.text;
    case PDF_TYPE_BOOLEAN:
        s->GetBoolean(&b);
        return j.kind == Json::kBool && j.b == (b != 0) ? "" : "boolean";
    case PDF_TYPE_NAME:
        s->GetName(&text);
        return j.kind == Json::kString && Lower(j.text) == Lower(PdfNameText(text)) ? "" : "name " + PdfNameText(text) + " vs " + j.text;
    case PDF_TYPE_REFERENCE:
        s->GetReference(&n, &g);
        return j.kind == Json::kString && j.text == std::to_string(n) + " " + std::to_string(g) + " R" ? "" : "reference";
    case PDF_TYPE_STRING:
        // qpdf writes a string as "b:" with hex digits or as "u:" with text. The first is compared
        // with the raw bytes, the second with the decoded text.
        s->GetString(&text, &length);
        if (j.kind == Json::kString && j.text.compare(0, 2, "b:") == 0 && Lower(j.text.substr(2)) == Hex(text, length))
            return "";
        if (j.kind == Json::kString && j.text.compare(0, 2, "u:") == 0 && j.text.substr(2) == Utf8OfText(s))
            return "";
        return "string " + Hex(text, length) + " vs " + j.text;
    }
    return "type";
}

// ---- documents on disk and in memory ----

struct FileReleaser {
    // Files are given up through Release and not deleted, so unique_ptr needs this deleter.
    void operator()(CPdfFile* file) const
    {
        if (file)
            file->Release();
    }
};
typedef std::unique_ptr<CPdfFile, FileReleaser> FilePtr;

// Every object of an open document by "n g", in PDF-like text (streams with their data).
std::map<std::string, std::string> Snapshot(CPdfDocument& document, bool bStreams = true)
{
    std::map<std::string, std::string> objects;
    // Both readers are made once and reused for all objects; bStreams decides which of them
    // receives the load.
    CAnyObjectReader object(&document, CAnyObjectReader::kKeep);
    CPdfIndirectObject plain(&document);
    for (auto* node = document.GetXRefTable().First(); node; node = CPdfXRefTable::Next(node)) {
        int n = static_cast<int>(CPdfXRefTable::Number(node)), g = static_cast<int>(CPdfXRefTable::Generation(node));
        CPdfIndirectObject* target = bStreams ? static_cast<CPdfIndirectObject*>(&object) : &plain;
        if (document.LoadObject(n, g, target) != PDF_OK)
            continue;
        std::string text = PdfSyntaxText(target->GetObject(), true);
        // Stream data is represented by its length and a hash. std::hash is consistent only within
        // one run of a program, so snapshots can be compared with each other but not stored.
        if (bStreams && object.IsStream())
            text += " stream " + std::to_string(object.Data().size()) + ":" + std::to_string(std::hash<std::string>()(object.Data()));
        objects[std::to_string(n) + " " + std::to_string(g)] = text;
    }
    return objects;
}

struct OpenedDocument {
    // Declared before the document, because members are destroyed in reverse order and the
    // document was opened on this file.
    FilePtr file;
    std::unique_ptr<CPdfDocument> document;
    // Starts as an error, so a document that was never opened does not look like a success.
    int status = PDF_ERR_INVALID;
};

OpenedDocument OpenBytes(const std::string& bytes, IPdfResourceManager* pResources = nullptr, IPdfLock* pLock = nullptr)
{
    OpenedDocument d;
    d.file.reset(CTestBufferFile::Create(bytes));
    d.document.reset(new CPdfDocument(pResources, pLock, 64u << 20));
    d.status = d.document->Open(d.file.get(), 0);
    return d;
}

// Every object of the file, loaded by the engine, equals what qpdf shows for it.
void ExpectObjectsAsQpdf(const std::string& path, const std::string& label, const std::string& password)
{
    SCOPED_TRACE(label);
    std::string json = RunCommand("qpdf --json=2 --json-stream-data=none --decode-level=none --password='" + password +
                                  "' '" + path + "' 2>/dev/null");
    Json root;
    if (!JsonReader(json).Read(&root)) {
        // qpdf needs a password it is not given: the file must still open, encrypted.
        ASSERT_NE(RunCommand("qpdf --requires-password '" + path + "'; echo $?"), "3\n");
        return;
    }
    const Json* qpdf = root.Get("qpdf");
    // The "qpdf" member is an array of two items, and the second holds the objects under keys such
    // as "obj:4 0 R". Other keys, like the trailer, are skipped below.
    ASSERT_TRUE(qpdf && qpdf->items.size() == 2);
    const Json& objects = qpdf->items[1];

    CTestDiskFile* disk = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "rb", &disk), PDF_OK);
    FilePtr file(disk);
    CTestResourceManager resources;
    CPdfDocument document(&resources, nullptr, 64u << 20);
    ASSERT_EQ(document.Open(file.get(), 0), PDF_OK);
    if (document.RequiresPassword()) {
        // The wrong password comes first, which also shows that a refusal does not block a later
        // correct one.
        EXPECT_EQ(document.SetPassword("wrong"), PDF_ERR_ACCESS_DENIED);
        ASSERT_EQ(document.SetPassword(password.c_str()), PDF_OK);
    }
    unsigned nCompared = 0;
    for (const auto& member : objects.members) {
        if (member.first.compare(0, 4, "obj:") != 0)
            continue;
        int n = 0, g = 0;
        ASSERT_EQ(sscanf(member.first.c_str() + 4, "%d %d", &n, &g), 2);
        CPdfIndirectObject object(&document);
        int status = document.LoadObject(n, g, &object);
        // For a stream the dictionary is compared; its data was left out of the JSON by the option
        // above.
        const Json* stream = member.second.Get("stream");
        const Json* value = stream ? stream->Get("dict") : member.second.Get("value");
        ASSERT_NE(value, nullptr);
        // qpdf lists free objects as null; the engine does not have them.
        if (value->kind == Json::kNull && status == PDF_ERR_NOT_FOUND)
            continue;
        ASSERT_EQ(status, PDF_OK) << member.first;
        EXPECT_EQ(Compare(object.GetObject(), *value), "") << member.first;
        ++nCompared;
    }
    // Without this the test would pass when no object had been compared at all.
    EXPECT_GT(nCompared, 0u);
}

class DocumentCorpusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In SetUp, because GoogleTest does not run the test body after a skip there.
        SKIP_WITHOUT_CORPUS();
        SKIP_WITHOUT_TOOLS("qpdf");
    }
};

TEST_F(DocumentCorpusTest, EveryObjectEqualsQpdfInOriginalsAndRewrittenVariants)
{
    // Object streams and xref streams, linearised files, and plain tables without either.
    // Encrypted with RC4 and with AES-256 too (password "user").
    struct Variant {
        const char* name;
        const char* options;
        const char* password;
    };
    const Variant variants[] = {
        {"original", "", ""},
        {"objstm", "--object-streams=generate", ""},
        {"linearized", "--linearize", ""},
        {"plain", "--object-streams=disable --qdf", ""},
        {"rc4", "--encrypt user owner 128 --use-aes=n --", "user"},
        {"aes256", "--object-streams=generate --encrypt user owner 256 --", "user"},
    };
    for (const std::string& path : CorpusPdfPaths()) {
        // The one encrypted file of the corpus opens with LibreOffice's sample password.
        std::string own = path.find("password") != std::string::npos ? "openpassword" : "";
        for (const Variant& v : variants) {
            std::string file = path;
            // An empty option string means the corpus file itself, read with its own password; the
            // rewritten files use the password in the table.
            std::string password = *v.options ? v.password : own;
            if (*v.options) {
                file = TempPath("variant.pdf");
                std::string cmd = "qpdf --password='" + own + "' " + v.options + " '" + path + "' '" + file +
                                  "' >/dev/null 2>&1";
                int rc = system(cmd.c_str());
                // Exit code 3 of qpdf means success with warnings, so the output file is there and
                // is tested.
                if (rc != 0 && WEXITSTATUS(rc) != 3)
                    continue;  // qpdf cannot rewrite it (e.g. it needs a password)
            }
            ExpectObjectsAsQpdf(file, path + " " + v.name, password);
            // Removes the temporary rewrite and leaves the corpus file alone.
            if (file != path)
                unlink(file.c_str());
        }
    }
}

// Damage that the repair scan mends: the objects that are intact come back the same.
TEST_F(DocumentCorpusTest, DamagedVariantsOpenThroughRepairWithTheIntactObjects)
{
    for (const std::string& path : CorpusPdfPaths()) {
        SCOPED_TRACE(path);
        std::string bytes = ReadWholeFile(path);
        OpenedDocument intact = OpenBytes(bytes);
        ASSERT_EQ(intact.status, PDF_OK);
        if (intact.document->GetEncryptDictionary())
            continue;
        std::map<std::string, std::string> expected = Snapshot(*intact.document);

        size_t nStartXRef = bytes.rfind("startxref");
        size_t nXRef = bytes.rfind("\nxref");
        size_t nTrailer = bytes.rfind("trailer");
        // The shifted case puts 25 bytes after the first 9, the length of a header line such as
        // "%PDF-1.4" with its line end. The header stays in front, while the offsets recorded in
        // the file point 25 bytes too early.
        std::vector<std::pair<std::string, std::string>> damaged = {
            {"garbage appended", bytes + std::string("\n%%garbage\x01\x02 12 0 R endobj <<>> startxref 4 ", 40)},
            {"startxref nowhere", bytes.substr(0, nStartXRef) + "startxref\n987654321\n%%EOF\n"},
            {"offsets shifted", bytes.substr(0, 9) + "%shifted by this comment\n" + bytes.substr(9)},
        };
        // The table is cut out only if no "obj" lies between it and the trailer, so that no object
        // is lost with it. The + 1 keeps the line end before the table.
        if (nXRef != std::string::npos && nTrailer != std::string::npos && nXRef < nTrailer &&
            bytes.substr(nXRef, nTrailer - nXRef).find("obj") == std::string::npos)
            damaged.push_back({"xref table deleted", bytes.substr(0, nXRef + 1) + bytes.substr(nTrailer)});
        for (const auto& d : damaged) {
            SCOPED_TRACE(d.first);
            OpenedDocument doc = OpenBytes(d.second);
            ASSERT_EQ(doc.status, PDF_OK);
            // Both maps must match in full, so an object that appears out of the damage fails the
            // test as much as a missing one.
            EXPECT_EQ(Snapshot(*doc.document), expected);
        }
        // Truncated: every object that is still whole in the file loads as before.
        for (size_t cut : {bytes.size() * 9 / 10, bytes.size() / 2}) {
            SCOPED_TRACE("truncated at " + std::to_string(cut));
            OpenedDocument doc = OpenBytes(bytes.substr(0, cut));
            if (doc.status != PDF_OK) {
                // Only when the catalog itself was cut off.
                EXPECT_TRUE(doc.status == PDF_ERR_NOT_FOUND || doc.status == PDF_ERR_INVALID) << doc.status;
                continue;
            }
            // The cut takes away the end of the file with its startxref, so the objects have to
            // come from the repair scan.
            EXPECT_TRUE(doc.document->IsRepaired());
            std::map<std::string, std::string> got = Snapshot(*doc.document);
            for (const auto& object : got) {
                auto it = expected.find(object.first);
                // Objects with stream data and numbers unknown to the intact file are not
                // compared; this checks the plain objects that were recovered.
                if (it != expected.end() && object.second.find(" stream ") == std::string::npos) {
                    EXPECT_EQ(object.second, it->second) << object.first;
                }
            }
            EXPECT_GT(got.size(), 0u);
        }
    }
}

// The page objects of a file as qpdf lists them ("4 0 R", ...); empty when qpdf cannot read it.
std::vector<std::string> QpdfPages(const std::string& path, const std::string& password)
{
    Json root;
    std::vector<std::string> pages;
    // The reader and the output string it refers to are temporaries that both live until the whole
    // condition has been evaluated.
    if (!JsonReader(RunCommand("qpdf --password='" + password + "' --json=2 --json-key=pages '" + path +
                               "' 2>/dev/null"))
             .Read(&root) ||
        !root.Get("pages"))
        return pages;
    for (const Json& page : root.Get("pages")->items)
        pages.push_back(page.Get("object") ? page.Get("object")->text : "");
    return pages;
}

// Lists the pages in the same form as QpdfPages, so the two vectors can be compared. A page that
// is not found is entered as an error text, which keeps the later pages at their index.
std::vector<std::string> EnginePages(CPdfDocument& document)
{
    std::vector<std::string> pages;
    // The count has to be set up before GetPageCount is used; on failure the list is empty.
    if (document.InitPageCount() != PDF_OK)
        return pages;
    for (int i = 0; i < document.GetPageCount(); ++i) {
        int n = 0, g = 0;
        int status = document.FindPage(i, &n, &g);
        pages.push_back(status == PDF_OK ? std::to_string(n) + " " + std::to_string(g) + " R"
                                         : "error " + std::to_string(status));
    }
    return pages;
}

// An encrypted file with object streams whose cross-reference data is damaged: the objects
// inside the object streams can only be decoded once the password has been given, and must
// still be found, so that the page tree reads as qpdf reads the intact file. The full rewrite
// of the repaired document stays encrypted and passes qpdf --check.
TEST_F(DocumentCorpusTest, RepairedEncryptedObjectStreamsOpenOnceThePasswordIsGiven)
{
    std::string intact = TempPath("encrypted-objstm.pdf");
    // Needs a corpus of at least four files, since at() throws otherwise, and the fourth must have
    // more than one page for the check below.
    ASSERT_EQ(system(("qpdf --encrypt user owner 256 -- --object-streams=generate '" + CorpusPdfPaths().at(3) +
                      "' '" + intact + "'")
                         .c_str()),
              0);
    std::string bytes = ReadWholeFile(intact);
    std::vector<std::string> expected = QpdfPages(intact, "user");
    ASSERT_GT(expected.size(), 1u);
    size_t nStartXRef = bytes.rfind("startxref");
    // The 10 skips the nine letters of "startxref" and one line end; atol then reads the offset
    // that follows.
    size_t nXRef = static_cast<size_t>(atol(bytes.c_str() + nStartXRef + 10));
    // Six letters of "stream" and two more bytes lead past the line end, whether it is one byte or
    // two, and so into the data.
    size_t nXRefData = bytes.find("stream", nXRef) + 8;
    ASSERT_LT(nXRefData + 8, nStartXRef);
    // In the second case eight bytes replace eight, so the positions and the stream length still
    // hold and just the contents are wrong.
    const std::pair<const char*, std::string> damaged[] = {
        {"startxref nowhere", bytes.substr(0, nStartXRef) + "startxref\n987654321\n%%EOF\n"},
        {"xref stream data damaged", bytes.substr(0, nXRefData) + "xxxxxxxx" + bytes.substr(nXRefData + 8)},
        {"offsets shifted", bytes.substr(0, 9) + "%shifted by this comment\n" + bytes.substr(9)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.first);
        std::string path = TempPath("encrypted-objstm-damaged.pdf");
        {
            // The block closes the file before the engine opens it by path.
            FILE* out = fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            fwrite(d.second.data(), 1, d.second.size(), out);
            fclose(out);
        }
        std::string saved = TempPath("encrypted-objstm-saved.pdf");
        {
            CTestDiskFile* disk = nullptr;
            ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "rb", &disk), PDF_OK);
            FilePtr file(disk);
            CTestResourceManager resources(TempPath("encrypted-objstm.cache"));
            CPdfDocument document(&resources, nullptr, 64u << 20);
            ASSERT_EQ(document.Open(file.get(), 0), PDF_OK);
            ASSERT_TRUE(document.RequiresPassword());
            // The owner's password: a full rewrite needs full access.
            ASSERT_EQ(document.SetPassword("owner"), PDF_OK);
            EXPECT_TRUE(document.IsRepaired());
            // The page list is checked after the password was given, since the objects in the
            // encrypted object streams cannot be decoded earlier.
            EXPECT_EQ(EnginePages(document), expected);
            ASSERT_EQ(SaveDocumentTo(&document, saved), PDF_OK);
            // Closed before the cache file is removed and before qpdf reads the saved file.
            document.Close(true);
            unlink(TempPath("encrypted-objstm.cache").c_str());
        }
        int nExit = -1;
        std::string report = RunCommand("qpdf --password=user --check '" + saved + "' 2>&1", &nExit);
        EXPECT_EQ(nExit, 0) << report;
        // For this option exit code 0 means that a password is required; a file without encryption
        // gives another code.
        RunCommand("qpdf --requires-password '" + saved + "'", &nExit);
        EXPECT_EQ(nExit, 0) << "the rewrite must stay encrypted";
        // The number of pages is compared here and not their object numbers.
        EXPECT_EQ(QpdfPages(saved, "user").size(), expected.size());
        unlink(saved.c_str());
        unlink(path.c_str());
    }
    unlink(intact.c_str());
}

// ---- built files ----

// Appends an incremental update that redefines object n with the given value.
std::string AppendRevision(const std::string& bytes, int n, const std::string& value)
{
    // The previous table's offset is read from the last startxref, so calls can be chained and
    // each new section points to the one before.
    size_t nPrev = static_cast<size_t>(atol(bytes.c_str() + bytes.rfind("startxref") + 10));
    std::string out = bytes;
    size_t offset = out.size();
    out += std::to_string(n) + " 0 obj\n" + value + "\nendobj\n";
    size_t xref = out.size();
    char line[32];
    // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter and
    // a two-byte line end, here a space and a newline.
    snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    out += "xref\n" + std::to_string(n) + " 1\n" + line;
    // Object 1 has to be the catalog, and n should stay below the /Size of 100 given here.
    out += "trailer\n<< /Size 100 /Root 1 0 R /Prev " + std::to_string(nPrev) + " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

// Keeps a failed load apart from an object that loads but is no integer. In both cases *pValue is
// left alone.
int LoadInteger(CPdfDocument& document, int n, int* pValue)
{
    CPdfIndirectObject object(&document);
    int status = document.LoadObject(n, 0, &object);
    if (status != PDF_OK)
        return status;
    CPdfObject* p = object.GetObject();
    if (!p || p->GetType() != PDF_TYPE_INTEGER)
        return PDF_ERR_WRONG_TYPE;
    return static_cast<CPdfSimpleObject*>(p)->GetInteger(pValue);
}

// The index is one less than the object number: kBasic[2] is object 3, whose 42 many tests read
// back. Object 1 is the catalog that the /Root entries written here name.
const std::vector<std::string> kBasic = {
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj",
    "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj",
    "3 0 obj\n42\nendobj",
};

TEST(DocumentTest, ManyIncrementalRevisionsTheNewestDefinitionWins)
{
    std::string bytes = BuildPdfFromObjects(kBasic);
    // The values run from 100 to 149, so the last revision holds 149.
    for (int i = 0; i < 50; ++i)
        bytes = AppendRevision(bytes, 3, std::to_string(100 + i));
    OpenedDocument doc = OpenBytes(bytes);
    ASSERT_EQ(doc.status, PDF_OK);
    int value = 0;
    EXPECT_EQ(LoadInteger(*doc.document, 3, &value), PDF_OK);
    EXPECT_EQ(value, 149);
    // The file was read through its tables; the repair scan would also favour the last definition
    // and hide a broken chain.
    EXPECT_FALSE(doc.document->IsRepaired());
}

TEST(DocumentTest, PrevLoopsEndTheChain)
{
    std::string bytes = BuildPdfFromObjects(kBasic);
    size_t xref = bytes.find("xref\n");
    // The newest section names itself as the one before it.
    std::string looped = bytes;
    // The 12 is the length of the text replaced. The insertion lies in the trailer, behind the
    // table, so the offsets already written remain right.
    looped.replace(looped.find("/Root 1 0 R "), 12, "/Root 1 0 R /Prev " + std::to_string(xref) + " ");
    OpenedDocument doc = OpenBytes(looped);
    ASSERT_EQ(doc.status, PDF_OK);
    int value = 0;
    EXPECT_EQ(LoadInteger(*doc.document, 3, &value), PDF_OK);
    EXPECT_EQ(value, 42);
}

// The /Length resolves back into the object being loaded: that inner load is refused, and the
// data is then read to "endstream" like any /Length that cannot be used.
TEST(DocumentTest, LengthCyclesEndAndTheDataIsReadToEndstream)
{
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        int number;
    };
    const Case cases[] = {
        // A stream whose /Length is its own object.
        {"length is itself", {kBasic[0], kBasic[1], "3 0 obj\n<< /Length 3 0 R >>\nstream\nabc\nendstream\nendobj"}, 3},
        // A reference chain that resolves to itself through the /Length of another stream.
        {"length chain",
         {kBasic[0], kBasic[1], "3 0 obj\n<< /Length 4 0 R >>\nstream\nabc\nendstream\nendobj",
          "4 0 obj\n<< /Length 3 0 R >>\nstream\nabc\nendstream\nendobj"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening does not touch the cycle; it is met when the stream is loaded below.
        OpenedDocument doc = OpenBytes(BuildPdfFromObjects(c.objects));
        ASSERT_EQ(doc.status, PDF_OK);
        CAnyObjectReader object(doc.document.get(), CAnyObjectReader::kKeep);
        ASSERT_EQ(doc.document->LoadObject(c.number, 0, &object), PDF_OK);
        EXPECT_EQ(object.Data(), "abc");
    }
}

// An object stream whose xref stream entry says it lies inside itself.
TEST(DocumentTest, ObjectStreamInsideItselfGivesInvalid)
{
    std::string header = "%PDF-1.5\n";
    std::string catalog = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // The eight data bytes are "3 0 " and "42  ". The first four say that object 3 starts at
    // offset 0 after /First, so without the loop it would be 42.
    std::string objstm = "2 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nstream\n3 0 42  \nendstream\nendobj\n";
    std::string bytes = header + catalog;
    size_t o1 = header.size();
    size_t o2 = bytes.size();
    bytes += objstm;
    size_t ox = bytes.size();
    // Entries: 1 at o1, 2 compressed in stream 2, 3 compressed in stream 2; xref stream itself 4.
    std::string data;
    // Writes one entry for /W [1 2 1], with the middle field high byte first. put(1, 9, 0) gives
    // the bytes 01 00 09 00.
    auto put = [&](int type, uint32_t f2, int f3) {
        data += static_cast<char>(type);
        data += static_cast<char>(f2 >> 8);
        data += static_cast<char>(f2 & 0xFF);
        data += static_cast<char>(f3);
    };
    put(0, 0, 0);
    put(1, static_cast<uint32_t>(o1), 0);
    // Object 2 is said to lie in stream 2, which is itself. Object 3 lies there too, so loading it
    // needs stream 2, which in turn needs stream 2.
    put(2, 2, 0);
    put(2, 2, 0);
    put(1, static_cast<uint32_t>(ox), 0);
    (void)o2;
    bytes += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R /Length " + std::to_string(data.size()) +
             " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(ox) + "\n%%EOF\n";
    OpenedDocument doc = OpenBytes(bytes);
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfIndirectObject object(doc.document.get());
    EXPECT_EQ(doc.document->LoadObject(3, 0, &object), PDF_ERR_INVALID);
}

// A file whose only cross-reference data is an xref stream with the given /W, /Size and /Index.
std::string XRefStreamFile(const std::string& w, const std::string& size, const std::string& index)
{
    std::string bytes = "%PDF-1.5\n";
    size_t o1 = bytes.size();
    bytes += kBasic[0] + "\n";
    size_t o2 = bytes.size();
    bytes += kBasic[1] + "\n";
    size_t ox = bytes.size();
    std::string data;
    // The data is always four entries of four bytes, laid out for /W [1 2 1] and objects 0 to 3,
    // whatever the arguments say. Disagreement between them and the data is what the callers test.
    for (size_t offset : {size_t(0), o1, o2, ox}) {
        data += static_cast<char>(offset ? 1 : 0);
        data += static_cast<char>(offset >> 8);
        data += static_cast<char>(offset & 0xFF);
        data += '\0';
    }
    // index follows w directly, so a value that is not empty has to bring its own leading space.
    bytes += "3 0 obj\n<< /Type /XRef /Size " + size + " /W " + w + index + " /Root 1 0 R /Length " +
             std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
             std::to_string(ox) + "\n%%EOF\n";
    return bytes;
}

TEST(DocumentTest, XRefStreamLayoutsOutOfBoundsAreRepaired)
{
    struct Case {
        const char* name;
        std::string w, size, index;
        bool bRepaired;
    };
    // The four-byte entries add up to 16 bytes. [1 5 1] would need 28 for four entries, and /Index
    // [0 2] describes just objects 0 and 1, leaving out object 2.
    const Case cases[] = {
        {"valid", "[1 2 1]", "4", "", false},
        {"width of 5", "[1 5 1]", "4", "", true},
        {"two widths", "[1 2]", "4", "", true},
        {"all widths 0", "[0 0 0]", "4", "", true},
        {"size too large", "[1 2 1]", "9000000", "", true},
        {"index too large", "[1 2 1]", "4", " /Index [8388607 4]", true},
        {"index too short", "[1 2 1]", "4", " /Index [0 2]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedDocument doc = OpenBytes(XRefStreamFile(c.w, c.size, c.index));
        ASSERT_EQ(doc.status, PDF_OK);
        EXPECT_EQ(doc.document->IsRepaired(), c.bRepaired);
        // Object 2 must load in every case, through the table or through the scan that replaces
        // it.
        CPdfIndirectObject pages(doc.document.get());
        EXPECT_EQ(doc.document->LoadObject(2, 0, &pages), PDF_OK);
    }
}

TEST(DocumentTest, LengthThatLiesIsReadToEndstream)
{
    // Too short, too long and negative: in none of these does "endstream" follow at the stated
    // length.
    for (const char* length : {"2", "500", "-7"}) {
        SCOPED_TRACE(length);
        std::string stream = std::string("3 0 obj\n<< /Length ") + length + " >>\nstream\nhello world\n\n\nendstream\nendobj";
        OpenedDocument doc = OpenBytes(BuildPdfFromObjects({kBasic[0], kBasic[1], stream}));
        ASSERT_EQ(doc.status, PDF_OK);
        CAnyObjectReader object(doc.document.get(), CAnyObjectReader::kKeep);
        ASSERT_EQ(doc.document->LoadObject(3, 0, &object), PDF_OK);
        // Repeated line ends before "endstream": only the last one is not data.
        EXPECT_EQ(object.Data(), "hello world\n\n");
    }
}

// One reader used for one object after another: each reads its own bytes, whether the one
// before had a measured length or not.
TEST(DocumentTest, AReusedReaderReadsEachStreamsOwnBytes)
{
    const std::vector<std::string> objects = {
        kBasic[0], kBasic[1], "3 0 obj\n<< /Length 2 >>\nstream\nhello world\nendstream\nendobj",
        "4 0 obj\n<< /Length 5 >>\nstream\nabcde\nendstream\nendobj",
        "5 0 obj\n<< /Length 100 >>\nstream\nxyz\nendstream\nendobj"};
    OpenedDocument doc = OpenBytes(BuildPdfFromObjects(objects));
    ASSERT_EQ(doc.status, PDF_OK);
    CAnyObjectReader reader(doc.document.get(), CAnyObjectReader::kKeep);
    // Objects 3 and 5 have a wrong /Length and object 4 a right one, so the order changes between
    // the two kinds both ways. A length of 5 kept from object 4 would make object 3 read "hello".
    const std::pair<int, const char*> order[] = {{3, "hello world"}, {4, "abcde"}, {5, "xyz"},
                                                 {4, "abcde"},       {3, "hello world"}, {5, "xyz"}};
    for (const auto& step : order) {
        SCOPED_TRACE(step.first);
        ASSERT_EQ(doc.document->LoadObject(step.first, 0, &reader), PDF_OK);
        EXPECT_EQ(reader.Data(), step.second);
    }
}

TEST(DocumentTest, RepairScanGoesOnPastDamageTablesAndJunk)
{
    std::string bytes = BuildPdfFromObjects(kBasic);
    // A damaged object in the middle, junk, and a later definition after a table.
    std::string damaged = "%PDF-1.4\n" + kBasic[0] + "\n5 0 obj\n<< /Broken [ 1 2 \nendobj\n" + kBasic[1] +
                          "\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 4 /Root 1 0 R >>\n"
                          "startxref\n12345\n%%EOF\n@@junk@@\n3 0 obj\n7\nendobj\n3 0 obj\n8\nendobj\n";
    OpenedDocument doc = OpenBytes(damaged);
    ASSERT_EQ(doc.status, PDF_OK);
    EXPECT_TRUE(doc.document->IsRepaired());
    int value = 0;
    // Object 3 is defined as 7 and then as 8, both after the table and %%EOF. The later one in the
    // file counts.
    EXPECT_EQ(LoadInteger(*doc.document, 3, &value), PDF_OK);
    EXPECT_EQ(value, 8);
    // Object 2 comes after object 5, whose array and dictionary are never closed, so finding it
    // shows that the scan went on past the damage.
    CPdfIndirectObject pages(doc.document.get());
    EXPECT_EQ(doc.document->LoadObject(2, 0, &pages), PDF_OK);
}

TEST(DocumentTest, FileWithoutTrailerKeywordRepairsFromTheCatalog)
{
    // The catalog is the second object here, so taking the first object in the file as /Root would
    // fail.
    std::string bytes = "%PDF-1.4\n" + kBasic[1] + "\n" + kBasic[0] + "\n" + kBasic[2] + "\n";
    OpenedDocument doc = OpenBytes(bytes);
    ASSERT_EQ(doc.status, PDF_OK);
    int n = 0, g = 0;
    ASSERT_EQ(doc.document->GetTrailer()->GetReference("Root", &n, &g), PDF_OK);
    EXPECT_EQ(n, 1);
}

TEST(DocumentTest, NotAPdfAndNothingToRepair)
{
    // Without a header the file is refused as no PDF; with one, but without objects, the repair
    // finds nothing to work with.
    EXPECT_EQ(OpenBytes("hello, this is not a PDF file at all").status, PDF_ERR_NOT_PDF);
    EXPECT_EQ(OpenBytes("%PDF-1.4\nnothing here\n").status, PDF_ERR_NOT_FOUND);
}

TEST(DocumentTest, CloseMakesRepairPossibleAgain)
{
    std::string bytes = BuildPdfFromObjects(kBasic);
    std::string broken = bytes.substr(0, bytes.find("startxref")) + "startxref\n1\n%%EOF\n";
    FilePtr file(CTestBufferFile::Create(broken));
    CPdfDocument document(nullptr, nullptr, 0);
    // The same document object is opened twice on the same broken file. If Close kept the state of
    // the first repair, the second round could not repair again.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(document.Open(file.get(), 0), PDF_OK) << "open " << i;
        EXPECT_TRUE(document.IsRepaired());
        int value = 0;
        EXPECT_EQ(LoadInteger(document, 3, &value), PDF_OK);
        document.Close(false);
    }
}

TEST(DocumentTest, ServicesWithoutResourceManagerOrLock)
{
    OpenedDocument doc = OpenBytes(BuildPdfFromObjects(kBasic));
    ASSERT_EQ(doc.status, PDF_OK);
    EXPECT_EQ(doc.document->LoadSystemCMap("Identity-H", nullptr), PDF_ERR_NOT_IMPLEMENTED);
    // Without a lock, TryLock succeeds but HasLock still reports 0.
    EXPECT_EQ(doc.document->TryLock(), PDF_OK);
    EXPECT_EQ(doc.document->HasLock(), 0);

    CTestLock lock;
    CTestResourceManager resources;
    OpenedDocument locked = OpenBytes(BuildPdfFromObjects(kBasic), &resources, &lock);
    ASSERT_EQ(locked.status, PDF_OK);
    EXPECT_EQ(locked.document->Lock(), PDF_OK);
    EXPECT_NE(locked.document->HasLock(), 0);
    EXPECT_EQ(locked.document->Unlock(), PDF_OK);
    // With a manager the answer comes from the manager, which does not have this map; without one
    // it was PDF_ERR_NOT_IMPLEMENTED.
    EXPECT_EQ(locked.document->LoadSystemCMap("Identity-H", nullptr), PDF_ERR_NOT_FOUND);
}

TEST(DocumentTest, UnknownSecurityHandlerIsRefused)
{
    // The handler name is one the engine does not know, and the refusal comes from Open, before
    // any password is asked for.
    std::string encrypt = "4 0 obj\n<< /Filter /Vendor /V 1 >>\nendobj";
    EXPECT_EQ(OpenBytes(BuildPdfFromObjects({kBasic[0], kBasic[1], kBasic[2], encrypt}, "/Encrypt 4 0 R")).status,
              PDF_ERR_UNSUPPORTED_SECURITY);
}

TEST(DocumentTest, StreamWithoutDocumentRefusesIndirectValues)
{
    // The reference stands in for the length, the filter and the decode parameters in turn. With
    // no document there is nothing to resolve it against, so parsing fails instead of falling back
    // to reading up to "endstream".
    for (const char* dict : {"<< /Length 9 0 R >>", "<< /Length 3 /Filter 9 0 R >>", "<< /Length 3 /Filter /FlateDecode /DecodeParms 9 0 R >>"}) {
        SCOPED_TRACE(dict);
        std::string text = std::string("3 0 obj\n") + dict + "\nstream\nabc\nendstream\nendobj\n";
        FilePtr file(CTestBufferFile::Create(text));
        CAnyObjectReader object(nullptr);
        EXPECT_EQ(file->Parse(&object), PDF_ERR_WRONG_TYPE);
    }
}

}  // namespace
