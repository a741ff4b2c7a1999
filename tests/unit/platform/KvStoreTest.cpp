/*
 * Checks the key/value store from inside this process and from a second one. KvStore is a
 * singleton that keeps its values in memory, so reading back here would not prove that anything
 * reached the file; the probe program, started afresh for each check, can only see what was saved.
 * The fixture gives each test its own directory and points the store at a file there with setFile,
 * which also loads that file. Later tests cover damaged files, values of unsupported types, a path
 * that cannot be written and the default location.
 */
#include "engine/platform/KvStore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "TempDir.h"
#include "engine/Log.h"

namespace {

std::string readAll(const std::string& path) {
    // Binary mode, so that the kept copy of a damaged file can be compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the probe as a separate process (no shell) and returns what it printed.
std::string probe(const std::vector<std::string>& args, int* status = nullptr,
                  const std::string& writableDir = "") {
    // fds[0] is the end to read from and fds[1] the end to write to; the child's standard output
    // is put on the latter.
    int fds[2];
    if (::pipe(fds) != 0) return "<pipe failed>";
    pid_t pid = ::fork();
    // The child never returns from this branch: execv replaces it, or _exit(127) ends it without
    // running the exit handlers copied from the test program.
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // Set after the fork, so only the child's environment changes, and before the exec, which
        // passes it on.
        if (!writableDir.empty()) ::setenv("TOLV_WRITABLE_DIR", writableDir.c_str(), 1);
        std::vector<char*> argv;
        // argv[0] is by convention the program itself, so the caller's arguments start at argv[1],
        // where the probe expects the file.
        argv.push_back(const_cast<char*>(TOLV_KV_PROBE));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(TOLV_KV_PROBE, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    // Ends when no write end is open any more, which is why the parent closed its own copy first.
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    ::close(fds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // The raw wait status: callers take it apart with WIFEXITED and WEXITSTATUS.
    if (status) *status = st;
    return out;
}

class KvStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_file = m_dir.file("settings.json");
        // Loading the new path also drops the values that the previous test left in the singleton.
        kv()->setFile(m_file);
    }
    engine::KvStore* kv() { return engine::KvStore::getInstance(); }

    TempDir m_dir;
    std::string m_file;
};

TEST_F(KvStoreTest, AbsentKeysGiveTheDefault) {
    EXPECT_TRUE(kv()->getBool("MUSIC", true));
    EXPECT_FALSE(kv()->getBool("MUSIC", false));
    EXPECT_EQ(kv()->getInt("LAST_AREA", 7), 7);
    EXPECT_EQ(kv()->getString("LAST_USER", "none"), "none");
    EXPECT_FALSE(kv()->has("MUSIC"));
}

TEST_F(KvStoreTest, ValuesWrittenHereAreReadByANewProcess) {
    kv()->setBool("MUSIC", false);
    kv()->setBool("SHAKE", true);
    kv()->setInt("LAST_AREA", -42);
    // The largest 32-bit int, to show that the limit itself survives the file.
    kv()->setInt("BIG", 2147483647);
    // Quotes, a line break and non-ASCII letters would each damage the file or the value if they
    // were not escaped and decoded properly.
    kv()->setString("LAST_USER", "a \"quoted\"\nname, ünïcode");
    kv()->setString("TENCENT_LOGIN", "");

    struct Case {
        const char* key;
        const char* type;
        const char* expected;
    };
    const Case cases[] = {
        {"MUSIC", "bool", "false"},
        {"SHAKE", "bool", "true"},
        {"LAST_AREA", "int", "-42"},
        {"BIG", "int", "2147483647"},
        {"LAST_USER", "string", "a \"quoted\"\nname, ünïcode"},
        {"TENCENT_LOGIN", "string", ""},
        {"DO_GUIDE", "string", "<absent>"},
    };
    for (const auto& c : cases) {
        // Starts as a value that no normal exit produces, so a probe that fails to start cannot
        // pass as success.
        int status = -1;
        EXPECT_EQ(probe({m_file, "get", c.key, c.type}, &status), c.expected) << c.key;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.key;
    }
}

TEST_F(KvStoreTest, ValuesWrittenByAnotherProcessAreReadAfterReload) {
    kv()->setInt("LAST_AREA", 1);
    probe({m_file, "set", "LAST_AREA", "int", "3"});
    // A separate run that touches another key. LAST_AREA is still 3 afterwards, so a new process
    // loads the file before it writes it back.
    probe({m_file, "set", "DO_GUIDE", "string", "1"});
    EXPECT_EQ(kv()->getInt("LAST_AREA", 0), 1);  // this process keeps its copy until it reloads
    // Setting the same path again is what forces a reload.
    kv()->setFile(m_file);
    EXPECT_EQ(kv()->getInt("LAST_AREA", 0), 3);
    EXPECT_EQ(kv()->getString("DO_GUIDE"), "1");
}

TEST_F(KvStoreTest, OverwriteAndRemoveReachTheFile) {
    kv()->setString("SESSION", "first");
    kv()->setString("SESSION", "second");
    EXPECT_EQ(probe({m_file, "get", "SESSION", "string"}), "second");
    kv()->remove("SESSION");
    EXPECT_EQ(probe({m_file, "get", "SESSION", "string"}), "<absent>");
    // Nothing but the store's own file is left behind by the atomic writes.
    std::vector<std::string> names;
    // The list must match exactly, so any leftover temporary file fails the test.
    for (const auto& e : std::filesystem::directory_iterator(m_dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST_F(KvStoreTest, AValueOfAnotherTypeGivesTheDefault) {
    kv()->setInt("MUSIC", 1);
    // Types are not converted: the stored int 1 is not read as true, nor as the string "1".
    EXPECT_TRUE(kv()->getBool("MUSIC", true));
    EXPECT_EQ(kv()->getString("MUSIC", "x"), "x");
    EXPECT_EQ(kv()->getInt("MUSIC", 0), 1);
    kv()->setBool("MUSIC", false);  // a later set of another type replaces the value
    EXPECT_FALSE(kv()->getBool("MUSIC", true));
    // The int 1 from before is gone, so the default 5 comes back.
    EXPECT_EQ(kv()->getInt("MUSIC", 5), 5);
}

TEST_F(KvStoreTest, CorruptFileIsLoggedTreatedAsEmptyAndKeptAside) {
    // Cut off in the middle of the word false, as a partly written file would be.
    const std::string garbage = "{\"MUSIC\": fal";
    { std::ofstream(m_file, std::ios::binary) << garbage; }
    engine::LogCapture logs;
    kv()->setFile(m_file);
    EXPECT_TRUE(logs.contains("corrupt")) << logs.text();
    EXPECT_TRUE(kv()->getBool("MUSIC", true));
    // The damaged bytes are kept unchanged under the name with ".bad" added, so the later save
    // cannot destroy them.
    EXPECT_EQ(readAll(m_file + ".bad"), garbage);
    // The original path is usable again at once, and a new process reads the value from it.
    kv()->setBool("MUSIC", false);
    EXPECT_EQ(probe({m_file, "get", "MUSIC", "bool"}), "false");
}

TEST_F(KvStoreTest, UnsupportedValuesInTheFileAreSkippedAndTheRestKept) {
    {
        // The stream is a temporary, destroyed at the end of the statement, so the file is
        // complete before setFile reads it.
        std::ofstream(m_file, std::ios::binary)
            << R"({"A": 1.5, "B": [1], "C": null, "D": 7, "E": "e", "F": true, "G": 1e20})";
    }
    engine::LogCapture logs;
    kv()->setFile(m_file);
    EXPECT_FALSE(kv()->has("A"));
    EXPECT_FALSE(kv()->has("B"));
    EXPECT_FALSE(kv()->has("C"));
    // 1e20 is a number but far outside the range of int, so it is skipped rather than cut down to
    // fit.
    EXPECT_FALSE(kv()->has("G"));
    EXPECT_EQ(kv()->getInt("D"), 7);
    EXPECT_EQ(kv()->getString("E"), "e");
    EXPECT_TRUE(kv()->getBool("F"));
    // Shows that the log names a skipped key, in quotes.
    EXPECT_TRUE(logs.contains("\"B\""));
}

TEST_F(KvStoreTest, UnwritableFileKeepsTheValueInMemoryAndLogs) {
    // The parent directories do not exist, so no file can be created at this path.
    kv()->setFile(m_dir.file("no/such/dir/settings.json"));
    engine::LogCapture logs;
    kv()->setString("LAST_USER", "kept");
    EXPECT_EQ(kv()->getString("LAST_USER"), "kept");
    EXPECT_TRUE(logs.contains("memory only")) << logs.text();
    // The directories are still missing, so an explicit save fails as well and reports it by its
    // result.
    EXPECT_FALSE(kv()->flush());
}

TEST_F(KvStoreTest, DefaultFileLivesInTheWritableDirectory) {
    TempDir writable;
    // With "-" the probe does not call setFile, so the store picks its own path, in the directory
    // passed through the environment.
    probe({"-", "set", "MUSIC", "bool", "false"}, nullptr, writable.path());
    EXPECT_TRUE(std::filesystem::is_regular_file(writable.file(engine::KvStore::kFileName)));
    EXPECT_EQ(probe({"-", "get", "MUSIC", "bool"}, nullptr, writable.path()), "false");
    kv()->setFile(writable.file(engine::KvStore::kFileName));
    // The default is true, so false can only have come from the file the probe wrote.
    EXPECT_FALSE(kv()->getBool("MUSIC", true));
}

}  // namespace
