#pragma once
// A directory that users other than its owner may write (its group's or
// others' write bit, sticky or not, append-only or not; an ACL's mask shows
// as its group bits) is one where any of them may have planted a name: a
// file that a run would write in place, a link it would follow, a directory
// it would write into. There a run acts on a name only where the name
// belongs to this run's user, to root or to the directory's owner, as the
// kernel's fs.protected_symlinks and fs.protected_regular would have it;
// the program keeps the rule itself, as those settings may be off. In a
// directory that only its owner may write, whoever owns a name there was
// let in by that owner.
#include <sys/stat.h>

#include <string>
#include <vector>

namespace kudomatic {

// Those a run answers to in `directory`: its own user, the directory's
// owner and root, each once.
std::vector<uid_t> trustedIn(const struct stat& directory);

// Their names as a cause gives them: "kudotest or root", "alice, kudotest or root".
std::string namesOf(const std::vector<uid_t>& users);

// Whether a name of `owner` in `directory` may be followed or written.
bool mayActOn(const struct stat& directory, uid_t owner);

// What a cause says of a name refused so, after the name: "belongs to
// kudoevil, not to kudotest or root, in a directory others may write".
std::string plantedOwnerText(uid_t owner, const struct stat& directory);

}  // namespace kudomatic
