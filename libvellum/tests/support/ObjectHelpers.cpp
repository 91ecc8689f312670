/*
 * Turns PDF text into object trees for tests, compares two such trees and captures what a tree
 * dumps. Trees from LoadValue belong to the caller, who releases them; SameValue and DumpText only
 * read theirs.
 */
#include "ObjectHelpers.h"

#include "core/PdfObjectLoader.h"

#include <android_host/log_capture.h>

#include <string.h>

CPdfObject* LoadValue(const std::string& text, int* pStatus)
{
    // The first non-blank character picks the loader: '[' means an array, and all else, even empty
    // text, goes to the dictionary loader.
    size_t start = text.find_first_not_of(" \t\r\n");
    bool bArray = start != std::string::npos && text[start] == '[';
    CPdfArrayLoader arrayLoader(true);
    CPdfDictionaryLoader dictLoader(true);
    CPdfObjectLoader* pLoader = bArray ? static_cast<CPdfObjectLoader*>(&arrayLoader) : &dictLoader;
    CPdfParser parser;
    parser.SetDataHandler(pLoader);
    parser.Parse(text.data(), text.size(), true);
    if (pStatus)
        *pStatus = parser.GetStatus();
    CPdfObject* pObject = pLoader->TakeObject();
    // An object that was finished before the parse failed is released here, so a caller sees
    // either a good object or null.
    if (parser.GetStatus() != PDF_OK && pObject) {
        pObject->Release();
        return nullptr;
    }
    return pObject;
}

bool SameValue(const CPdfObject* a, const CPdfObject* b)
{
    // Two nulls are equal, a null and an object are not.
    if (!a || !b)
        return a == b;
    if (a->GetType() != b->GetType())
        return false;
    if (a->GetType() == PDF_TYPE_ARRAY) {
        auto* x = static_cast<const CPdfArray*>(a);
        auto* y = static_cast<const CPdfArray*>(b);
        if (x->Size() != y->Size())
            return false;
        // The sizes already match, so testing m alone is enough to keep n valid.
        for (auto *m = x->Head(), *n = y->Head(); m; m = m->next, n = n->next)
            if (!SameValue(m->value, n->value))
                return false;
        return true;
    }
    if (a->GetType() == PDF_TYPE_DICTIONARY) {
        auto* x = static_cast<const CPdfDictionary*>(a);
        auto* y = static_cast<const CPdfDictionary*>(b);
        if (x->Size() != y->Size())
            return false;
        // Entries are paired by position, so both dictionaries must yield their keys in the same
        // sequence to count as equal.
        for (auto *m = x->First(), *n = y->First(); m; m = CPdfDictionary::Next(m), n = CPdfDictionary::Next(n))
            if (strcmp(m->key, n->key) != 0 || !SameValue(m->value, n->value))
                return false;
        return true;
    }
    auto* x = static_cast<const CPdfSimpleObject*>(a);
    auto* y = static_cast<const CPdfSimpleObject*>(b);
    switch (a->GetType()) {
    case PDF_TYPE_NAME: {
        const char *p, *q;
        x->GetName(&p);
        y->GetName(&q);
        return strcmp(p, q) == 0;
    }
    case PDF_TYPE_STRING: {
        const char *p, *q;
        unsigned m, n;
        x->GetString(&p, &m);
        y->GetString(&q, &n);
        // Comparing by length and memcmp lets zero bytes inside a string count.
        return m == n && memcmp(p, q, m) == 0;
    }
    case PDF_TYPE_REAL: {
        float p, q;
        x->GetReal(&p);
        y->GetReal(&q);
        return p == q;
    }
    case PDF_TYPE_BOOLEAN: {
        unsigned char p, q;
        x->GetBoolean(&p);
        y->GetBoolean(&q);
        return (p != 0) == (q != 0);
    }
    case PDF_TYPE_REFERENCE: {
        int p, q, g, h;
        x->GetReference(&p, &g);
        y->GetReference(&q, &h);
        return p == q && g == h;
    }
    default: {
        int p, q;
        x->GetInteger(&p);
        y->GetInteger(&q);
        return p == q;
    }
    }
}

std::string DumpText(const CPdfObject* pObject)
{
    // The capture has to exist before Dump runs, and its pieces are joined because a dump may span
    // several log writes.
    android_host::LogCapture capture;
    pObject->Dump();
    std::string text;
    for (const std::string& piece : capture.Texts("PdfTrace"))
        text += piece;
    return text;
}
