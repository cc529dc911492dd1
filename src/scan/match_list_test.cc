/*
 * Runs the match lists through their whole life in scratch directories: start, append, close,
 * remove. Results are checked in two places, the slots kept in memory and the two files on disk,
 * because the bulletins' slots must not depend on what the files hold later. Appended lines are
 * gathered in memory first, so a test reads the files' lines only after closing them or after the
 * destructor has run. The rule for which slots get a row is checked on bare strings, without
 * files.
 */
#include "scan/match_list.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "base/run_failure.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

// A filled slot as the tests expect it: the text, then blanks up to 31 bytes, so "ANN" is followed
// by 28 of them. A record's text has at most 30 bytes, so resize never cuts one.
std::string slot(std::string_view text) {
    std::string bytes(text);
    bytes.resize(slotWidth, ' ');
    return bytes;
}

// Differs from slot(""), which is 31 blanks: an empty name that was appended can be told from a
// slot no user reached.
const std::string neverFilled(slotWidth, '\0');

TEST(MatchList, EveryTextComesBackWholeAndInPairs) {
    ScratchWorkingDirectory directory;
    // Texts the quoted field lines cannot carry when read as fields: each
    // would end early or shift every later slot against the other file.
    const std::string names[] = {
        "O\"BRIEN, PAT",
        "\"",
        "\"QUOTED\"",
        "",
        "A\x1a"
        "B",
        "SMITH, JOHN",
        "CR\rLF\nBOTH\r\n!",
        std::string(30, '"'),
        "LAST",
    };
    // Paired with the names by index, so both arrays need the same length: the loops run over the
    // names' size for both.
    const std::string cities[] = {
        "DUBLIN", "ONE QUOTE", "", "NOWHERE", "ZED CITY", "BOSTON, MA", "SOMEWHERE", "QUOTES", "END",
    };
    MatchListFiles files;
    startMatchListFiles(files);
    for (size_t i = 0; i < std::size(names); ++i) appendMatch(files, names[i], cities[i]);
    closeMatchListFiles(files);
    // The 12 bytes of the name, two quotes, CR and LF make 16. The quote inside the name is
    // written as it is, neither doubled nor escaped.
    EXPECT_EQ(readFile(namesFileName).substr(0, 16), "\"O\"BRIEN, PAT\"\r\n") << "plain field lines";
    const MatchList& list = files.list;
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(list.nameSlots[i].bytes, slot(names[i])) << i;
        EXPECT_EQ(list.citySlots[i].bytes, slot(cities[i])) << i;
    }
    EXPECT_EQ(list.nameSlots[std::size(names)].bytes, neverFilled);
    EXPECT_EQ(list.citySlots[std::size(names)].bytes, neverFilled);
}

TEST(MatchList, LoadsTheFirst150LinesOfEachFile) {
    ScratchWorkingDirectory directory;
    MatchListFiles files;
    startMatchListFiles(files);
    for (int i = 1; i <= 400; ++i) appendMatch(files, "NAME " + std::to_string(i), "CITY " + std::to_string(i));
    closeMatchListFiles(files);
    const MatchList& list = files.list;
    EXPECT_EQ(list.nameSlots[0].bytes, slot("NAME 1"));
    EXPECT_EQ(list.nameSlots[149].bytes, slot("NAME 150"));
    EXPECT_EQ(list.citySlots[149].bytes, slot("CITY 150"));
}

// What another user puts under the files' names after the scan (another
// text, a longer list) never reaches the slots.
TEST(MatchList, SlotsComeFromWhatTheRunWroteAndNoUserReachedKeepTheirNulBytes) {
    ScratchWorkingDirectory directory;
    MatchListFiles files;
    startMatchListFiles(files);
    appendMatch(files, "ANN", "ROME");
    appendMatch(files, "BEN", "OSLO");
    closeMatchListFiles(files);
    // If the slots were filled from the file by name, slot 0 would now hold PLANTED and slot 2
    // would hold CY.
    writeFile(namesFileName, "\"PLANTED\"\r\n\"BEN\"\r\n\"CY\"\r\n");
    const MatchList& list = files.list;
    EXPECT_EQ(list.nameSlots[0].bytes, slot("ANN"));
    EXPECT_EQ(list.citySlots[1].bytes, slot("OSLO"));
    EXPECT_EQ(list.nameSlots[2].bytes, neverFilled);
    EXPECT_EQ(list.citySlots[2].bytes, neverFilled);
}

TEST(MatchList, StartingDiscardsLeftoversAndMakesBothFiles) {
    ScratchWorkingDirectory directory;
    writeFile(namesFileName, "\"LEFT OVER\"\r\n\"TWICE\"\r\n");
    MatchListFiles files;
    startMatchListFiles(files);
    EXPECT_EQ(readFile(namesFileName), "");
    EXPECT_TRUE(fileExists(citiesFileName));
    closeMatchListFiles(files);
    const MatchList& list = files.list;
    EXPECT_EQ(list.nameSlots[0].bytes, neverFilled);
}

