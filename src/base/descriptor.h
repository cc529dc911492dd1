#pragma once
// A file descriptor that closes itself: the one owner of an open file, so
// that no path out of a function, a failure's unwinding included, leaves one
// open or closes one twice. Moved, never copied.
//
// Mind the directory lock (files/directory_lock.h): the system ends a
// process's fcntl locks on a file at the close of ANY descriptor of it, so
// where such a lock is held, when a descriptor is reset matters.

namespace kudomatic {

struct Descriptor {
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Gives the descriptor up to a new owner (fdopendir, say); -1 is left.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the one held, if any, ignoring its errors and keeping errno,
    // and holds `fd` instead.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Closes the descriptor now, for a file whose close may say that written
// data did not reach it: 0, or the error number close(2) gave. An
// interrupted close counts as done, as Linux releases the descriptor then.
int closeNow(Descriptor& descriptor);

}  // namespace kudomatic
