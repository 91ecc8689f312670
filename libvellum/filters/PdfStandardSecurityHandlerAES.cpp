// Revisions 5 and 6: SASLprep, the SHA-2 password hash and the AES-wrapped file key.
#include "filters/PdfStandardSecurityHandler.h"

#include "core/PdfErrors.h"
#include "core/PdfResourceManager.h"
#include "core/PdfTrace.h"
#include "filters/Aes.h"
#include "filters/PdfWipe.h"

#include <openssl/evp.h>
#include <unicode/ustring.h>
#include <unicode/usprep.h>

#include <stdlib.h>
#include <string.h>

namespace {

// The limit counts bytes after preparation, not characters. ComputeHash sizes its work buffer from
// it, so no longer password may be passed there.
const unsigned kMaxPassword = 127;

// Frees ICU and OpenSSL resources and wipes the buffers that held secrets.
struct CSaslBuffers {
    UChar* pSource = nullptr;
    // The counts are capacities, terminator included, so the destructor wipes whole buffers and
    // not just the text in use.
    int32_t nSource = 0;
    UChar* pPrepared = nullptr;
    int32_t nPrepared = 0;
    char* pUtf8 = nullptr;
    int32_t nUtf8 = 0;
    UStringPrepProfile* pProfile = nullptr;
    ~CSaslBuffers()
    {
        if (pSource)
            PdfWipe(pSource, sizeof(UChar) * static_cast<size_t>(nSource));
        // nPrepared is set before the allocation is tried, so after a failed malloc the count is
        // non-zero while the pointer is null. The test keeps PdfWipe from writing through it; the
        // same goes for pUtf8.
        if (pPrepared)
            PdfWipe(pPrepared, sizeof(UChar) * static_cast<size_t>(nPrepared));
        if (pUtf8)
            PdfWipe(pUtf8, static_cast<size_t>(nUtf8));
        free(pSource);
        free(pPrepared);
        free(pUtf8);
        if (pProfile)
            usprep_close(pProfile);
    }
};

int IcuStatus(UErrorCode error)
{
    // Malformed UTF-8 and prohibited characters fold into one status; only lack of memory stays
    // distinct.
    return error == U_MEMORY_ALLOCATION_ERROR ? PDF_ERR_NO_MEMORY : PDF_ERR_INVALID;
}

// One SHA-2 digest over up to three parts; nExpected bytes or -999.
int Digest(const char* pName, const unsigned char* const* parts, const size_t* lengths, int nParts,
           unsigned char* pOut, unsigned nExpected)
{
    // A null pMd or pCtx just makes bOk false and short-circuits the calls below. Both free
    // functions accept null, so there is a single exit path.
    EVP_MD* pMd = EVP_MD_fetch(nullptr, pName, nullptr);
    EVP_MD_CTX* pCtx = pMd ? EVP_MD_CTX_new() : nullptr;
    bool bOk = pCtx && EVP_DigestInit_ex(pCtx, pMd, nullptr) == 1;
    // Empty parts are skipped, which lets ComputeHash pass a null pUserData with length 0.
    for (int i = 0; bOk && i < nParts; ++i)
        bOk = lengths[i] == 0 || EVP_DigestUpdate(pCtx, parts[i], lengths[i]) == 1;
    unsigned nOut = 0;
    // The digest lands in a local buffer of the largest size first, so pOut is written only on
    // success and only with the expected length.
    unsigned char out[EVP_MAX_MD_SIZE];
    bOk = bOk && EVP_DigestFinal_ex(pCtx, out, &nOut) == 1 && nOut == nExpected;
    if (bOk)
        memcpy(pOut, out, nOut);
    PdfWipe(out, sizeof out);
    EVP_MD_CTX_free(pCtx);
    EVP_MD_free(pMd);
    return bOk ? PDF_OK : PDF_ERR_INVALID;
}

// AES-256 with a zero IV over whole blocks, the wrapping of the file key.
int Aes256Cbc(const unsigned char key[32], const unsigned char* in, unsigned char* out, size_t n, bool bEncrypt)
{
    AesContext ctx;
    // The IV is zero in both directions, so nothing but the wrapped key has to be stored. Callers
    // pass 32 bytes, which are two whole blocks.
    unsigned char iv[kAesBlockSize] = {};
    int failed = bEncrypt ? AesSetEncryptKey(key, 32, &ctx) || AesCbcEncrypt(in, out, n, iv, &ctx)
                          : AesSetDecryptKey(key, 32, &ctx) || AesCbcDecrypt(in, out, n, iv, &ctx);
    PdfWipe(&ctx, sizeof ctx);
    PdfWipe(iv, sizeof iv);
    return failed ? PDF_ERR_INVALID : PDF_OK;
}

}  // namespace

