/*
 * Writes a save into a temporary file and swaps it in at the end. Open picks the file to write,
 * the caller writes through File, and Finish closes it and renames it over the path. Until that
 * rename m_beside names the temporary file, which Discard deletes on failure or destruction.
 */
#include "jni/SaveTarget.h"

#include "core/PdfErrors.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

CSaveTarget::~CSaveTarget()
{
    Discard();
}

int CSaveTarget::Open(const char* path, const CDocumentHandle::CFile& documentFile)
{
    if (documentFile.IsFileAt(path))
        return PDF_ERR_INVALID;
    struct stat st;
    bool bExists = stat(path, &st) == 0;
    m_path = path;
    if (bExists && !S_ISREG(st.st_mode))
        return m_file.Open(path, CDocumentHandle::CFile::kModeCreate);
    // An existing file with mode 0640 passes 0640 on exactly; a new one asks for 0666 less the
    // umask.
    int status = CreateBeside(path, bExists ? st.st_mode & 07777 : 0666, bExists);
    if (status == PDF_OK)
        status = m_file.Open(m_beside.c_str(), CDocumentHandle::CFile::kModeCreate);
    if (status != PDF_OK)
        Discard();
    return status;
}

int CSaveTarget::CreateBeside(const char* path, mode_t mode, bool bExactMode)
{
    static unsigned s_nCount;
    for (unsigned nTry = 0; nTry < 100; ++nTry) {
        char suffix[48];
        snprintf(suffix, sizeof suffix, ".%ld-%u.saving", static_cast<long>(getpid()),
                 __atomic_add_fetch(&s_nCount, 1, __ATOMIC_RELAXED));
        std::string beside = std::string(path) + suffix;
        // O_EXCL makes creation fail if the name is taken, so no other file is overwritten; the
        // next try draws a new number.
        int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return CDocumentHandle::CFile::MapErrno(errno, PDF_ERR_ACCESS_DENIED);
        // Recorded before fchmod, so that Discard can delete the file if that fails.
        m_beside = beside;
        // The umask may have taken bits the old file had.
        int status = PDF_OK;
        if (bExactMode && fchmod(fd, mode) != 0)
            status = CDocumentHandle::CFile::MapErrno(errno, PDF_ERR_ACCESS_DENIED);
        close(fd);
        return status;
    }
    return PDF_ERR_ACCESS_DENIED;
}

int CSaveTarget::Finish(int status)
{
    // Closed even after a failed save, and before the rename, since closing can still report an
    // error.
    int nClose = m_file.Close();
    if (status == PDF_OK)
        status = nClose;
    if (status == PDF_OK && !m_beside.empty()) {
        if (rename(m_beside.c_str(), m_path.c_str()) != 0)
            status = CDocumentHandle::CFile::MapErrno(errno, PDF_ERR_WRITE);
        else
            m_beside.clear();
    }
    Discard();
    return status;
}

void CSaveTarget::Discard()
{
    m_file.Close();
    if (!m_beside.empty())
        unlink(m_beside.c_str());
    m_beside.clear();
}
