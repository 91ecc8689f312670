#include "AnyObjectReader.h"
#include "MemoryObjectSource.h"
#include "ObjectHelpers.h"

#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfObjectStream.h"
#include "core/PdfObjectStreamBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ObjectReleaser {
    void operator()(CPdfObject* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfObject, ObjectReleaser> ObjectPtr;

struct FileReleaser {
    void operator()(CPdfFile* p) const { p->Release(); }
};

std::string FileBytes(CPdfFile* pFile)
{
    uint64_t nSize = 0;
    pFile->SeekToEnd();
    pFile->Tell(&nSize);
    std::string bytes(static_cast<size_t>(nSize), '\0');
    size_t nRead = 0;
    pFile->Seek(0);
    pFile->Read(&bytes[0], bytes.size(), &nRead);
    return bytes;
}

// The flushed stream after some bytes already in the file: its offset must name "N 0 obj".
struct SFlushed {
    int status = -1;
    uint64_t nOffset = 0;
    std::string file;
};

SFlushed FlushAfter(CPdfObjectStreamBuilder& builder, const std::string& prefix)
{
    std::unique_ptr<CPdfFileMem, FileReleaser> file(CPdfFileMem::Create());
    SFlushed flushed;
    file->Write(prefix.data(), prefix.size());
    flushed.status = builder.Flush(file.get(), nullptr, &flushed.nOffset);
    flushed.file = FileBytes(file.get());
    return flushed;
}

// Loads the object stream nNumber from the flushed bytes at its recorded offset.
class CReadBack {
public:
    CReadBack(const SFlushed& flushed, uint32_t nNumber) : m_stream(&m_source, 16u << 20), m_raw(&m_source, CAnyObjectReader::kKeep)
    {
        m_source.Add(static_cast<int>(nNumber), 0, flushed.file.substr(static_cast<size_t>(flushed.nOffset)));
        loadStatus = m_source.LoadObject(static_cast<int>(nNumber), 0, &m_stream);
        if (loadStatus == PDF_OK)
            loadStatus = m_stream.ReadHeader();
        m_source.LoadObject(static_cast<int>(nNumber), 0, &m_raw);
    }
    CPdfObjectStream& Stream() { return m_stream; }
    CAnyObjectReader& Raw() { return m_raw; }
    int loadStatus = -1;

private:
    CMemoryObjectSource m_source;
    CPdfObjectStream m_stream;
    CAnyObjectReader m_raw;
};

TEST(ObjectStreamBuilderTest, ThreeObjectsParseBackWithTheirHeaderAndSpaces)
{
    ObjectPtr dict(LoadValue("<< /A 1 >>"));
    ObjectPtr array(CPdfArray::Create());
    static_cast<CPdfArray*>(array.get())->AddInteger(1);
    static_cast<CPdfArray*>(array.get())->AddString("x\0y", 3);
    ObjectPtr integer(CPdfSimpleObject::CreateInteger(7));
    CPdfObjectStreamBuilder builder(12);
    ASSERT_EQ(builder.AddObject(3, dict.get()), PDF_OK);
    ASSERT_EQ(builder.AddObject(4, array.get()), PDF_OK);
    ASSERT_EQ(builder.AddObject(5, integer.get()), PDF_OK);
    EXPECT_EQ(builder.Count(), 3u);

    const std::string prefix = "%PDF-1.7\r\n";
    SFlushed flushed = FlushAfter(builder, prefix);
    ASSERT_EQ(flushed.status, PDF_OK);
    EXPECT_EQ(flushed.nOffset, prefix.size() + 2);
    EXPECT_EQ(flushed.file.compare(static_cast<size_t>(flushed.nOffset), 9, "12 0 obj "), 0);

    CReadBack back(flushed, 12);
    ASSERT_EQ(back.loadStatus, PDF_OK);
    // Pairs of number and offset, each followed by a space; the objects each followed by one.
    const std::string header = "3 0 4 10 5 21 ";
    const std::string data = std::string("<< /A 1>> [ 1 (x\0y", 18) + ")] 7 ";
    EXPECT_EQ(back.Raw().Data(), header + data);
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(back.Raw().GetObject());
    ASSERT_NE(pDict, nullptr);
    const char* pType = nullptr;
    int nN = 0, nFirst = 0;
    EXPECT_EQ(pDict->GetName("Type", &pType), PDF_OK);
    EXPECT_STREQ(pType, "ObjStm");
    EXPECT_EQ(pDict->GetInteger("N", &nN), PDF_OK);
    EXPECT_EQ(nN, 3);
    EXPECT_EQ(pDict->GetInteger("First", &nFirst), PDF_OK);
    EXPECT_EQ(nFirst, static_cast<int>(header.size()));

    const CPdfObject* expected[] = {dict.get(), array.get(), integer.get()};
    ASSERT_EQ(back.Stream().Count(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Stream().ObjectNumber(i), 3 + i);
        CPdfIndirectObject object(nullptr);
        back.Stream().LoadObject(i, &object);
        EXPECT_TRUE(SameValue(object.GetObject(), expected[i])) << i;
    }
}

// Hundreds of objects of growing size: the data grows many times and every object keeps the
// offset recorded for it.
TEST(ObjectStreamBuilderTest, ManyObjectsKeepTheirOffsets)
{
    CPdfObjectStreamBuilder builder(900);
    std::vector<ObjectPtr> values;
    for (unsigned i = 0; i < 250; ++i) {
        std::string bytes(i * 37, static_cast<char>('a' + i % 26));
        values.emplace_back(CPdfSimpleObject::CreateString(bytes.data(), static_cast<unsigned>(bytes.size())));
        ASSERT_EQ(builder.AddObject(100 + i, values.back().get()), PDF_OK);
    }
    SFlushed flushed = FlushAfter(builder, "");
    ASSERT_EQ(flushed.status, PDF_OK);
    EXPECT_EQ(flushed.nOffset, 2u);
    CReadBack back(flushed, 900);
    ASSERT_EQ(back.loadStatus, PDF_OK);
    ASSERT_EQ(back.Stream().Count(), 250u);
    for (unsigned i = 0; i < 250; ++i) {
        CPdfIndirectObject object(nullptr);
        back.Stream().LoadObject(i, &object);
        ASSERT_TRUE(SameValue(object.GetObject(), values[i].get())) << i;
    }
}

}  // namespace
