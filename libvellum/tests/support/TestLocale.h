#ifndef VELLUM_TESTS_SUPPORT_TESTLOCALE_H
#define VELLUM_TESTS_SUPPORT_TESTLOCALE_H

#include <string>

// Sets LC_NUMERIC to a locale whose decimal point is a comma for the object's scope, making one
// from the system's locale sources when none is installed; Active() is false when neither
// works. The C locale is back afterwards.
class CCommaLocale {
public:
    CCommaLocale();
    ~CCommaLocale();
    CCommaLocale(const CCommaLocale&) = delete;
    CCommaLocale& operator=(const CCommaLocale&) = delete;

    bool Active() const { return m_bActive; }

private:
    bool m_bActive = false;
    std::string m_dir;
};

#endif
