/*
 * Runs scripts in a Duktape heap and hands their outcomes to result handlers. Evaluate converts
 * the UTF-16 script to Duktape's bytes, runs it at once and stores the outcome, which
 * DeliverPending passes on. A script's call of QDEventSync copies properties of its event object
 * into the members that the GetEvent methods return, so these describe the last such call, not
 * necessarily the last script. Field and getField look the field up anew at each call.
 */
#include "TestDuktapeEngine.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfTextFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <duktape.h>

namespace {

// The leading 0xFF byte makes this a hidden key in Duktape, out of reach of ordinary property
// names. The literal is in two parts because \xffe would be read as one longer hex escape.
const char kSelf[] = "\xff" "engine";

// event.rc or event.value as literal text: strings as JSON writes them, else their String().
std::string LiteralOf(duk_context* ctx, const char* pProperty)
{
    // Needs the event object on top of the stack and leaves it there. The string abc comes back
    // with its quotes, the boolean true as plain true. The text is copied before the pop, after
    // which Duktape may free it.
    duk_get_prop_string(ctx, -1, pProperty);
    if (duk_is_string(ctx, -1))
        duk_json_encode(ctx, -1);
    duk_size_t nLength = 0;
    const char* p = duk_safe_to_lstring(ctx, -1, &nLength);
    std::string text(p, nLength);
    duk_pop(ctx);
    return text;
}

}  // namespace

CTestDuktapeEngine::CTestDuktapeEngine(CPdfDocument* pDocument, bool bDeferred)
    : m_pDocument(pDocument), m_bDeferred(bDeferred), m_pContext(duk_create_heap_default())
{
    duk_context* ctx = m_pContext;
    duk_push_pointer(ctx, this);
    duk_put_global_string(ctx, kSelf);
    duk_push_c_function(ctx, &CTestDuktapeEngine::Sync, 0);
    duk_put_global_string(ctx, "QDEventSync");
    duk_push_c_function(ctx, &CTestDuktapeEngine::NewField, 1);
    duk_put_global_string(ctx, "Field");
    duk_push_c_function(ctx, &CTestDuktapeEngine::GetField, 1);
    duk_put_global_string(ctx, "getField");
}

CTestDuktapeEngine::~CTestDuktapeEngine()
{
    duk_destroy_heap(m_pContext);
}

// Duktape calls static functions, so the engine is found again through the pointer the constructor
// stored in the heap.
CTestDuktapeEngine* CTestDuktapeEngine::Self(duk_context* ctx)
{
    duk_get_global_string(ctx, kSelf);
    CTestDuktapeEngine* pSelf = static_cast<CTestDuktapeEngine*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return pSelf;
}

