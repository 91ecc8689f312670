/*
 * Implements password-based encryption: derives the file key from a password and dictionary
 * entries, checks passwords against the stored /O and /U values, and creates those values for
 * saving. For opening, Load fills the fields and Authenticate then tries the password as owner and
 * as user; Accept stores the key and the access level. For saving, SetEncryption builds the crypt
 * filter and computes the values, and Write emits them. The key derivation reads m_o, m_nP, m_nR,
 * m_nLength, m_bEncryptMetadata and the first ID, so these must be final before it runs. Passwords
 * and intermediate keys are wiped after use.
 */
#include "filters/PdfStandardSecurityHandler.h"

#include "core/PdfByteStringList.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfResourceManager.h"
#include "core/PdfTrace.h"
#include "filters/PdfMD5.h"
#include "filters/PdfRC4.h"
#include "filters/PdfWipe.h"

#include <math.h>
#include <stdint.h>

#include <stdlib.h>
#include <string.h>

namespace {

// Fills passwords up to 32 bytes and is also the known text behind /U. Changing a byte would make
// existing documents impossible to open.
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Longer passwords count only with their first 32 bytes. A 3-byte password is followed by the
// first 29 padding bytes, an empty one (a null pointer is allowed then) becomes the padding
// itself, and 32 bytes are copied unchanged.
void PadPassword(const unsigned char* pPassword, unsigned nLength, unsigned char padded[32])
{
    if (nLength > 32)
        nLength = 32;
    if (nLength)
        memcpy(padded, pPassword, nLength);
    memcpy(padded + nLength, kPadding, 32 - nLength);
}

// RC4 over data in place with the key's bytes XORed with x.
void RC4WithXor(const unsigned char* key, unsigned nKeyLength, unsigned char x, unsigned char* data, unsigned n)
{
    // Room for 16 bytes, so nKeyLength must not exceed that; FileKeyLength keeps to it. With x = 0
    // the key is used as it is, and running the same call twice restores the data.
    unsigned char k[16];
    for (unsigned i = 0; i < nKeyLength; ++i)
        k[i] = key[i] ^ x;
    PdfRC4State state;
    PdfRC4Init(&state, k, nKeyLength);
    PdfRC4Crypt(&state, data, data, n);
    PdfWipe(&state, sizeof state);
    PdfWipe(k, sizeof k);
}

// Hashes the first nLength bytes of the digest over and over. All 16 bytes are replaced in each
// round, but with nLength = 5 only five of them feed the next one.
void Md5Rounds(unsigned char digest[16], unsigned nLength, int nRounds)
{
    PdfMD5Context ctx;
    for (int n = 0; n < nRounds; ++n) {
        PdfMD5Init(&ctx);
        PdfMD5Update(&ctx, digest, nLength);
        PdfMD5Final(digest, &ctx);
    }
}

// A string entry copied into a fixed buffer (cut when longer, zero-filled when shorter); the
// real length, up to the buffer's, goes to *pLength.
int ReadBytes(CPdfDictionary* pDict, const char* pKey, CPdfIndirectObject* pResolver, unsigned char* pBuffer,
              unsigned nSize, unsigned* pLength)
{
    const char* pData = nullptr;
    unsigned nLength = 0;
    // Cleared before the read, so the buffer holds zeros when the entry is missing; *pLength is
    // then left unchanged.
    memset(pBuffer, 0, nSize);
    int status = pDict->GetString(pKey, &pData, &nLength, pResolver);
    if (status != PDF_OK)
        return status;
    *pLength = nLength < nSize ? nLength : nSize;
    memcpy(pBuffer, pData, *pLength);
    return PDF_OK;
}

// The list holds password text. Clearing alone would leave the bytes in freed memory, so they are
// overwritten first; the list hands out const pointers, hence the cast.
void WipeList(CPdfByteStringList& list)
{
    for (unsigned i = 0; i < list.Count(); ++i)
        PdfWipe(const_cast<unsigned char*>(list.Data(i)), list.Length(i));
    list.Clear();
}

int AssignName(CPdfAsciiStringBuffer& target, const char* pName)
{
    return target.Assign(pName, static_cast<unsigned>(strlen(pName)));
}

const char* StateName(int nState)
{
    return nState == CPdfStandardSecurityHandler::kOwner ? "owner" : "user";
}

}  // namespace

