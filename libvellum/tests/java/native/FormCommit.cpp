// Test-only native of com.quiverdocs.pdf.testing.FormCommit, in the tests' own library.

#include "com_quiverdocs_pdf_testing_FormCommit.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "jni/DocumentHandle.h"
#include "jni/PeerHandle.h"

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_FormCommit_serialize(JNIEnv*, jclass, jlong document)
{
    CDocumentHandle* pHandle = HandleFromJava<CDocumentHandle>(document);
    CPdfForm* pForm = pHandle ? pHandle->Document()->GetForm() : nullptr;
    if (!pForm)
        return PDF_ERR_INVALID;
    // Each field writes its changed descendants first.
    int status = PDF_OK;
    for (unsigned i = 0; i < pForm->GetChildCount() && status == PDF_OK; ++i)
        status = pForm->GetChild(i)->Serialize();
    return status == PDF_OK ? pForm->Serialize() : status;
}
