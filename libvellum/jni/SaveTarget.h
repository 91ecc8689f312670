#ifndef VELLUM_JNI_SAVETARGET_H
#define VELLUM_JNI_SAVETARGET_H

#include "jni/DocumentHandleFile.h"

#include <sys/types.h>

#include <string>

// The file a save to a path writes. A regular file at the path (or none) is replaced only by a
// save that succeeded: the bytes go to a new file beside it, which is renamed over the path
// at the end with the old file's mode bits. Devices and FIFOs are written in place.
class CSaveTarget {
public:
    CSaveTarget() = default;
    // A save that never finished leaves the path as it was.
    ~CSaveTarget();
    CSaveTarget(const CSaveTarget&) = delete;
    CSaveTarget& operator=(const CSaveTarget&) = delete;

    // -999 when the path names the document's own file (writing would cut what the save
    // copies); otherwise the open's status.
    int Open(const char* path, const CDocumentHandle::CFile& documentFile);
    CDocumentHandle::CFile* File() { return &m_file; }
    // Closes the file; with a save status of 0 and a clean close, puts it in place. The first
    // failure.
    int Finish(int status);

private:
    // A new empty file beside the path with the mode bits given (exactly, or as the umask
    // leaves them).
    int CreateBeside(const char* path, mode_t mode, bool bExactMode);
    void Discard();

    CDocumentHandle::CFile m_file;
    std::string m_path;
    // Empty when the path itself is written.
    std::string m_beside;
};

#endif
