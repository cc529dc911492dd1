/*
 * Checks the scratch directory helpers on real files: bytes come back unchanged, names come back
 * sorted, and the directory is gone once its object ends, even with a locked subdirectory inside.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(ScratchDir, FilesRoundTripAndAllIsRemovedAtTheEnd) {
    std::string path;
    {
        ScratchDir scratch;
        path = scratch.path;
        EXPECT_TRUE(fileNames(path).empty());
        // The explicit length of 9 keeps the bytes from the embedded NUL on, which a plain C
        // string would lose.
        std::string bytes("line\r\n\0\x1a\xff", 9);
        writeFile(scratch.file("b.dat"), bytes);
        writeFile(scratch.file("a.cfg"), "");
        EXPECT_EQ(readFile(scratch.file("b.dat")), bytes);
        EXPECT_EQ(fileNames(path), (std::vector<std::string>{"a.cfg", "b.dat"}));
        EXPECT_TRUE(fileExists(scratch.file("a.cfg")));
        EXPECT_FALSE(fileExists(scratch.file("c")));
        // What a fault test leaves behind must not outlive it.
        ASSERT_EQ(mkdir(scratch.file("locked").c_str(), 0700), 0);
        writeFile(scratch.file("locked/inner"), "x");
        chmod(scratch.file("locked").c_str(), 0);
    }
    EXPECT_FALSE(fileExists(path));
}

TEST(ScratchDir, EachIsNewAndEmpty) {
    ScratchDir one, two;
    EXPECT_NE(one.path, two.path);
    EXPECT_EQ(one.path.rfind("/tmp/", 0), 0u);
    EXPECT_TRUE(fileNames(two.path).empty());
}

}  // namespace
