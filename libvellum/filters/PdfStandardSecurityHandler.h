#ifndef VELLUM_FILTERS_PDFSTANDARDSECURITYHANDLER_H
#define VELLUM_FILTERS_PDFSTANDARDSECURITYHANDLER_H

#include "filters/PdfSecurityHandler.h"

// A password held in memory for as long as the handler needs it; wiped when replaced or freed.
class CPdfSecretString {
public:
    CPdfSecretString() = default;
    CPdfSecretString(const CPdfSecretString&) = delete;
    CPdfSecretString& operator=(const CPdfSecretString&) = delete;
    ~CPdfSecretString() { Clear(); }

    // A copy of the zero-terminated text (null: empty).
    int Assign(const char* text);
    void Clear();
    const char* CStr() const { return m_pText ? m_pText : ""; }
    unsigned Length() const { return m_nLength; }

private:
    char* m_pText = nullptr;
    unsigned m_nLength = 0;
};

// Prepares a revision 6 password: ASCII is taken as it is (at most 127 bytes), anything else
// as UTF-8 through the SASLprep profile, cut to at most 127 bytes of whole characters. The
// result is zero-terminated in `out`. -999 for invalid UTF-8 or prohibited characters.
int PdfSaslPrep(const char* password, char out[128], unsigned* pLength);

// The standard security handler, revisions 2 to 6: reads /Encrypt, authenticates user and
// owner passwords, derives the file key, and encrypts new documents.
class CPdfStandardSecurityHandler : public CPdfSecurityHandler {
public:
    enum { kNotAuthenticated = 0, kUser = 1, kOwner = 2 };

    CPdfStandardSecurityHandler(IPdfObjectSource* pDocument, IPdfResourceManager* pResources);

    void Reset() override;
    int Load(CPdfDictionary* pEncrypt) override;
    uint64_t GetPermissions() const override;
    bool IsEncrypted() const override;
    bool RequiresPassword() const override;
    int Authenticate(const char* password) override;
    const char* GetPassword() const override;
    int Write(CPdfDictionary* pEncrypt) override;

    // Stores /P and the permission mask made from it.
    void SetPermissions(int nP);
    // Configures new encryption: method PDF_CRYPT_RC4 (40 to 128 bits in steps of 8),
    // PDF_CRYPT_AESV2 (128) or PDF_CRYPT_AESV3 (256); any other method or length -996.
    // Passwords are zero-terminated UTF-8; the user password may be null.
    int SetEncryption(const char* userPassword, const char* ownerPassword, int nP, bool bEncryptMetadata,
                      int nMethod, int nKeyLengthBits);

    // The engine permission bits that /P grants at a revision.
    static uint64_t MakePermissionMask(int nP, int nR);

    int GetAuthenticationState() const { return m_nState; }
    int GetR() const { return m_nR; }
    int GetP() const { return m_nP; }
    bool OwnerPasswordExists() const { return m_bOwnerPasswordExists; }
    bool UserPasswordExists() const { return m_bUserPasswordExists; }

protected:
    ~CPdfStandardSecurityHandler() override;

private:
    // Revisions 2 to 4.
    int AuthenticateRC4(const char* password);
    unsigned FileKeyLength() const;
    void ComputeOwnerKey(const unsigned char* pPassword, unsigned nLength, unsigned char key[16]) const;
    unsigned ComputeFileKey(const unsigned char* pPassword, unsigned nLength, unsigned char key[16]) const;
    void ComputeUserValue(const unsigned char* key, unsigned char u[32]) const;
    void ComputeOwnerValue(const unsigned char* pOwner, unsigned nOwner, const unsigned char* pUser, unsigned nUser,
                           unsigned char o[32]) const;
    // Whether the password is the user password; its file key goes to `key` either way.
    bool CheckUserPassword(const unsigned char* pPassword, unsigned nLength, unsigned char key[16]) const;
    // Whether the password is the owner password; the user password it unlocks goes to `user`.
    bool CheckOwnerPassword(const unsigned char* pPassword, unsigned nLength, unsigned char user[32]) const;
    int SetEncryptionRC4();

    // Revisions 5 and 6.
    int AuthenticateAES(const char* password);
    int ComputeHash(const char* pPassword, unsigned nLength, const unsigned char salt[8],
                    const unsigned char* pUserData, unsigned char hash[32]) const;
    // Whether the hash with the validation salt matches; the key it unwraps goes to `key`.
    int CheckAESPassword(const char* pPassword, unsigned nLength, const unsigned char* pValue,
                         const unsigned char* pWrapped, const unsigned char* pUserData, bool* pMatch,
                         unsigned char key[32]) const;
    int ReadPerms(const unsigned char key[32]) const;
    int SetEncryptionAES();
    int MakeAESValue(const char* password, const unsigned char* pUserData, unsigned char value[48],
                     unsigned char wrapped[32]);

    // Commits a successful authentication.
    void Accept(int nState, const unsigned char* key, unsigned nKeyLength);

    int m_nState = kNotAuthenticated;
    CPdfSecretString m_ownerPassword;
    CPdfSecretString m_userPassword;
    uint64_t m_nPermissionMask = 0;
    int m_nP = 0;
    int m_nR = 0;
    unsigned char m_o[48] = {};
    unsigned char m_u[48] = {};
    unsigned char m_oe[32] = {};
    unsigned char m_ue[32] = {};
    unsigned char m_perms[16] = {};
    // The lengths the strings had in the file, for the checks of revisions 5 and 6.
    unsigned m_nOLength = 0;
    unsigned m_nULength = 0;
    unsigned m_nOELength = 0;
    unsigned m_nUELength = 0;
    bool m_bOwnerPasswordExists = false;
    bool m_bUserPasswordExists = false;
};

#endif