// 0x20AC gives E2 82 AC. The surrogate pair D83D DE00 gives six bytes, ED A0 BD ED B8 80, so a
// lone surrogate survives too.
std::string CTestDuktapeEngine::ToEngineText(const unsigned short* pUnits, unsigned nLength)
{
    std::string out;
    out.reserve(nLength);
    for (unsigned i = 0; i < nLength; ++i) {
        unsigned c = pUnits[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string CTestDuktapeEngine::FromEngineText(const char* pBytes, size_t nLength)
{
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pBytes);
    for (size_t i = 0; i < nLength;) {
        unsigned c = p[i];
        unsigned nMore = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= nMore == 3 ? 0x07 : nMore == 2 ? 0x0F : nMore == 1 ? 0x1F : 0xFF;
        for (++i; nMore && i < nLength; --nMore, ++i)
            c = c << 6 | (p[i] & 0x3F);
        // Only a four-byte sequence gets here: F0 9F 98 80 is 0x1F600, which less 0x10000 splits
        // into D83D and DE00. Surrogates held as three bytes each take the other branch and come
        // out as they went in.
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

void CTestDuktapeEngine::Store(CPdfStringBuffer* pText, const std::u16string& text)
{
    pText->Assign(reinterpret_cast<const unsigned short*>(text.data()), static_cast<unsigned>(text.size()));
}

int CTestDuktapeEngine::Sync(duk_context* ctx)
{
    CTestDuktapeEngine* pSelf = Self(ctx);
    duk_get_global_string(ctx, "event");
    std::string rc = LiteralOf(ctx, "rc");
    std::string value = LiteralOf(ctx, "value");
    duk_get_prop_string(ctx, -1, "change");
    duk_size_t nLength = 0;
    const char* p = duk_is_undefined(ctx, -1) ? "" : duk_safe_to_lstring(ctx, -1, &nLength);
    std::string change(p, nLength);
    duk_pop_2(ctx);
    pSelf->Store(&pSelf->m_rc, FromEngineText(rc.data(), rc.size()));
    pSelf->Store(&pSelf->m_value, FromEngineText(value.data(), value.size()));
    pSelf->Store(&pSelf->m_change, FromEngineText(change.data(), change.size()));
    return 0;
}

// The object is pushed above the name, which stays at nIndex and so keeps pName valid. Without a
// document, a form or a text field of that name, it has no value property. The value is a copy: a
// script that changes it does not change the field.
void CTestDuktapeEngine::PushField(duk_context* ctx, int nIndex)
{
    duk_size_t nLength = 0;
    const char* pName = duk_safe_to_lstring(ctx, nIndex, &nLength);
    std::u16string name = FromEngineText(pName, nLength);
    duk_push_object(ctx);
    duk_push_lstring(ctx, pName, nLength);
    duk_put_prop_string(ctx, -2, "name");
    CPdfForm* pForm = m_pDocument ? m_pDocument->GetForm() : nullptr;
    CPdfFormField* pField = pForm ? pForm->GetFieldByFullName(CPdfStringT<unsigned short>(
                                        reinterpret_cast<const unsigned short*>(name.data()), static_cast<unsigned>(name.size())))
                                  : nullptr;
    if (pField && pField->GetType() == PDF_FIELD_TEXT) {
        const CPdfStringBuffer& value = static_cast<CPdfTextFormField*>(pField)->GetValue();
        std::string text = ToEngineText(value.Data(), value.Length());
        duk_push_lstring(ctx, text.data(), text.size());
        duk_put_prop_string(ctx, -2, "value");
    }
}

int CTestDuktapeEngine::NewField(duk_context* ctx)
{
    Self(ctx)->PushField(ctx, 0);
    // The returned object also replaces the fresh instance when a script calls this with new.
    return 1;
}

int CTestDuktapeEngine::GetField(duk_context* ctx)
{
    Self(ctx)->PushField(ctx, 0);
    return 1;
}

int CTestDuktapeEngine::Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler)
{
    if (m_pPending)
        return PDF_ERR_BUSY;
    m_scripts.emplace_back(reinterpret_cast<const char16_t*>(script.Data()), script.Length());
    std::string source = ToEngineText(script.Data(), script.Length());
    // Result or error, duk_peval_lstring leaves one value on the stack, so the same conversion and
    // single pop serve both.
    bool bException = duk_peval_lstring(m_pContext, source.data(), source.size()) != 0;
    duk_size_t nLength = 0;
    const char* p = duk_safe_to_lstring(m_pContext, -1, &nLength);
    std::u16string text = FromEngineText(p, nLength);
    if (bException)
        m_exceptions.emplace_back(p, nLength);
    duk_pop(m_pContext);
    m_pPending = pHandler;
    m_bPendingException = bException;
    m_pendingText = text;
    if (!m_bDeferred)
        DeliverPending();
    return PDF_OK;
}

bool CTestDuktapeEngine::DeliverPending()
{
    IPdfJSResultHandler* pHandler = m_pPending;
    if (!pHandler)
        return false;
    // Free before the call: the handler hands over the next script at once.
    m_pPending = nullptr;
    // A local copy, since the handler may call Evaluate, which overwrites m_pendingText while view
    // still points at the text.
    std::u16string text = m_pendingText;
    CPdfStringT<unsigned short> view(reinterpret_cast<const unsigned short*>(text.data()), static_cast<unsigned>(text.size()));
    if (m_bPendingException)
        pHandler->OnException(view);
    else
        pHandler->OnResult(view);
    return true;
}

// Records nothing in m_scripts or m_exceptions and works while an outcome is held, so a test can
// look at the globals between scripts.
std::u16string CTestDuktapeEngine::Inspect(const char* pExpression)
{
    duk_context* ctx = m_pContext;
    bool bError = duk_peval_string(ctx, pExpression) != 0;
    duk_size_t nLength = 0;
    const char* p = duk_safe_to_lstring(ctx, -1, &nLength);
    std::u16string text = FromEngineText(p, nLength);
    duk_pop(ctx);
    return bError ? u"<error: " + text + u">" : text;
}

int CTestDuktapeEngine::OnFieldUpdate(CPdfFormField* pField)
{
    CPdfByteVector bytes;
    pField->GetFullName().ToUtf8(bytes);
    m_updates.emplace_back(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    return PDF_OK;
}
