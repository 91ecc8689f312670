#include "TestDiskFile.h"

#include "core/PdfErrors.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace {

int StatusFromErrno(int err, int nDefault)
{
    switch (err) {
    case ENOMEM:
        return PDF_ERR_NO_MEMORY;
    case ENOSPC:
        return PDF_ERR_NO_SPACE;
    case EACCES:
    case EROFS:
        return PDF_ERR_ACCESS_DENIED;
    default:
        return nDefault;
    }
}

bool FlagsFromMode(const char* mode, int* pFlags)
{
    static const struct {
        const char* mode;
        int flags;
    } kModes[] = {
        {"rb", O_RDONLY},
        {"r+b", O_RDWR},
        {"wb", O_WRONLY | O_CREAT | O_TRUNC},
        {"w+b", O_RDWR | O_CREAT | O_TRUNC},
    };
    for (const auto& entry : kModes) {
        if (strcmp(entry.mode, mode) == 0) {
            *pFlags = entry.flags | O_CLOEXEC;
            return true;
        }
    }
    return false;
}

const uint64_t kMaxOffset = INT64_MAX;

}  // namespace

CTestDiskFile::CTestDiskFile(int fd, bool bWritable, const char* path)
    : m_fd(fd), m_bWritable(bWritable), m_path(path)
{
}

CTestDiskFile::CTestDiskFile(const CTestDiskFile& other, int fd)
    : CPdfFile(other), m_fd(fd), m_bWritable(other.m_bWritable), m_path(other.m_path)
{
}

CTestDiskFile::~CTestDiskFile()
{
    close(m_fd);
}

int CTestDiskFile::Open(const char* path, const char* mode, CTestDiskFile** ppFile)
{
    *ppFile = nullptr;
    int flags = 0;
    if (!path || !mode || !FlagsFromMode(mode, &flags))
        return PDF_ERR_INVALID;
    int fd = open(path, flags, 0644);
    if (fd < 0)
        return StatusFromErrno(errno, PDF_ERR_ACCESS_DENIED);
    *ppFile = new (std::nothrow) CTestDiskFile(fd, (flags & O_ACCMODE) != O_RDONLY, path);
    if (!*ppFile) {
        close(fd);
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

void CTestDiskFile::Release()
{
    delete this;
}

int CTestDiskFile::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    // No file reaches past the largest offset: the read ends there.
    size_t nLimit = nLength < kMaxOffset - m_nPosition ? nLength : static_cast<size_t>(kMaxOffset - m_nPosition);
    size_t nCount = 0;
    int status = nLimit < nLength ? PDF_ERR_NOT_FOUND : PDF_OK;
    while (nCount < nLimit) {
        ssize_t n = pread(m_fd, static_cast<char*>(pBuffer) + nCount, nLimit - nCount,
                          static_cast<off_t>(m_nPosition + nCount));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            status = n == 0 ? PDF_ERR_NOT_FOUND : StatusFromErrno(errno, PDF_ERR_FORMAT);
            break;
        }
        nCount += static_cast<size_t>(n);
    }
    m_nPosition += nCount;
    *pCount = nCount;
    return status;
}

int CTestDiskFile::Write(const void* pData, size_t nLength)
{
    if (nLength > kMaxOffset - m_nPosition)
        return PDF_ERR_NO_SPACE;
    size_t nDone = 0;
    while (nDone < nLength) {
        ssize_t n = pwrite(m_fd, static_cast<const char*>(pData) + nDone, nLength - nDone,
                           static_cast<off_t>(m_nPosition + nDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_nPosition += nDone;
            return n == 0 ? PDF_ERR_WRITE : StatusFromErrno(errno, PDF_ERR_WRITE);
        }
        nDone += static_cast<size_t>(n);
    }
    m_nPosition += nDone;
    return PDF_OK;
}

int CTestDiskFile::Seek(uint64_t nPosition)
{
    if (nPosition > kMaxOffset)
        return PDF_ERR_FORMAT;
    m_nPosition = nPosition;
    return PDF_OK;
}

int CTestDiskFile::SeekToEnd()
{
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return StatusFromErrno(errno, PDF_ERR_FORMAT);
    m_nPosition = static_cast<uint64_t>(st.st_size);
    return PDF_OK;
}

int CTestDiskFile::Tell(uint64_t* pPosition)
{
    *pPosition = m_nPosition;
    return PDF_OK;
}

int CTestDiskFile::Flush()
{
    return PDF_OK;
}

int CTestDiskFile::Clone(CPdfFile** ppFile)
{
    *ppFile = nullptr;
    int fd = open(m_path.c_str(), (m_bWritable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return StatusFromErrno(errno, PDF_ERR_ACCESS_DENIED);
    CTestDiskFile* pClone = new (std::nothrow) CTestDiskFile(*this, fd);
    if (!pClone) {
        close(fd);
        return PDF_ERR_NO_MEMORY;
    }
    *ppFile = pClone;
    return PDF_OK;
}
