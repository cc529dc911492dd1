#pragma once
// The match lists: the names file kudomat1.dat and the cities file
// kudomat2.dat in the current directory carry the matched users from the scan
// to the bulletins, one text field line per user, paired by line number.
#include <memory>
#include <string_view>
#include <vector>

#include "scan/user_record.h"
#include "text/field_line_writer.h"
#include "text/fixed_text.h"

namespace kudomatic {

inline constexpr const char* namesFileName = "kudomat1.dat";
inline constexpr const char* citiesFileName = "kudomat2.dat";
constexpr int matchListSlots = 150;
constexpr size_t slotWidth = textFieldWidth;  // a slot holds one text field of a record, as read

// The lines gathered for one file as plain bytes, the cheapest to add a line
// to, and handed to its writer a full buffer at a time.
struct MatchListLines {
    std::unique_ptr<char[]> bytes;
    size_t used = 0;
};

// The first 150 names and cities, slot k from the k-th matched user. A slot
// that no user reached keeps its 31 NUL bytes.
struct MatchList {
    std::vector<FixedText> nameSlots = std::vector<FixedText>(matchListSlots, FixedText(slotWidth));
    std::vector<FixedText> citySlots = std::vector<FixedText>(matchListSlots, FixedText(slotWidth));
};

// Both files, open for the whole scan and written through a large buffer.
// Left open by a failure or a keyboard break, they are closed with every line
// they were given. The slots of the first 150 users are kept beside them as
// they are written: the files are never read back by name, as anybody who
// may write the directory could have put something else under it.
struct MatchListFiles {
    FieldLineWriter names;
    FieldLineWriter cities;
    MatchListLines nameLines;
    MatchListLines cityLines;
    // Line k of each file in slot k: each text whole and in its pair,
    // whatever quotes, commas, CRs, LFs or byte 26 it holds.
    MatchList list;
    int slotsFilled = 0;
    FileIdentity namesFile, citiesFile;  // the files this run made

    MatchListFiles() = default;
    MatchListFiles(const MatchListFiles&) = delete;
    MatchListFiles& operator=(const MatchListFiles&) = delete;
    // Hands the writers the lines still gathered, so that they close with them.
    ~MatchListFiles();
};

// Creates both files new, in place of any left by an earlier run that ended
// early: its lines must not reach this run's bulletins.
void startMatchListFiles(MatchListFiles& files);

// One matched user: the name into the names file, the city into the cities
// file. Both are the texts of a user record, of at most 30 bytes.
void appendMatch(MatchListFiles& files, std::string_view name, std::string_view city);

void closeMatchListFiles(MatchListFiles& files);

// Whether a name slot (all 31 bytes of it) gets a row in the bulletins: it
// must come after the text of two spaces.
bool isListed(std::string_view slot);

// Deletes the names file, then the cities file, where each name still
// stands for the file this run made; anything else found there is left alone.
void removeMatchListFiles(const MatchListFiles& files);

}  // namespace kudomatic
