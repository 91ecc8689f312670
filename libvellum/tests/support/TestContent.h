#ifndef VELLUM_TESTS_SUPPORT_TESTCONTENT_H
#define VELLUM_TESTS_SUPPORT_TESTCONTENT_H

#include "core/PdfPage.h"

#include <memory>
#include <string>
#include <vector>

struct PageReleaser {
    void operator()(CPdfPage* page) const { page->Release(); }
};
typedef std::unique_ptr<CPdfPage, PageReleaser> PagePtr;

// A page whose warning hook records every status and answers as told.
class CTestHookPage : public CPdfPage {
public:
    explicit CTestHookPage(bool bGoOn) : m_bGoOn(bGoOn) {}
    bool OnWarning(int nStatus) override
    {
        warnings.push_back(nStatus);
        return m_bGoOn;
    }
    std::vector<int> warnings;

private:
    bool m_bGoOn;
};

// The bytes compressed by zlib itself (FlateDecode data not made by our code).
std::string FlateEncode(const std::string& data);

// The text of a stream object with these data bytes (dictionary entries in extra).
std::string StreamObject(const std::string& data, const std::string& extra = "");

// A one-page file: catalog 1, pages 2, page 3 with the page entries given (for example
// "/Contents 4 0 R /MediaBox [0 0 100 100]"), then the further objects from 4 on.
std::string OnePagePdf(const std::string& pageEntries, const std::vector<std::string>& objects);

#endif
