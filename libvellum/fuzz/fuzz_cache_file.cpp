// Random and cut edit-state cache files beside a fixed small document: the document is opened
// (which replays the cache file), a few objects are read, a state is undone and redone, and an
// edit is recorded after whatever the file held. Whatever the bytes, every step must end with
// a status: no crash, no hang, no leak.
#include "FuzzFeed.h"
#include "TestEditSession.h"

#include "core/PdfErrors.h"
#include "core/PdfUpdate.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

void Check(int status)
{
    if (status > 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bSilenced = (FuzzSilenceLog(), true);
    static CTestEditSession s_session(BuildValuesPdf(3), "fuzz-cache-file");
    (void)s_bSilenced;
    s_session.SetCacheBytes(std::string(reinterpret_cast<const char*>(data), size));
    int status = s_session.Open();
    Check(status);
    if (status == PDF_OK) {
        CPdfUpdate* update = s_session.Update();
        // A read gives the object's /V or a status; only the way there matters.
        for (int n = 1; n <= 8; ++n)
            s_session.ReadValue(n);
        Check(update->Undo());
        s_session.ReadValue(3);
        Check(update->Redo());
        Check(s_session.WriteValue(3, 1));
        Check(update->PushState());
        Check(update->RestoreLastStableState());
    }
    s_session.Close();
    return 0;
}
