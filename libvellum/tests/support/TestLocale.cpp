/*
 * Switches number formatting to a comma locale, trying installed ones before building a German one
 * in a temporary folder.
 */
#include "TestLocale.h"

#include "TestPdfBuilder.h"

#include <locale.h>
#include <stdlib.h>

CCommaLocale::CCommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        if (setlocale(LC_NUMERIC, name)) {
            m_bActive = true;
            return;
        }
    }
    m_dir = TempPath("locales");
    int exitCode = -1;
    RunCommand("mkdir -p " + m_dir + " && localedef -i de_DE -f UTF-8 " + m_dir + "/de_DE.UTF-8 2>&1", &exitCode);
    // Has to precede setlocale, which looks for the new locale in this folder.
    setenv("LOCPATH", m_dir.c_str(), 1);
    m_bActive = exitCode == 0 && setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

CCommaLocale::~CCommaLocale()
{
    setlocale(LC_NUMERIC, "C");
    // m_dir is set only when a locale was built.
    if (!m_dir.empty()) {
        unsetenv("LOCPATH");
        RunCommand("rm -rf " + m_dir);
    }
}
