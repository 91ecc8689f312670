#ifndef VELLUM_TESTS_SUPPORT_TESTDISKFILE_H
#define VELLUM_TESTS_SUPPORT_TESTDISKFILE_H

#include "core/PdfFile.h"

#include <string>

// A file on disk behind the file interface, as the Java bridge's document file is: each object
// has its own descriptor and position, and a clone opens the path again. Reads and writes go
// straight to the descriptor (pread/pwrite), so there is nothing to flush.
class CTestDiskFile : public CPdfFile {
public:
    // mode "rb", "r+b", "wb" or "w+b" as for fopen; -999 for any other. Open failures map
    // errno: EACCES, EROFS and anything unlisted -993, ENOMEM -1000, ENOSPC -988.
    static int Open(const char* path, const char* mode, CTestDiskFile** ppFile);
    CTestDiskFile(const CTestDiskFile&) = delete;

    void Release() override;
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    int Write(const void* pData, size_t nLength) override;
    // Any position a file offset can hold; beyond the end reads give -998.
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    // Opens the path again, read-only when this file is, else for reading and writing (never
    // truncating what this object already wrote).
    int Clone(CPdfFile** ppFile) override;

private:
    CTestDiskFile(int fd, bool bWritable, const char* path);
    // A clone: the other's document values, its path and mode, a descriptor of its own.
    CTestDiskFile(const CTestDiskFile& other, int fd);
    ~CTestDiskFile() override;

    int m_fd;
    bool m_bWritable;
    std::string m_path;
    uint64_t m_nPosition = 0;
};

#endif