// The old text is wiped and freed before the new one is read, so text must not point into this
// same string. Null and empty both give an empty string without an allocation.
int CPdfSecretString::Assign(const char* text)
{
    Clear();
    if (!text || !*text)
        return PDF_OK;
    size_t n = strlen(text);
    m_pText = static_cast<char*>(malloc(n + 1));
    if (!m_pText)
        return PDF_ERR_NO_MEMORY;
    memcpy(m_pText, text, n + 1);
    m_nLength = static_cast<unsigned>(n);
    return PDF_OK;
}

void CPdfSecretString::Clear()
{
    if (m_pText) {
        // m_nLength must still match the allocated text at this point, as it tells how much to
        // wipe.
        PdfWipe(m_pText, m_nLength);
        free(m_pText);
    }
    m_pText = nullptr;
    m_nLength = 0;
}

// Gives the same defaults as Reset, plus the handler type, which Reset does not touch. They are
// set in the body because the fields belong to the base class.
CPdfStandardSecurityHandler::CPdfStandardSecurityHandler(IPdfObjectSource* pDocument, IPdfResourceManager* pResources)
    : CPdfSecurityHandler(pDocument, pResources)
{
    m_nHandlerType = kStandard;
    m_bEncryptMetadata = true;
    m_nCryptMethod = PDF_CRYPT_AESV2;
}

CPdfStandardSecurityHandler::~CPdfStandardSecurityHandler()
{
    // Inside a destructor this calls this class's own Reset, which wipes passwords, key and stored
    // values. It also releases /CF and nulls it, so the base destructor finds nothing left to
    // release.
    Reset();
}

void CPdfStandardSecurityHandler::Reset()
{
    // The base goes first: it turns metadata encryption off and the method to none, and the next
    // lines set this handler's own defaults over that.
    CPdfSecurityHandler::Reset();
    m_bEncryptMetadata = true;
    m_nCryptMethod = PDF_CRYPT_AESV2;
    m_nState = kNotAuthenticated;
    m_ownerPassword.Clear();
    m_userPassword.Clear();
    m_nPermissionMask = 0;
    m_nP = 0;
    m_nR = 0;
    PdfWipe(m_o, sizeof m_o);
    PdfWipe(m_u, sizeof m_u);
    PdfWipe(m_oe, sizeof m_oe);
    PdfWipe(m_ue, sizeof m_ue);
    PdfWipe(m_perms, sizeof m_perms);
    m_nOLength = m_nULength = m_nOELength = m_nUELength = 0;
    m_bOwnerPasswordExists = false;
    m_bUserPasswordExists = false;
}