// The password must not be null; an empty one counts as ASCII and gives length 0. On failure out
// holds an empty string, because the result is copied only as the last step.
int PdfSaslPrep(const char* password, char out[128], unsigned* pLength)
{
    *pLength = 0;
    out[0] = 0;
    size_t nLength = strlen(password);
    size_t nCopy = nLength < kMaxPassword ? nLength : kMaxPassword;
    bool bAscii = true;
    for (size_t i = 0; i < nCopy; ++i)
        bAscii = bAscii && (static_cast<unsigned char>(password[i]) & 0x80) == 0;
    if (bAscii) {
        memcpy(out, password, nCopy);
        out[nCopy] = 0;
        *pLength = static_cast<unsigned>(nCopy);
        return PDF_OK;
    }
    // Keeps nLength + 1 within int32_t, which ICU uses for lengths, and the doubled byte count
    // below from wrapping a 32-bit size_t.
    if (nLength > 0x3FFFFFFF)
        return PDF_ERR_INVALID;

    CSaslBuffers b;
    UErrorCode error = U_ZERO_ERROR;
    b.pProfile = usprep_openByType(USPREP_RFC4013_SASLPREP, &error);
    if (U_FAILURE(error))
        return IcuStatus(error);
    // UTF-8 never decodes to more UTF-16 units than it has bytes: a 2-byte character gives 1 unit,
    // a 4-byte one gives 2. So nLength units and a terminator are enough.
    b.pSource = static_cast<UChar*>(malloc(sizeof(UChar) * (nLength + 1)));
    if (!b.pSource)
        return PDF_ERR_NO_MEMORY;
    b.nSource = static_cast<int32_t>(nLength + 1);
    int32_t nUnits = 0;
    u_strFromUTF8(b.pSource, b.nSource, &nUnits, password, static_cast<int32_t>(nLength), &error);
    if (U_FAILURE(error))
        return IcuStatus(error);

    // This call only measures. Normalisation can change the length (the single ligature U+FB01
    // becomes the two letters "fi"), so the size cannot be told from nUnits. The overflow error is
    // the expected outcome here.
    int32_t nPrepared = usprep_prepare(b.pProfile, b.pSource, nUnits, nullptr, 0, USPREP_ALLOW_UNASSIGNED, nullptr,
                                       &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
        return IcuStatus(error);
    // ICU functions return at once when entered with a failing code, so the expected overflow must
    // be cleared before the real call.
    error = U_ZERO_ERROR;
    b.nPrepared = nPrepared + 1;
    b.pPrepared = static_cast<UChar*>(malloc(sizeof(UChar) * static_cast<size_t>(b.nPrepared)));
    if (!b.pPrepared)
        return PDF_ERR_NO_MEMORY;
    nPrepared = usprep_prepare(b.pProfile, b.pSource, nUnits, b.pPrepared, b.nPrepared, USPREP_ALLOW_UNASSIGNED,
                               nullptr, &error);
    if (U_FAILURE(error))
        return IcuStatus(error);

    int32_t nUtf8 = 0;
    u_strToUTF8(nullptr, 0, &nUtf8, b.pPrepared, nPrepared, &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
        return IcuStatus(error);
    error = U_ZERO_ERROR;
    b.nUtf8 = nUtf8 + 1;
    b.pUtf8 = static_cast<char*>(malloc(static_cast<size_t>(b.nUtf8)));
    if (!b.pUtf8)
        return PDF_ERR_NO_MEMORY;
    u_strToUTF8(b.pUtf8, b.nUtf8, &nUtf8, b.pPrepared, nPrepared, &error);
    if (U_FAILURE(error))
        return IcuStatus(error);
    // Cut after the last whole character that fits.
    unsigned nCut = static_cast<unsigned>(nUtf8);
    if (nCut > kMaxPassword) {
        // With a two-byte character at bytes 126 and 127, byte 127 is a continuation byte, so nCut
        // drops to 126 and the lead byte is left out too. If byte 127 starts a character, all 127
        // bytes before it stay.
        nCut = kMaxPassword;
        while (nCut > 0 && (static_cast<unsigned char>(b.pUtf8[nCut]) & 0xC0) == 0x80)
            --nCut;
    }
    memcpy(out, b.pUtf8, nCut);
    out[nCut] = 0;
    *pLength = nCut;
    return PDF_OK;
}

// Revision 5 ends after one SHA-256 over password, salt and user data; other revisions go on to
// the stretching loop, so m_nR must be set before the call. pUserData is null for the user
// password and the 48 bytes of /U for the owner password.
int CPdfStandardSecurityHandler::ComputeHash(const char* pPassword, unsigned nLength, const unsigned char salt[8],
                                             const unsigned char* pUserData, unsigned char hash[32]) const
{
    const unsigned char* pw = reinterpret_cast<const unsigned char*>(pPassword);
    const size_t nUser = pUserData ? 48 : 0;
    unsigned char k[64];
    const unsigned char* first[3] = {pw, salt, pUserData};
    const size_t firstLengths[3] = {nLength, 8, nUser};
    int status = Digest("SHA256", first, firstLengths, 3, k, 32);
    if (status != PDF_OK || m_nR == 5) {
        memcpy(hash, k, 32);
        PdfWipe(k, sizeof k);
        return status;
    }

    static const char* const kDigests[3] = {"SHA256", "SHA384", "SHA512"};
    unsigned nK = 32;
    // The largest round: 127 password bytes, 64 bytes of K from SHA-512 and 48 of user data make
    // 239, and 64 copies make 15296.
    const size_t nMax = 64 * (kMaxPassword + 64 + 48);
    unsigned char* e = static_cast<unsigned char*>(malloc(nMax));
    if (!e) {
        PdfWipe(k, sizeof k);
        return PDF_ERR_NO_MEMORY;
    }
    size_t nE = 0;
    for (int round = 1; status == PDF_OK; ++round) {
        // K1: 64 repetitions of password, K and the user data, encrypted in place into E.
        size_t nPiece = nLength + nK + nUser;
        for (int r = 0; r < 64; ++r) {
            unsigned char* p = e + nPiece * static_cast<size_t>(r);
            memcpy(p, pw, nLength);
            memcpy(p + nLength, k, nK);
            if (nUser)
                memcpy(p + nLength + nK, pUserData, nUser);
        }
        // With 64 copies nE is a multiple of 64 whatever the piece length, so CBC gets whole
        // 16-byte blocks without padding.
        nE = nPiece * 64;
        AesContext ctx;
        unsigned char iv[kAesBlockSize];
        // K has at least 32 bytes in every round: the first 16 are the AES-128 key, the next 16
        // the IV.
        memcpy(iv, k + 16, kAesBlockSize);
        if (AesSetEncryptKey(k, 16, &ctx) || AesCbcEncrypt(e, e, nE, iv, &ctx))
            status = PDF_ERR_INVALID;
        PdfWipe(&ctx, sizeof ctx);
        PdfWipe(iv, sizeof iv);
        if (status != PDF_OK)
            break;
        // The digest is chosen by the first 16 bytes of E as a big-endian number modulo 3. Since
        // 256 leaves 1 modulo 3, the byte sum has the same remainder: a sum of 2000 gives 2, so
        // SHA-512 is used and nK becomes 64.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += e[i];
        int which = static_cast<int>(sum % 3);
        nK = 32 + 16 * static_cast<unsigned>(which);
        const unsigned char* parts[1] = {e};
        const size_t lengths[1] = {nE};
        status = Digest(kDigests[which], parts, lengths, 1, k, nK);
        // At least 64 rounds run. Round 64 ends the loop if the last byte of E is at most 32,
        // round 65 if it is at most 33, and so on; a byte cannot exceed 255, so round 287 is the
        // latest end.
        if (round >= 64 && static_cast<int>(e[nE - 1]) <= round - 32)
            break;
    }
    // K may be 48 or 64 bytes long by now; only its first 32 are the result.
    if (status == PDF_OK)
        memcpy(hash, k, 32);
    PdfWipe(e, nMax);
    free(e);
    PdfWipe(k, sizeof k);
    return status;
}

int CPdfStandardSecurityHandler::CheckAESPassword(const char* pPassword, unsigned nLength,
                                                  const unsigned char* pValue, const unsigned char* pWrapped,
                                                  const unsigned char* pUserData, bool* pMatch,
                                                  unsigned char key[32]) const
{
    unsigned char hash[32];
    // pValue holds 32 bytes of hash, 8 of validation salt and 8 of key salt. Two salts make the
    // stored hash differ from the hash that unwraps the key.
    int status = ComputeHash(pPassword, nLength, pValue + 32, pUserData, hash);
    *pMatch = status == PDF_OK && memcmp(hash, pValue, 32) == 0;
    // A mismatch is no error: status stays PDF_OK and key is left unwritten. A null key asks for
    // the match alone.
    if (*pMatch && key)
        status = ComputeHash(pPassword, nLength, pValue + 40, pUserData, hash);
    if (*pMatch && key && status == PDF_OK)
        status = Aes256Cbc(hash, pWrapped, key, 32, false);
    PdfWipe(hash, sizeof hash);
    return status;
}

int CPdfStandardSecurityHandler::ReadPerms(const unsigned char key[32]) const
{
    AesContext ctx;
    unsigned char perms[16];
    int failed = AesSetDecryptKey(key, 32, &ctx) || AesEcbDecrypt(m_perms, perms, 16, &ctx);
    PdfWipe(&ctx, sizeof ctx);
    // /P is stored low byte first: -44 is 0xFFFFFFD4 and lies there as D4 FF FF FF.
    const uint32_t p = static_cast<uint32_t>(perms[0]) | static_cast<uint32_t>(perms[1]) << 8 |
                       static_cast<uint32_t>(perms[2]) << 16 | static_cast<uint32_t>(perms[3]) << 24;
    // The decrypted block has to repeat what the dictionary says in clear, so a changed /P or
    // /EncryptMetadata is noticed. Bytes 4 to 7 and 12 to 15 are not compared.
    bool bOk = !failed && memcmp(perms + 9, "adb", 3) == 0 && (perms[8] == 'T' || perms[8] == 'F') &&
               p == static_cast<uint32_t>(m_nP) && (perms[8] == 'T') == m_bEncryptMetadata;
    PdfWipe(perms, sizeof perms);
    return bOk ? PDF_OK : PDF_ERR_FORMAT;
}

int CPdfStandardSecurityHandler::AuthenticateAES(const char* password)
{
    // Longer strings pass, since only the first 48 or 32 bytes are used. Shorter ones would bring
    // bytes into the hash that the file did not supply.
    if (m_nOLength < 48 || m_nULength < 48 || m_nOELength < 32 || m_nUELength < 32)
        return PDF_ERR_FORMAT;
    char prepared[128];
    unsigned nPrepared = 0;
    int status = PdfSaslPrep(password, prepared, &nPrepared);
    unsigned char ownerKey[32];
    unsigned char userKey[32];
    bool bOwner = false;
    bool bUser = false;
    bool bEmptyIsUser = false;
    // The owner hash also covers /U, which ties /O to it; the user check passes no user data. Both
    // checks run, as one password may match both.
    if (status == PDF_OK)
        status = CheckAESPassword(prepared, nPrepared, m_o, m_oe, m_u, &bOwner, ownerKey);
    if (status == PDF_OK)
        status = CheckAESPassword(prepared, nPrepared, m_u, m_ue, nullptr, &bUser, userKey);
    // When only the owner password matched, the empty password is tried to learn whether the
    // document also opens without one.
    if (status == PDF_OK && bOwner && !bUser)
        status = CheckAESPassword("", 0, m_u, m_ue, nullptr, &bEmptyIsUser, nullptr);
    PdfWipe(prepared, sizeof prepared);
    // With no match this points to an unwritten buffer, but the status set next keeps it from
    // being read.
    const unsigned char* key = bUser ? userKey : ownerKey;
    if (status == PDF_OK && !bOwner && !bUser)
        status = PDF_ERR_ACCESS_DENIED;
    // A /Perms that does not match leaves the handler as it was.
    if (status == PDF_OK) {
        status = ReadPerms(key);
        if (status != PDF_OK)
            PdfTrace("WARNING: security: standard R%d: /Perms does not match /P and /EncryptMetadata\n", m_nR);
    }
    // The password is kept as given, not in prepared form. The flags and the state change only
    // once this copy has succeeded.
    if (status == PDF_OK)
        status = (bUser ? m_userPassword : m_ownerPassword).Assign(password);
    if (status == PDF_OK) {
        (bUser ? m_ownerPassword : m_userPassword).Clear();
        // One password matching both roles means that there is no separate owner password.
        m_bOwnerPasswordExists = !(bOwner && bUser);
        m_bUserPasswordExists = bUser ? *password != 0 : !bEmptyIsUser;
        Accept(bOwner ? kOwner : kUser, key, 32);
    }
    PdfWipe(ownerKey, sizeof ownerKey);
    PdfWipe(userKey, sizeof userKey);
    return status;
}

int CPdfStandardSecurityHandler::MakeAESValue(const char* password, const unsigned char* pUserData,
                                              unsigned char value[48], unsigned char wrapped[32])
{
    char prepared[128];
    unsigned nPrepared = 0;
    int status = PdfSaslPrep(password, prepared, &nPrepared);
    // One call draws both salts: value[32..39] for validation, value[40..47] for the key.
    if (status == PDF_OK)
        status = m_pResources->GenerateRandomSequence(value + 32, 16);
    unsigned char hash[32];
    if (status == PDF_OK)
        status = ComputeHash(prepared, nPrepared, value + 32, pUserData, hash);
    if (status == PDF_OK) {
        memcpy(value, hash, 32);
        // The second hash, over the key salt, is the AES key that wraps m_fileKey; it is never
        // stored. m_fileKey must be filled before this method runs.
        status = ComputeHash(prepared, nPrepared, value + 40, pUserData, hash);
    }
    if (status == PDF_OK)
        status = Aes256Cbc(hash, m_fileKey, wrapped, 32, true);
    PdfWipe(hash, sizeof hash);
    PdfWipe(prepared, sizeof prepared);
    return status;
}

int CPdfStandardSecurityHandler::SetEncryptionAES()
{
    if (!m_pResources)
        return PDF_ERR_INVALID;
    int status = m_pResources->GenerateRandomSequence(m_fileKey, 32);
    if (status != PDF_OK)
        return status;
    m_nFileKeyLength = 32;
    status = MakeAESValue(m_userPassword.CStr(), nullptr, m_u, m_ue);
    // The owner hash takes in all 48 bytes of m_u, so the user value must be finished first.
    // Changing m_u later would make /O and /OE useless.
    if (status == PDF_OK)
        status = MakeAESValue(m_ownerPassword.CStr(), m_u, m_o, m_oe);
    unsigned char perms[16];
    const uint32_t p = static_cast<uint32_t>(m_nP);
    for (int i = 0; i < 4; ++i) {
        // The layout ReadPerms expects: /P low byte first, four bytes of 0xFF, the metadata flag,
        // the marker and four random bytes.
        perms[i] = static_cast<unsigned char>(p >> (8 * i));
        perms[4 + i] = 0xFF;
    }
    perms[8] = m_bEncryptMetadata ? 'T' : 'F';
    memcpy(perms + 9, "adb", 3);
    if (status == PDF_OK)
        status = m_pResources->GenerateRandomSequence(perms + 12, 4);
    if (status == PDF_OK) {
        AesContext ctx;
        if (AesSetEncryptKey(m_fileKey, 32, &ctx) || AesEcbEncrypt(perms, m_perms, 16, &ctx))
            status = PDF_ERR_INVALID;
        PdfWipe(&ctx, sizeof ctx);
    }
    PdfWipe(perms, sizeof perms);
    m_nOLength = m_nULength = 48;
    m_nOELength = m_nUELength = 32;
    return status;
}
