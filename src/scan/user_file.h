#pragma once
// The board's user file, open read-only for one scan. It is read in large
// blocks of whole records, in increasing order; the record count is fixed
// when the file is opened, so records the board appends meanwhile are not read.
#include <cstdint>
#include <memory>
#include <string>

#include "base/descriptor.h"
#include "scan/user_record.h"

namespace kudomatic {

// Files of up to this many whole records are counted exactly.
constexpr uint32_t largestRecordCount = uint32_t(1) << 24;

// Records read at a time: 1 MiB.
constexpr uint32_t recordsPerBlock = 4096;

// The block's memory: page-aligned, as the system copies into that fastest.
struct FreeBlock {
    void operator()(char* block) const;
};

struct UserFile {
    Descriptor fd;
    std::string path;
    uint64_t sizeInBytes = 0;                // at the open
    uint32_t wholeRecords = 0;               // sizeInBytes / 256; a trailing part record is never read
    float recordCount = 0;                   // sizeInBytes / 256 with the fraction kept, as the screen shows it
    std::unique_ptr<char, FreeBlock> block;  // recordsPerBlock records
};

// Opens the file read-only without locking it, so the board may keep it open
// and write to it meanwhile. Refuses anything but a regular file, and files of
// more than largestRecordCount whole records.
UserFile openUserFile(const std::string& path);

// Reads `count` whole records from record `first` on (1-based) into the block.
// A file that no longer holds them whole changed during the scan: RunFailure.
void readRecordBlock(UserFile& file, uint32_t first, uint32_t count);

void closeUserFile(UserFile& file);

}  // namespace kudomatic
