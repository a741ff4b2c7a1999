#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string out;
};

ProbeRun runProbe(const std::string& mode) {
    ProbeRun r;
    std::string cmd = std::string(ENGINE_EXIT_PROBE) + " " + mode + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        r.out += buf;
    r.status = pclose(p);
    return r;
}

}  // namespace

// The probe leaves main with the view, caches, a running scene and textures or sprites kept in
// statics made before and after the Director; it must exit normally whatever dies first.
class ProcessExit : public ::testing::TestWithParam<const char*> {};

TEST_P(ProcessExit, LeavesWithoutTearingDownAndExitsCleanly) {
    ProbeRun r = runProbe(GetParam());
    ASSERT_TRUE(WIFEXITED(r.status))
        << "killed by signal " << (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0) << "\n"
        << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
    EXPECT_NE(r.out.find("frames 3"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Statics, ProcessExit,
                         ::testing::Values("plain", "early", "late", "replaced", "all", "window"));