int CPdfStandardSecurityHandler::Load(CPdfDictionary* pEncrypt)
{
    // The base calls the virtual Reset, so all fields of this class are at their defaults here,
    // and with a null dictionary they stay there.
    int status = CPdfSecurityHandler::Load(pEncrypt);
    if (status != PDF_OK || !pEncrypt)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    resolver.SetNoDecryption(true);
    if (pEncrypt->GetInteger("R", &m_nR, &resolver) != PDF_OK || m_nR < 2 || m_nR > 6)
        return PDF_ERR_UNSUPPORTED_SECURITY;
    // RC4 keys of the older revisions come from one 16-byte MD5 digest.
    if (m_nR <= 4 && m_nLength > 128)
        return PDF_ERR_INVALID;
    // Revisions 2 to 4 store 32 bytes in /O and /U, revisions 5 and 6 store 48. Longer strings are
    // cut to that size.
    unsigned nSize = m_nR < 5 ? 32 : 48;
    status = ReadBytes(pEncrypt, "O", &resolver, m_o, nSize, &m_nOLength);
    if (status == PDF_OK)
        status = ReadBytes(pEncrypt, "U", &resolver, m_u, nSize, &m_nULength);
    if (status == PDF_OK && m_nR >= 5) {
        unsigned nPerms = 0;
        status = ReadBytes(pEncrypt, "OE", &resolver, m_oe, 32, &m_nOELength);
        if (status == PDF_OK)
            status = ReadBytes(pEncrypt, "UE", &resolver, m_ue, 32, &m_nUELength);
        if (status == PDF_OK) {
            const char* pData = nullptr;
            // Read directly and not through ReadBytes, which would cut or fill a wrong length;
            // anything but 16 bytes is refused.
            status = pEncrypt->GetString("Perms", &pData, &nPerms, &resolver);
            if (status == PDF_OK && nPerms != 16)
                status = PDF_ERR_INVALID;
            if (status == PDF_OK)
                memcpy(m_perms, pData, 16);
        }
    }
    // /P written as an unsigned 32-bit number (beyond the integers, so read as a real) gives the
    // same bits.
    double dP = 0;
    if (status == PDF_OK)
        status = pEncrypt->GetReal("P", &dP, &resolver);
    // Fractions are refused, and the range check makes the conversions below well defined.
    if (status == PDF_OK && (dP != floor(dP) || dP < INT32_MIN || dP > UINT32_MAX))
        status = PDF_ERR_WRONG_TYPE;
    if (status != PDF_OK)
        return status;
    // Negative values go through int because converting a negative double to unsigned is
    // undefined. Both -4 and 4294967292 end as the bits FFFFFFFC. m_nR must already be set, since
    // the mask depends on it.
    SetPermissions(dP < 0 ? static_cast<int>(dP) : static_cast<int>(static_cast<uint32_t>(dP)));
    // The entry has a meaning from version 4 on. A missing one leaves bEncrypt at 1, so metadata
    // counts as encrypted.
    if (m_nV > 3) {
        unsigned char bEncrypt = 1;
        status = pEncrypt->GetBoolean("EncryptMetadata", &bEncrypt, &resolver);
        if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
            return status;
        m_bEncryptMetadata = bEncrypt != 0;
    }
    return PDF_OK;
}

// The owner is not bound by /P. Before authentication no permission is granted at all.
uint64_t CPdfStandardSecurityHandler::GetPermissions() const
{
    if (m_nState == kOwner)
        return ~uint64_t(0);
    return m_nState == kUser ? m_nPermissionMask : 0;
}

bool CPdfStandardSecurityHandler::IsEncrypted() const
{
    return true;
}

bool CPdfStandardSecurityHandler::RequiresPassword() const
{
    return true;
}

// Null when the document was opened with the empty password or not yet opened. The pointer belongs
// to the handler and ends with the next Authenticate, SetEncryption or Reset that replaces the
// text.
const char* CPdfStandardSecurityHandler::GetPassword() const
{
    if (m_ownerPassword.Length() > 0)
        return m_ownerPassword.CStr();
    return m_userPassword.Length() > 0 ? m_userPassword.CStr() : nullptr;
}

// Keeps the raw value beside the mask: the file key and Write need the exact bits of /P, while
// GetPermissions needs the mask.
void CPdfStandardSecurityHandler::SetPermissions(int nP)
{
    m_nP = nP;
    m_nPermissionMask = MakePermissionMask(nP, m_nR);
}

// Translates the flag bits of /P into the library's own mask. Below revision 3 four flags govern
// everything, so they grant wider sets that include what 0x100 to 0x800 control later. With all
// flags set, as in -4, both ways give 0x7F800A0B.
uint64_t CPdfStandardSecurityHandler::MakePermissionMask(int nP, int nR)
{
    const uint32_t p = static_cast<uint32_t>(nP);
    const bool bOld = nR < 3;
    uint64_t mask = 0;
    if (p & 0x4)
        mask |= bOld ? 0x01800000 : 0x00800000;
    if (p & 0x8)
        mask |= bOld ? 0x38000801 : 0x20000001;
    if (p & 0x10)
        mask |= bOld ? 0x06000000 : 0x02000000;
    // Two more bits, 0x40000200, are granted only when flag 0x8 is set together with 0x20. At
    // revision 3, 0x24 gives 0x00800000 | 0x1000080B = 0x1080080B.
    if (p & 0x20)
        mask |= (p & 0x8) ? 0x50000A0B : 0x1000080B;
    if (bOld)
        return mask;
    if (p & 0x100)
        mask |= 0x10000801;
    if (p & 0x200)
        mask |= 0x04000000;
    if (p & 0x400)
        mask |= 0x08000001;
    if (p & 0x800)
        mask |= 0x01000000;
    return mask;
}

