#include "jni/signatures/JavaResultScope.h"

namespace {

// Callbacks do not nest in practice (a certificate search or a signing never starts another
// on the same thread); a few levels leave room.
const int kMaxInFlight = 8;

struct SInFlight {
    const void* p;
    int nKind;
};

thread_local SInFlight t_inFlight[kMaxInFlight];
thread_local int t_nInFlight = 0;

}  // namespace

CJavaResultScope::CJavaResultScope(const void* p, int nKind) : m_bOpen(t_nInFlight < kMaxInFlight)
{
    if (m_bOpen)
        t_inFlight[t_nInFlight++] = {p, nKind};
}

CJavaResultScope::~CJavaResultScope()
{
    if (m_bOpen)
        --t_nInFlight;
}

bool IsJavaResultInFlight(const void* p, int nKind)
{
    for (int i = 0; i < t_nInFlight; ++i)
        if (t_inFlight[i].p == p && t_inFlight[i].nKind == nKind)
            return true;
    return false;
}
