/*
 * Links a Java form object to the native form of its document: it lists field names, finds and
 * steps through fields, and adds an invisible signature field. init stores the form's address in
 * the Java object and takes a reference; later calls read the address back, and destroy clears it
 * and gives the reference up. Without a stored form a call reports an error or null. Fields are
 * handed to Java as peer objects of their own.
 */
#include "com_quiverdocs_pdf_form_PDFForm.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "core/PdfDocument.h"
#include "jni/DocumentHandle.h"
#include "jni/JNIPage.h"
#include "jni/JavaClassTables.h"
#include "jni/JniErrors.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"
#include "jni/form/FormPeers.h"
#include "jni/form/FormWalk.h"

// A peer holds one reference of the document's form from init until destroy.

namespace {

CPdfForm* Form(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfForm>(env, self);
}

// Passes one name to the collector; -1000 when the string cannot be made, -999 when addField
// throws (the walk stops and the exception is cleared).
int PassName(JNIEnv* env, jobject collector, jmethodID addField, const CPdfFormField* pField)
{
    jstring name = NewFieldString(env, pField->GetFullName());
    if (!name) {
        env->ExceptionClear();
        // The pending Java exception is cleared, so the caller learns of the failure from the code
        // alone.
        return PDF_ERR_NO_MEMORY;
    }
    env->CallVoidMethod(collector, addField, name);
    // Local references otherwise last until the native returns, so a form with thousands of fields
    // would pile up one string per name. JNI allows this call while an exception is pending.
    env->DeleteLocalRef(name);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return PDF_ERR_INVALID;
    }
    return PDF_OK;
}

// The open page of the form's own document behind a PDFPage handle, or null.
CPdfPage* PageOfForm(jlong page, const CPdfForm* pForm)
{
    CPdfPage* pPage = HandleFromJava<JNIPage>(page);
    // The tests run from left to right, each guarding the next: the page's document is compared
    // only once the page is known to be open and to have one.
    if (!pPage || !pPage->IsOpen() || !pPage->GetDocument() || pPage->GetDocument()->GetForm() != pForm)
        return nullptr;
    return pPage;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFForm_init(JNIEnv* env, jobject self, jlong document)
{
    // A second init would overwrite the stored address, and the reference taken for it could no
    // longer be released.
    if (Form(env, self))
        return PDF_ERR_BUSY;
    CDocumentHandle* pHandle = HandleFromJava<CDocumentHandle>(document);
    CPdfForm* pForm = pHandle ? pHandle->Document()->GetForm() : nullptr;
    if (!pForm)
        return PDF_ERR_INVALID;
    if (!SetHandle(env, self, pForm))
        return PDF_ERR_INVALID;
    // Retained only after the address is stored, so a failed init leaves no reference behind.
    pForm->Retain();
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_form_PDFForm_destroy(JNIEnv* env, jobject self)
{
    CPdfForm* pForm = Form(env, self);
    if (!pForm)
        return;
    // Cleared before the release, which may free the form; a second destroy then finds null and
    // does nothing.
    SetHandle<CPdfForm>(env, self, nullptr);
    pForm->Release();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFForm_getFieldNamesNative(JNIEnv* env, jobject self,
                                                                              jobject collector)
{
    CPdfForm* pForm = Form(env, self);
    if (!pForm || !collector)
        return PDF_ERR_INVALID;
    jclass cls = env->GetObjectClass(collector);
    // Looked up on the collector's own class, so any object with a void addField(String) will do.
    jmethodID addField = env->GetMethodID(cls, "addField", "(Ljava/lang/String;)V");
    env->DeleteLocalRef(cls);
    if (!addField) {
        env->ExceptionClear();
        return PDF_ERR_INVALID;
    }
    return ForEachNamedTerminal(pForm, [&](const CPdfFormField* pField) {
        return PassName(env, collector, addField, pField);
    });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFForm_getField(JNIEnv* env, jobject self, jstring fullName)
{
    CPdfForm* pForm = Form(env, self);
    CJavaStringChars name(env, fullName);
    if (!pForm || !name.Data())
        return nullptr;
    // The string is a view of the characters held by name, which must stay in scope until the
    // lookup is done.
    return CreateFormFieldObj(env, pForm->GetFieldByFullName(CPdfStringT<unsigned short>(name.Data(), name.Length())));
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFForm_getFieldById(JNIEnv* env, jobject self, jint object,
                                                                          jint generation)
{
    CPdfForm* pForm = Form(env, self);
    return pForm ? CreateFormFieldObj(env, pForm->GetFieldById(object, generation)) : nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFForm_firstField(JNIEnv* env, jobject self)
{
    CPdfForm* pForm = Form(env, self);
    return pForm ? CreateFormFieldObj(env, pForm->GetChild(0)) : nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFForm_nextField(JNIEnv* env, jobject self, jobject current)
{
    CPdfForm* pForm = Form(env, self);
    CPdfFormField* pCurrent = nullptr;
    if (!pForm || FetchField(env, current, kAnyFieldType, &pCurrent) != PDF_OK)
        return nullptr;
    // No cursor is kept here: Java starts with firstField and passes back the field it last got,
    // so several walks can run side by side.
    return CreateFormFieldObj(env, NextFormField(pForm, pCurrent));
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFForm_addInvisibleSignatureFieldNative(JNIEnv* env,
                                                                                              jobject self,
                                                                                              jlong page)
{
    CPdfForm* pForm = Form(env, self);
    // A page of another document would get a widget of a field it has no form for.
    CPdfPage* pPage = pForm ? PageOfForm(page, pForm) : nullptr;
    if (!pPage) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return nullptr;
    }
    jclass cls = FormFieldClassTable[PDF_FIELD_SIGNATURE];
    // Class and constructor are resolved before the form is touched, so a failed lookup adds no
    // field.
    jmethodID init = cls ? env->GetMethodID(cls, "<init>", "(J)V") : nullptr;
    if (!init) {
        env->ExceptionClear();
        return nullptr;
    }
    CPdfFormField* pField = nullptr;
    CPdfWidgetAnnotation* pWidget = nullptr;
    int status = pForm->AddInvisibleField(pPage, PDF_FIELD_SIGNATURE, &pField, &pWidget);
    // The new top-level field and /SigFlags go into the pending update with the form; the
    // widget follows with its page.
    if (status == PDF_OK)
        status = pForm->Serialize();
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return nullptr;
    }
    // The constructor receives the field's address as a long, and the new peer takes its own
    // reference through its init.
    jobject peer = env->NewObject(cls, init, HandleToJava(pField));
    if (!peer)
        ThrowPDFError(env, PDF_ERR_NO_MEMORY);
    return peer;
}
