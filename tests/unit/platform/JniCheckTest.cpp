// The bridge under the JVM's own JNI checking: no call is left with an exception unchecked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

TEST(JavaBridgeJniCheck, EveryCallThatCanRaiseIsChecked) {
    std::string cmd = std::string(TOLV_JNI_CHECK_PROBE) + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // The three good calls and the throwing one reach Java; the missing ones are skipped.
    EXPECT_NE(out.find("calls made 4"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING in native method"), std::string::npos) << out;
    EXPECT_EQ(out.find("FATAL ERROR in native method"), std::string::npos) << out;
}
