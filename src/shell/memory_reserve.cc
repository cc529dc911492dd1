#include "shell/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace kudomatic {

namespace {

// Room for the failure itself and anything its unwinding asks for.
constexpr size_t reserveBytes = 64 * 1024;

void* reserve = nullptr;

// Called when an allocation fails: the failure is raised at once (the run
// does not go on), now with the reserve to raise it with.
void releaseReserve() {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
}

}  // namespace

bool holdMemoryReserve() {
    reserve = std::malloc(reserveBytes);
    if (!reserve) return false;
    // Touched, so that the memory is really there and not only promised.
    for (size_t at = 0; at < reserveBytes; at += 4096) static_cast<volatile char*>(reserve)[at] = 0;
    std::set_new_handler(releaseReserve);
    return true;
}

}  // namespace kudomatic