// A failed run leaves its match lists for the SysOp: made as the umask
// allows, and never writable by others.
TEST(MatchList, TheFilesTakeWhatTheUmaskAllows) {
    // A mask of 0000 would leave 0666, but write for others is always taken away, which gives
    // 0664.
    const struct { mode_t mask, made; } cases[] = {{0022, 0644}, {0000, 0664}, {0077, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ScratchWorkingDirectory directory;
        // The umask belongs to the whole process. It has to be in force while the files are
        // started, where their mode is set, and is put back right after.
        const mode_t before = ::umask(c.mask);
        MatchListFiles files;
        startMatchListFiles(files);
        ::umask(before);
        closeMatchListFiles(files);
        for (const char* name : {namesFileName, citiesFileName}) {
            struct stat status {};
            ASSERT_EQ(::stat(name, &status), 0) << name;
            EXPECT_EQ(status.st_mode & 07777, c.made) << name;
        }
    }
}

TEST(MatchList, FilesLeftOpenByAFailureHoldEveryLineGiven) {
    ScratchWorkingDirectory directory;
    try {
        // Declared inside the try block, so that unwinding destroys it, handing over the gathered
        // lines and closing the files, before the checks below read them.
        MatchListFiles files;
        startMatchListFiles(files);
        appendMatch(files, "ANN", "ROME");
        appendMatch(files, "BEN", "OSLO");
        fail("Cannot read record 3 of user file USERS.DAT: its name field holds no NUL byte");
    } catch (const RunFailure&) {}
    EXPECT_EQ(readFile(namesFileName), "\"ANN\"\r\n\"BEN\"\r\n");
    EXPECT_EQ(readFile(citiesFileName), "\"ROME\"\r\n\"OSLO\"\r\n");
}

// Far more lines than one buffer holds, of every length a record's text can
// have: the files hold each line once, in order, whether the scan closes them
// or a failure ends it with lines still gathered.
TEST(MatchList, LinesOfManyBuffersReachTheFilesWhole) {
    for (bool failing : {false, true}) {
        ScratchWorkingDirectory directory;
        std::string names, cities;
        try {
            MatchListFiles files;
            startMatchListFiles(files);
            // The names come to 227,965 bytes with quotes and line ends. That makes three
            // hand-overs of a little over 65,536 bytes each and leaves about 31,000 bytes gathered
            // at the end, which only the close or the destructor can bring to the file.
            for (int i = 0; i < 12001; ++i) {
                std::string name(size_t(i % 31), char('A' + i % 26));
                // Lengths run from 0 to 30 and letters through the alphabet. As 31 and 26 share no
                // factor, a name comes again only after 806 lines, so a lost or swapped line
                // shows.
                std::string city = "CITY " + std::to_string(i) + (i % 7 == 0 ? ", \"Q\"\x1a" : "");
                appendMatch(files, name, city);
                names += "\"" + name + "\"\r\n";
                cities += "\"" + city + "\"\r\n";
            }
            if (failing) fail("Cannot read record 12002 of user file USERS.DAT: its city field holds no NUL byte");
            closeMatchListFiles(files);
        } catch (const RunFailure&) {}
        ASSERT_GT(names.size(), size_t(3 * 65536));
        // Compared with == inside EXPECT_TRUE, so that a mismatch does not print both long texts.
        EXPECT_TRUE(readFile(namesFileName) == names) << (failing ? "after a failure" : "closed");
        EXPECT_TRUE(readFile(citiesFileName) == cities) << (failing ? "after a failure" : "closed");
    }
}

TEST(MatchList, RemovingDeletesTheRunsOwnFilesAndNothingPutInTheirPlace) {
    ScratchWorkingDirectory directory;
    {
        MatchListFiles files;
        startMatchListFiles(files);
        closeMatchListFiles(files);
        removeMatchListFiles(files);
        EXPECT_FALSE(fileExists(namesFileName));
        EXPECT_FALSE(fileExists(citiesFileName));
        removeMatchListFiles(files);  // gone already: nothing to do
    }
    MatchListFiles files;
    startMatchListFiles(files);
    closeMatchListFiles(files);
    // Made under another name and renamed, so that it has an inode of its own while the run's file
    // still exists. Writing straight to the names file would keep the run's inode, and the removal
    // would then delete it.
    writeFile("other", "someone else's");
    ASSERT_EQ(::rename("other", namesFileName), 0);
    removeMatchListFiles(files);
    EXPECT_EQ(readFile(namesFileName), "someone else's");
    EXPECT_FALSE(fileExists(citiesFileName));
}

// The whole slot is compared with two spaces, byte by byte. Blanks alone come after them by being
// longer, while a space followed by NUL bytes falls short at its second byte.
TEST(MatchList, ListedSlotsComeAfterTwoSpaces) {
    struct Case {
        std::string slot;
        bool listed;
    } cases[] = {
        {neverFilled, false},
        {slot(""), true},  // an empty name: a blank row
        {slot("A"), true},
        {slot("\x01"
              "BELL"),
         false},                 // a control byte first
        {slot(" \x1f"), false},  // a space, then a control byte
        {slot(" X"), true},
        {slot("\xff"), true},  // high bytes count high
        {" " + std::string(30, '\0'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isListed(c.slot), c.listed) << c.slot;
}

}  // namespace

}  // namespace kudomatic
