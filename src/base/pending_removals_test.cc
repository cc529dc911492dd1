/*
 * Exercises the table of pending removals with real files in a scratch directory, then at its
 * limits of name length and slot count. The table belongs to the whole process, so each test
 * empties the slots it filled.
 */
#include "base/pending_removals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/descriptor.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

TEST(PendingRemovals, RemovesWhatIsPendingAndNothingDropped) {
    ScratchDir scratch;
    std::string kept = scratch.file("kept.new-1"), gone = scratch.file("gone.new-2"),
                byPath = scratch.file("path.new-3");
    for (const std::string& path : {kept, gone, byPath}) writeFile(path, "x");
    // O_PATH is enough here, as unlinkat needs the directory only as a starting point for the
    // name.
    Descriptor held(open(scratch.path.c_str(), O_PATH | O_DIRECTORY));
    ASSERT_TRUE(held.isOpen());
    const int directory = held.get();

    int keptSlot = addPendingRemoval(directory, "kept.new-1");
    ASSERT_GE(keptSlot, 0);
    // These slot numbers need not be kept: the removal below frees the slots itself.
    ASSERT_GE(addPendingRemoval(directory, "gone.new-2"), 0);
    ASSERT_GE(addPendingRemoval(AT_FDCWD, byPath.c_str()), 0);
    dropPendingRemoval(keptSlot);
    removePendingFilesNow();

    EXPECT_TRUE(fileExists(kept));
    EXPECT_FALSE(fileExists(gone));
    EXPECT_FALSE(fileExists(byPath));
    removePendingFilesNow();  // nothing left pending: the kept file stays
    EXPECT_TRUE(fileExists(kept));
}

TEST(PendingRemovals, FullSlotsAndOverlongNamesAreRefused) {
    EXPECT_EQ(addPendingRemoval(AT_FDCWD, std::string(5000, 'a').c_str()), -1);
    // A name and its NUL fill the slot's 4,096 bytes at most.
    EXPECT_EQ(addPendingRemoval(AT_FDCWD, std::string(4096, 'a').c_str()), -1);
    int longest = addPendingRemoval(AT_FDCWD, std::string(4095, 'a').c_str());
    EXPECT_GE(longest, 0);
    dropPendingRemoval(longest);
    int slots[maxPendingRemovals];
    // All eight additions succeed only if no slot is still in use from before, so a slot leaked
    // earlier fails here.
    for (int& slot : slots) ASSERT_GE(slot = addPendingRemoval(AT_FDCWD, "/nonexistent/never"), 0);
    EXPECT_EQ(addPendingRemoval(AT_FDCWD, "/nonexistent/never"), -1);
    for (int slot : slots) dropPendingRemoval(slot);
    // -1 is what a refused addition returns, so a caller may drop its result unchecked.
    dropPendingRemoval(-1);
}

}  // namespace

}  // namespace kudomatic
