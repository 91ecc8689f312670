// Random image XObjects drawn by Do on a 32x32 bitmap: the input's first field is the image
// dictionary's entries, the second its data, the third the entries of an object 6 that
// /SMask or /Mask may name. The image is drawn twice, so the second draw comes from the
// XObject cache. Every input ends with a status and leaves the device as it found it.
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
    const std::string pdf = OnePagePdf(
        "/MediaBox [0 0 32 32] /Resources 4 0 R",
        {"<< /XObject << /Im0 5 0 R >> /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>",
         StreamObject(fields[1], "/Type /XObject /Subtype /Image " + fields[0]),
         StreamObject(fields[3], "/Type /XObject /Subtype /Image " + fields[2])});
    FuzzRunXObjectPage(pdf, "q 32 0 0 32 0 0 cm /Im0 Do Q q 0 16 -16 0 24 4 cm /Im0 Do Q");
    return 0;
}
