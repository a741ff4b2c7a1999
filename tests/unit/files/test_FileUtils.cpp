/*
 * Runs the FileUtils singleton against a temporary directory tree on the real disk, covering
 * search order, absolute names, missing and empty files, binary data, atomic replacement and the
 * writable path. The fixture saves the singleton's settings, points it at the temporary root and
 * restores the settings afterwards, because the object outlives the test. Tests lay down files
 * with put() and then look them up through the singleton.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/FileUtils.h"

namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public ::testing::Test {
  protected:
    engine::FileUtils* files = engine::FileUtils::getInstance();
    fs::path root;
    std::vector<std::string> savedPaths;
    std::string savedRoot, savedWritable;

    void SetUp() override {
        // The test's name is part of the directory, so two tests of this fixture do not share a
        // tree.
        root = fs::temp_directory_path() /
               ("tolv-files-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left under the same name.
        fs::remove_all(root);
        fs::create_directories(root / "res" / "img");
        fs::create_directories(root / "other");
        savedPaths = files->searchPaths();
        savedRoot = files->resourceRoot();
        savedWritable = files->getWritablePath();
        files->setResourceRoot(root.string());
        // The empty entry stands for the root itself, so lookups try the root first and then
        // root/res.
        files->setSearchPaths({""});
        files->addSearchPath("res");
    }
    void TearDown() override {
        files->setSearchPaths(savedPaths);
        files->setResourceRoot(savedRoot);
        files->setWritablePath(savedWritable);
        fs::remove_all(root);
    }
    // The parent directory must already exist, since ofstream creates just the file. The temporary
    // stream closes at the end of the statement, so the text is on disk before the next line reads
    // it.
    void put(const fs::path& rel, const std::string& text) {
        std::ofstream(root / rel, std::ios::binary) << text;
    }
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrder) {
    put("res/sys.json", "from res");
    put("res/img/a.png", "picture");
    put("both.txt", "from root");
    put("res/both.txt", "from res");

    EXPECT_EQ(files->getStringFromFile("sys.json"), "from res");
    EXPECT_EQ(files->getStringFromFile("res/img/a.png"), "picture");  // found from the root
    EXPECT_EQ(files->getStringFromFile("img/a.png"), "picture");      // found through "res"
    EXPECT_EQ(files->getStringFromFile("both.txt"), "from root");     // the root comes first
    EXPECT_EQ(files->fullPathForFilename("sys.json"), (root / "res" / "sys.json").string());

    // The front entry goes ahead of the root, so other/both.txt wins over the two copies already
    // there. It is written after both.txt was looked up once, so the earlier answer must not be
    // reused.
    files->addSearchPath("other", /*front=*/true);
    put("other/both.txt", "from other");
    EXPECT_EQ(files->getStringFromFile("both.txt"), "from other");
}

TEST_F(FileUtilsTest, AbsolutePathsAreTakenAsTheyStand) {
    put("other/x.txt", "x");
    files->addSearchPath((root / "other").string());
    EXPECT_EQ(files->getStringFromFile("x.txt"), "x");
    EXPECT_EQ(files->getStringFromFile((root / "other" / "x.txt").string()), "x");
    EXPECT_EQ(files->fullPathForFilename((root / "none").string()), "");
}

TEST_F(FileUtilsTest, MissingFilesAndDirectories) {
    EXPECT_FALSE(files->getDataFromFile("missing.json").has_value());
    EXPECT_EQ(files->getStringFromFile("missing.json"), "");
    EXPECT_FALSE(files->isFileExist("img"));  // a directory is not a file
    EXPECT_EQ(files->fullPathForFilename(""), "");

    put("res/empty.txt", "");
    auto empty = files->getDataFromFile("empty.txt");
    ASSERT_TRUE(empty.has_value());  // an empty file is there, and empty
    EXPECT_EQ(*empty, "");
}

TEST_F(FileUtilsTest, BinaryFilesAreReadWhole) {
    // The length of 5 is needed because the constructor would otherwise stop at the leading zero
    // byte.
    std::string bytes("\x00\x01\xFFz\x00", 5);
    put("res/blob.bin", bytes);
    EXPECT_EQ(files->getStringFromFile("blob.bin"), bytes);
}

TEST_F(FileUtilsTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    fs::path target = root / "other" / "settings.json";
    // The old text is the longer one: overwriting in place without truncating would leave "new and
    // longer".
    put("other/settings.json", "old and longer");
    ASSERT_TRUE(engine::FileUtils::writeFileAtomically(target.string(), "new"));
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new");
    for (const auto& e : fs::directory_iterator(root / "other"))
        EXPECT_EQ(e.path().filename(), "settings.json");

    // A missing parent directory gives false; it is not created.
    EXPECT_FALSE(engine::FileUtils::writeFileAtomically((root / "no" / "dir" / "f").string(), "x"));
}

TEST_F(FileUtilsTest, WritablePathIsCreatedAndEndsWithASlash) {
    files->setWritablePath((root / "w" / "deep").string());
    std::string w = files->getWritablePath();
    EXPECT_EQ(w, (root / "w" / "deep").string() + "/");
    EXPECT_TRUE(fs::is_directory(w));
}

}  // namespace