// The one step that makes an authenticated document decryptable: key and state change together.
// The key is copied, so callers wipe theirs.
void CPdfStandardSecurityHandler::Accept(int nState, const unsigned char* key, unsigned nKeyLength)
{
    SetFileKey(key, nKeyLength);
    m_nState = nState;
    PdfTrace("security: standard R%d V%d: %s password accepted\n", m_nR, m_nV, StateName(nState));
}

int CPdfStandardSecurityHandler::Authenticate(const char* password)
{
    if (!password)
        password = "";
    // Revision 0 means no dictionary has been loaded, so there is nothing to check a password
    // against.
    int status = m_nR >= 5 ? AuthenticateAES(password) : m_nR >= 2 ? AuthenticateRC4(password) : PDF_ERR_INVALID;
    if (status == PDF_ERR_ACCESS_DENIED)
        PdfTrace("security: standard R%d V%d: password refused\n", m_nR, m_nV);
    return status;
}

// In bytes. Revision 2 has 5 whatever /Length says; later ones are held between 5 and 16, the size
// of an MD5 digest and of the key buffers here. A length of 128 bits gives 16.
unsigned CPdfStandardSecurityHandler::FileKeyLength() const
{
    if (m_nR == 2)
        return 5;
    unsigned n = static_cast<unsigned>(m_nLength / 8);
    return n < 5 ? 5 : n > 16 ? 16 : n;
}

void CPdfStandardSecurityHandler::ComputeOwnerKey(const unsigned char* pPassword, unsigned nLength,
                                                  unsigned char key[16]) const
{
    unsigned char padded[32];
    PadPassword(pPassword, nLength, padded);
    PdfMD5Context ctx;
    PdfMD5Init(&ctx);
    PdfMD5Update(&ctx, padded, 32);
    PdfMD5Final(key, &ctx);
    // The rounds cover all 16 bytes, unlike those for the file key, although callers then use only
    // the first FileKeyLength bytes.
    if (m_nR >= 3)
        Md5Rounds(key, 16, 50);
    PdfWipe(padded, sizeof padded);
}

// Fills key and returns how many of its bytes count. m_o must hold the final /O value, because it
// is part of the hash.
unsigned CPdfStandardSecurityHandler::ComputeFileKey(const unsigned char* pPassword, unsigned nLength,
                                                     unsigned char key[16]) const
{
    unsigned char padded[32];
    PadPassword(pPassword, nLength, padded);
    const uint32_t p = static_cast<uint32_t>(m_nP);
    // Lowest byte first on every platform: -4 is hashed as FC FF FF FF.
    const unsigned char pBytes[4] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                     static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
    static const unsigned char kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    PdfMD5Context ctx;
    PdfMD5Init(&ctx);
    // The order of these updates is part of the format; another order gives a different key and no
    // password would match.
    PdfMD5Update(&ctx, padded, 32);
    PdfMD5Update(&ctx, m_o, 32);
    PdfMD5Update(&ctx, pBytes, 4);
    PdfMD5Update(&ctx, m_firstId.Data(), m_firstId.Size());
    // Binds the metadata setting to the key from revision 4 on, so a wrong m_bEncryptMetadata
    // makes even the right password fail.
    if (m_nR >= 4 && !m_bEncryptMetadata)
        PdfMD5Update(&ctx, kNoMetadata, 4);
    PdfMD5Final(key, &ctx);
    unsigned n = FileKeyLength();
    if (m_nR >= 3)
        Md5Rounds(key, n, 50);
    PdfWipe(padded, sizeof padded);
    return n;
}

