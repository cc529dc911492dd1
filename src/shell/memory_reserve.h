#pragma once
// Exhausted memory ends a run as any failure does: at the error screen, with
// "Out of memory". Getting there takes a little memory itself (the failure
// is raised, the stack unwound), so a reserve is taken at the very start and
// handed back to the allocator at the first allocation that fails. Before
// it is taken nothing may need memory that can fail: no object at namespace
// scope allocates, as the program's own objects are made before main, where
// a failed allocation can only abort.

namespace kudomatic {

// Takes the reserve and arranges its release. False when even that much
// memory cannot be had: the run cannot start.
bool holdMemoryReserve();

}  // namespace kudomatic
