#ifndef MMIRUNNER_TESTS_SUPPORT_CASESCREEN_H
#define MMIRUNNER_TESTS_SUPPORT_CASESCREEN_H

// A 720 x 1280 screen and result files on a fresh simulated root, with chosen cases enabled.

#include "support/SimRoot.h"

#include "core/config.h"
#include "core/result_store.h"

#include <string.h>
#include <sys/stat.h>

class CaseScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        MakeScreen(720, 1280, 32);
        mkdir(m_sim.Path(RESULT_DIR).c_str(), 0777);
        memset(case_config, 0, sizeof case_config);
    }
    void TearDown() override
    {
        memset(case_config, 0, sizeof case_config);
        ScreenTest::TearDown();
    }
    // Enables the cases, then creates and reads the result files as start-up does.
    void Enable(const std::vector<int>& ids)
    {
        for (int id : ids)
            case_config[id] = {(unsigned char)id, 1};
        test_result_mkdir();
        read_bin();
    }
};

#endif
