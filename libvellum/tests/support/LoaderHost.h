#ifndef VELLUM_TESTS_SUPPORT_LOADERHOST_H
#define VELLUM_TESTS_SUPPORT_LOADERHOST_H

// Header-only, so that fuzz targets (which link only the engine) can use it too.
#include "core/PdfObjectLoader.h"
#include "core/PdfParser.h"

// A top-level receiver that gives every array and dictionary to a loader and hands each
// finished object to OnObject; all other top-level events are counted and dropped.
class CLoaderHost : public CPdfIgnoredEvents, public CPdfObjectLoader::IDelegate {
public:
    long long tokens = 0;
    long long objects = 0;

    ~CLoaderHost() { delete m_pLoader; }
    void OnKeyword(CPdfParser*, const char*) override { ++tokens; }
    void OnInteger(CPdfParser*, int) override { ++tokens; }
    void OnArrayBegin(CPdfParser* p) override { Start(p, true); }
    void OnDictionaryBegin(CPdfParser* p) override { Start(p, false); }
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* p) override
    {
        CPdfObject* pObject = pLoader->TakeObject();
        delete m_pLoader;
        m_pLoader = nullptr;
        p->SetDataHandler(this);
        if (pObject) {
            ++objects;
            OnObject(pObject);
            pObject->Release();
        }
    }

protected:
    virtual void OnObject(CPdfObject*) {}

private:
    void Start(CPdfParser* p, bool bArray)
    {
        ++tokens;
        delete m_pLoader;
        m_pLoader = CPdfObjectLoader::StartNested(bArray, {nullptr, 0, 0, true}, this, p);
    }
    CPdfObjectLoader* m_pLoader = nullptr;
};

#endif
