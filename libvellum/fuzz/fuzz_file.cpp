// Random bytes as a whole file through the header, "startxref" and "trailer" searches. The
// first two bytes choose an end for the searches, so revisions ending inside the data are
// searched too. Every answer must be a status and leave the file in a consistent place.
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfVersion.h"

#include <initializer_list>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

uint64_t Position(CPdfFile* file)
{
    uint64_t position = 0;
    Check(file->Tell(&position) == PDF_OK);
    return position;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint64_t end = (static_cast<uint64_t>(data[0]) << 8 | data[1]) * 7;
    data += 2;
    size -= 2;
    CPdfFileMem* file = CPdfFileMem::Create();
    Check(file && file->Write(data, size) == PDF_OK);

    CPdfVersion version;
    int status = file->ReadHeader(&version);
    Check(status == PDF_OK || status == PDF_ERR_FORMAT || status == PDF_ERR_INVALID);
    if (status == PDF_OK)
        Check(file->GetHeaderOffset() + 8 <= (size < 1023 ? size : 1023));

    for (uint64_t searchEnd : {uint64_t(0), end}) {
        status = file->FindStartXRef(searchEnd);
        Check(status == PDF_OK || status == PDF_ERR_NOT_FOUND);
        Check(file->GetEndLimit() <= size);
        if (status == PDF_OK) {
            Check(Position(file) == file->GetXRefPosition());
            Check(file->GetXRefPosition() + 4 <= size);
        }
        status = file->FindTrailer(searchEnd);
        Check(status == PDF_OK || status == PDF_ERR_NOT_FOUND);
        if (status == PDF_OK)
            Check(Position(file) + 7 <= file->GetEndLimit());
    }
    file->Release();
    return 0;
}
