#pragma once
// A board in a scratch directory for the bulletin run's end-to-end tests: its
// kudomat.cfg, its user file, and the bulletins the run must write, built here
// byte by byte from what they must hold.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_dir.h"

struct BoardConfig {
    std::string userFilePath = "USERS.DAT";
    std::string plainBulletinPath = "BULLET8.BBS";
    std::string ansiBulletinPath = "BULLET8.ANS";
    std::string headerLine1 = "HEADER ONE";
    std::string headerLine2 = "HEADER TWO";
    std::string level1 = "20", level2 = "30", level3 = "0";
};

struct BoardUser {
    std::string name, city;
    int16_t level;
};

// kudomat.cfg as setup writes it.
std::string configBytes(const BoardConfig& config);

// The records of the users, one after the other.
std::string userFileBytes(const std::vector<BoardUser>& users);

// Slot k (from 1) of the bulletins, with the user's name and city.
struct BulletinRow {
    int slot;
    std::string name, city;
};

std::string expectedPlainBulletin(const BoardConfig& config, const std::vector<BulletinRow>& rows);
std::string expectedAnsiBulletin(const BoardConfig& config, const std::vector<BulletinRow>& rows);

// A file of `records` records that takes no room on disk: every record all
// NUL bytes (an empty name and city, level 0) but one record in `every`, the
// first included, which is `user`. Fast to make, and slow enough to read that
// the scan shows its counts running up.
void writeSparseUserFile(const std::string& path, uint64_t records, uint64_t every, const BoardUser& user);