// Computes what /U must be for a given file key. Revision 2 encrypts the padding itself; later
// revisions encrypt a hash of the padding and the first ID.
void CPdfStandardSecurityHandler::ComputeUserValue(const unsigned char* key, unsigned char u[32]) const
{
    unsigned n = FileKeyLength();
    if (m_nR == 2) {
        memcpy(u, kPadding, 32);
        RC4WithXor(key, n, 0, u, 32);
        return;
    }
    PdfMD5Context ctx;
    PdfMD5Init(&ctx);
    PdfMD5Update(&ctx, kPadding, 32);
    PdfMD5Update(&ctx, m_firstId.Data(), m_firstId.Size());
    PdfMD5Final(u, &ctx);
    // Twenty passes, with x from 0 to 19, over the 16 digest bytes.
    for (unsigned char x = 0; x < 20; ++x)
        RC4WithXor(key, n, x, u, 16);
    // These 16 bytes carry no information. They are zeroed to fill the entry, and
    // CheckUserPassword leaves them out of the comparison.
    memset(u + 16, 0, 16);
}

// /O is the padded user password encrypted under a key made from the owner password, so the owner
// password can later recover the user password. Without an owner password the user password takes
// its place.
void CPdfStandardSecurityHandler::ComputeOwnerValue(const unsigned char* pOwner, unsigned nOwner,
                                                    const unsigned char* pUser, unsigned nUser,
                                                    unsigned char o[32]) const
{
    unsigned char key[16];
    ComputeOwnerKey(nOwner ? pOwner : pUser, nOwner ? nOwner : nUser, key);
    PadPassword(pUser, nUser, o);
    unsigned n = FileKeyLength();
    RC4WithXor(key, n, 0, o, 32);
    // Revision 2 stops after the single pass above; later ones add 19 more, for twenty in all.
    for (unsigned char x = 1; m_nR >= 3 && x < 20; ++x)
        RC4WithXor(key, n, x, o, 32);
    PdfWipe(key, sizeof key);
}

// key receives the candidate file key even when the password does not match, so callers have to
// wipe it in both cases.
bool CPdfStandardSecurityHandler::CheckUserPassword(const unsigned char* pPassword, unsigned nLength,
                                                    unsigned char key[16]) const
{
    ComputeFileKey(pPassword, nLength, key);
    unsigned char u[32];
    ComputeUserValue(key, u);
    bool bMatch = memcmp(u, m_u, m_nR == 2 ? 32 : 16) == 0;
    PdfWipe(u, sizeof u);
    return bMatch;
}

// Takes the encryption off /O and tests whether the result works as a user password. On success
// user holds that password already padded to 32 bytes; on failure it holds meaningless bytes.
bool CPdfStandardSecurityHandler::CheckOwnerPassword(const unsigned char* pPassword, unsigned nLength,
                                                     unsigned char user[32]) const
{
    unsigned char key[16];
    ComputeOwnerKey(pPassword, nLength, key);
    unsigned n = FileKeyLength();
    memcpy(user, m_o, 32);
    if (m_nR == 2) {
        RC4WithXor(key, n, 0, user, 32);
    } else {
        // Undoes the twenty passes of ComputeOwnerValue, since RC4 with the same key restores its
        // input.
        for (int x = 19; x >= 0; --x)
            RC4WithXor(key, n, static_cast<unsigned char>(x), user, 32);
    }
    unsigned char fileKey[16];
    bool bMatch = CheckUserPassword(user, 32, fileKey);
    PdfWipe(fileKey, sizeof fileKey);
    PdfWipe(key, sizeof key);
    return bMatch;
}

