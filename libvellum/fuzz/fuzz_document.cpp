// Random and mutated PDF files opened as documents, then every object in use loaded with its
// stream data decoded. Whatever the bytes, each step must end with a status: no crash, no hang
// and no memory beyond the document's budget.
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include "AnyObjectReader.h"
#include "TestBufferFile.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

const uint32_t kBudget = 16u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTestBufferFile* file = CTestBufferFile::Create(data, size);
    if (!file)
        return 0;
    {
        CPdfDocument document(nullptr, nullptr, kBudget);
        int status = document.Open(file, 0);
        if (status > 0)
            abort();
        if (status == PDF_OK) {
            CAnyObjectReader object(&document);
            const CPdfXRefTable& table = document.GetXRefTable();
            for (const CPdfXRefTable::Node* node = table.First(); node; node = CPdfXRefTable::Next(node)) {
                status = document.LoadObject(static_cast<int>(CPdfXRefTable::Number(node)),
                                             static_cast<int>(CPdfXRefTable::Generation(node)), &object);
                if (status > 0)
                    abort();
            }
        }
    }
    file->Release();
    return 0;
}
