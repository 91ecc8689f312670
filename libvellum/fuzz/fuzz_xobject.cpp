// Random form and group XObjects: the input's fields are the dictionary entries and contents
// of two forms that may draw each other, painted by the page at two places. Every input ends
// with a status, within the render budget, and leaves the device as it found it.
#include "FuzzFields.h"
#include "FuzzXObjectPage.h"
#include "TestContent.h"

#include <stddef.h>
#include <stdint.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields = FuzzFields(data, size);
    fields.resize(4);
    const std::string resources = " /Resources << /XObject << /F0 5 0 R /F1 6 0 R >> >>";
    const std::string pdf = OnePagePdf(
        "/MediaBox [0 0 32 32] /Resources 4 0 R",
        {"<< /XObject << /F0 5 0 R /F1 6 0 R >> >>",
         StreamObject(fields[1], "/Type /XObject /Subtype /Form " + fields[0] + resources),
         StreamObject(fields[3], "/Type /XObject /Subtype /Form " + fields[2])});
    FuzzRunXObjectPage(pdf, "/F0 Do q 0.5 0 0 0.5 8 8 cm /F1 Do Q 1 0 0 rg /F0 Do");
    return 0;
}