// A password can have several byte forms, depending on the character set, and each is tried until
// one fits. A refused password leaves an earlier key and state as they were.
int CPdfStandardSecurityHandler::AuthenticateRC4(const char* password)
{
    CPdfByteStringList list;
    int status = m_pResources ? m_pResources->GetCharSetRepresentations(password, &list) : PDF_ERR_INVALID;
    if (status != PDF_OK) {
        WipeList(list);
        return status;
    }
    status = PDF_ERR_ACCESS_DENIED;
    unsigned char user[32];
    unsigned char key[16];
    for (unsigned i = 0; i < list.Count() && status == PDF_ERR_ACCESS_DENIED; ++i) {
        const unsigned char* pRep = list.Data(i);
        unsigned nRep = list.Length(i);
        // Owner comes first, so a password that fits both roles gets full access.
        if (CheckOwnerPassword(pRep, nRep, user)) {
            // Must come before the two checks below, which reuse user as scratch space for their
            // keys and overwrite the recovered password.
            unsigned nKey = ComputeFileKey(user, 32, key);
            bool bAlsoUser = CheckUserPassword(pRep, nRep, user);
            bool bEmptyFails = !CheckUserPassword(nullptr, 0, user);
            // Text that opens the document in both roles is no separate owner password, so it is
            // kept as the user password. A failed allocation leaves the loop before Accept, so
            // access is not granted halfway.
            status = (bAlsoUser ? m_userPassword : m_ownerPassword).Assign(password);
            if (status != PDF_OK)
                break;
            (bAlsoUser ? m_ownerPassword : m_userPassword).Clear();
            m_bOwnerPasswordExists = !bAlsoUser;
            m_bUserPasswordExists = bAlsoUser || bEmptyFails;
            Accept(kOwner, key, nKey);
        } else if (CheckUserPassword(pRep, nRep, key)) {
            status = m_userPassword.Assign(password);
            if (status != PDF_OK)
                break;
            m_ownerPassword.Clear();
            // The same text has just failed as owner password, so a different one must exist.
            m_bOwnerPasswordExists = true;
            m_bUserPasswordExists = *password != 0;
            Accept(kUser, key, FileKeyLength());
        }
    }
    PdfWipe(user, sizeof user);
    PdfWipe(key, sizeof key);
    WipeList(list);
    return status;
}

// Prepares a new encryption for saving. The passwords must not come from this handler's
// GetPassword, because Reset frees that text before they are copied.
int CPdfStandardSecurityHandler::SetEncryption(const char* userPassword, const char* ownerPassword, int nP,
                                               bool bEncryptMetadata, int nMethod, int nKeyLengthBits)
{
    bool bFits = (nMethod == PDF_CRYPT_RC4 && nKeyLengthBits >= 40 && nKeyLengthBits <= 128 &&
                  nKeyLengthBits % 8 == 0) ||
                 (nMethod == PDF_CRYPT_AESV2 && nKeyLengthBits == 128) ||
                 (nMethod == PDF_CRYPT_AESV3 && nKeyLengthBits == 256);
    // An unknown method would write an /Encrypt dictionary over data left in the clear.
    if (!bFits)
        return PDF_ERR_WRONG_TYPE;
    // Comes after the argument check, so a refused call leaves the present settings intact. The
    // document ID survives and enters the new key.
    Reset();
    m_nLength = nKeyLengthBits;
    m_nCryptMethod = nMethod;
    m_nV = nMethod == PDF_CRYPT_AESV3 ? 5 : 4;
    int status = AssignName(m_stmF, "StdCF");
    if (status == PDF_OK)
        status = AssignName(m_strF, "StdCF");
    // One filter serves streams, strings and embedded files, so Write can leave out /EFF.
    if (status == PDF_OK)
        status = m_eff.Assign(m_stmF.CStr(), m_stmF.Length());
    CPdfDictionary* pCF = status == PDF_OK ? CPdfDictionary::Create() : nullptr;
    CPdfDictionary* pStd = pCF ? CPdfDictionary::Create() : nullptr;
    // A failed name assignment also ends up here, because pCF is null then.
    status = pStd ? PDF_OK : PDF_ERR_NO_MEMORY;
    const char* pCFM = nMethod == PDF_CRYPT_RC4 ? "V2" : nMethod == PDF_CRYPT_AESV2 ? "AESV2" : "AESV3";
    if (status == PDF_OK)
        status = pStd->SetName("Type", "CryptFilter");
    if (status == PDF_OK)
        status = pStd->SetName("CFM", pCFM);
    if (status == PDF_OK)
        status = pStd->SetInteger("Length", nKeyLengthBits / 8);
    if (status == PDF_OK)
        status = pStd->SetName("AuthEvent", "DocOpen");
    if (status == PDF_OK)
        status = pCF->SetValue("StdCF", pStd);
    // The outer dictionary keeps its own reference if it took the value, so ours is dropped on
    // success and failure alike.
    if (pStd)
        pStd->Release();
    // Ownership passes to the handler; m_pCF is null since Reset, so nothing is lost by
    // overwriting it.
    if (status == PDF_OK)
        m_pCF = pCF;
    else if (pCF)
        pCF->Release();
    if (status != PDF_OK)
        return status;

    // Metadata flag, revision and permissions must be in place before the keys are computed, and
    // the revision before SetPermissions, which reads it.
    m_bEncryptMetadata = bEncryptMetadata;
    m_nR = nMethod == PDF_CRYPT_AESV3 ? 6 : 4;
    SetPermissions(nP);
    status = m_userPassword.Assign(userPassword);
    // An empty owner password is replaced by the user password, while m_bOwnerPasswordExists still
    // records that none was given. If both are empty, the call fails below.
    if (status == PDF_OK)
        status = m_ownerPassword.Assign(ownerPassword && *ownerPassword ? ownerPassword : userPassword);
    if (status != PDF_OK)
        return status;
    m_bUserPasswordExists = m_userPassword.Length() > 0;
    m_bOwnerPasswordExists = ownerPassword && *ownerPassword;
    if (m_ownerPassword.Length() == 0)
        return PDF_ERR_INVALID;
    status = m_nR == 6 ? SetEncryptionAES() : SetEncryptionRC4();
    if (status != PDF_OK) {
        WipeFileKey();
        return status;
    }
    // Whoever sets the passwords works as owner. Until this point the state is unauthenticated, so
    // failed calls grant nothing.
    m_nState = kOwner;
    return PDF_OK;
}

