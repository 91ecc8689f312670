#ifndef VELLUM_TESTS_JBIG2_JBIG2PEERCHECK_H
#define VELLUM_TESTS_JBIG2_JBIG2PEERCHECK_H

#include "Jbig2TestEncoder.h"

#include <gtest/gtest.h>

#include <string>

// The three-way check of a generated stream: our page and jbig2dec's page (where it decodes
// the stream's features) must both equal the page the stream was made from.
inline void ExpectSourcePage(const jbig2test::Bytes& data, const jbig2test::Bytes* globals,
                             const jbig2test::Picture& page, bool peerAgrees)
{
    jbig2test::OurResult ours = jbig2test::OurDecode(data, globals);
    EXPECT_EQ(ours.error, 0);
    ASSERT_TRUE(ours.hasPage);
    EXPECT_TRUE(ours.picture == page) << "ours differs from the source";
    if (!peerAgrees)
        return;
    if (!jbig2test::Jbig2decAvailable())
        GTEST_SKIP() << "jbig2dec is not installed";
    jbig2test::Picture theirs;
    std::string message;
    ASSERT_TRUE(jbig2test::Jbig2decDecode(data, globals, &theirs, &message)) << message;
    size_t differ = 0;
    for (size_t i = 0; i < theirs.pixels.size() && i < page.pixels.size(); ++i)
        differ += theirs.pixels[i] != page.pixels[i];
    EXPECT_TRUE(theirs == page) << "jbig2dec differs from the source in " << differ << " pixels: " << message;
}

#endif
