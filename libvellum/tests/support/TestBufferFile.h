#ifndef VELLUM_TESTS_SUPPORT_TESTBUFFERFILE_H
#define VELLUM_TESTS_SUPPORT_TESTBUFFERFILE_H

#include "core/PdfFile.h"

#include <memory>
#include <string>
#include <vector>

// A read-only file over bytes in memory whose clones share those bytes, each with its own
// position: a document can be opened on it the way it is opened on a file on disk.
class CTestBufferFile : public CPdfFile {
public:
    // Copies the bytes once; null without memory.
    static CTestBufferFile* Create(const void* pData, size_t nSize);
    static CTestBufferFile* Create(const std::string& bytes) { return Create(bytes.data(), bytes.size()); }
    CTestBufferFile(const CTestBufferFile&) = delete;

    void Release() override;
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    // Read-only: -982.
    int Write(const void* pData, size_t nLength) override;
    // -998 beyond the size.
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    // Shares the bytes; the clone starts at position 0.
    int Clone(CPdfFile** ppFile) override;

private:
    typedef std::shared_ptr<const std::vector<unsigned char>> Bytes;

    explicit CTestBufferFile(Bytes bytes) : m_bytes(std::move(bytes)) {}
    CTestBufferFile(const CTestBufferFile& other, int) : CPdfFile(other), m_bytes(other.m_bytes) {}
    ~CTestBufferFile() override = default;

    Bytes m_bytes;
    size_t m_nPosition = 0;
};

#endif