int CPdfStandardSecurityHandler::SetEncryptionRC4()
{
    if (!m_pResources)
        return PDF_ERR_INVALID;
    CPdfByteStringList owner;
    CPdfByteStringList user;
    int status = m_pResources->GetCharSetRepresentations(m_ownerPassword.CStr(), &owner);
    if (status == PDF_OK)
        status = m_pResources->GetCharSetRepresentations(m_userPassword.CStr(), &user);
    // An empty user password must still give one, possibly empty, representation; an empty list
    // means the text cannot be expressed.
    if (status == PDF_OK && (owner.Count() == 0 || user.Count() == 0))
        status = PDF_ERR_INVALID;
    if (status == PDF_OK) {
        unsigned char key[16];
        // These steps build on each other: /O enters the file key, and the file key produces /U.
        // Only the first representation is used, while opening tries them all.
        ComputeOwnerValue(owner.Data(0), owner.Length(0), user.Data(0), user.Length(0), m_o);
        unsigned nKey = ComputeFileKey(user.Data(0), user.Length(0), key);
        ComputeUserValue(key, m_u);
        m_nOLength = m_nULength = 32;
        SetFileKey(key, nKey);
        PdfWipe(key, sizeof key);
    }
    WipeList(owner);
    WipeList(user);
    return status;
}

// The base writes version, key length and crypt filters, and this part adds what is needed to
// check a password. m_nP goes out unchanged, because the file key was computed from exactly those
// bits.
int CPdfStandardSecurityHandler::Write(CPdfDictionary* pEncrypt)
{
    int status = CPdfSecurityHandler::Write(pEncrypt);
    // Full size regardless of the length read: a shorter /O or /U from a loaded document goes out
    // filled with zeros, just as it was hashed and compared.
    unsigned nSize = m_nR >= 5 ? 48 : 32;
    if (status == PDF_OK)
        status = pEncrypt->SetName("Filter", "Standard");
    if (status == PDF_OK)
        status = pEncrypt->SetInteger("R", m_nR);
    if (status == PDF_OK)
        status = pEncrypt->SetString("O", m_o, nSize);
    if (status == PDF_OK)
        status = pEncrypt->SetString("U", m_u, nSize);
    if (status == PDF_OK)
        status = pEncrypt->SetInteger("P", m_nP);
    // A missing entry means true to Load, so only false needs writing.
    if (status == PDF_OK && !m_bEncryptMetadata)
        status = pEncrypt->SetBoolean("EncryptMetadata", false);
    if (status == PDF_OK && m_nR >= 5)
        status = pEncrypt->SetString("OE", m_oe, 32);
    if (status == PDF_OK && m_nR >= 5)
        status = pEncrypt->SetString("UE", m_ue, 32);
    if (status == PDF_OK && m_nR >= 5)
        status = pEncrypt->SetString("Perms", m_perms, 16);
    return status;
}
