// The floor a scan is measured against: the plainest program that reads a
// user file in large blocks and takes name, city and level out of every
// record. It prints what it found, so that no step can be left out.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr size_t recordSize = 256;
constexpr size_t blockSize = size_t(4096) * recordSize;  // 1 MiB, whole records

size_t textLength(const char* field) {
    const void* end = std::memchr(field, 0, 31);
    return end ? size_t(static_cast<const char*>(end) - field) : 31;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s USERFILE\n", argv[0]);
        return 2;
    }
    int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Page-aligned: the system copies into that fastest, and the floor is the best plain reading.
    std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::aligned_alloc(4096, blockSize)),
                                                      &std::free);
    if (!block) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    uint64_t records = 0, textBytes = 0, levelSum = 0;
    size_t held = 0;  // bytes of a record cut by the block's end
    for (;;) {
        ssize_t n = ::read(fd, block.get() + held, blockSize - held);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
            return 1;
        }
        if (n == 0) break;
        size_t have = held + size_t(n);
        size_t whole = have / recordSize * recordSize;
        for (size_t at = 0; at < whole; at += recordSize) {
            const char* record = block.get() + at;
            textBytes += textLength(record) + textLength(record + 47);
            const auto* level = reinterpret_cast<const unsigned char*>(record + 133);
            levelSum += uint16_t(level[0] | (level[1] << 8));
            ++records;
        }
        held = have - whole;
        std::memmove(block.get(), block.get() + whole, held);
    }
    ::close(fd);
    std::printf("%llu records, %llu text bytes, level sum %llu\n", (unsigned long long)records,
                (unsigned long long)textBytes, (unsigned long long)levelSum);
    return 0;
}
