/*
 * Feeds a string to run_request_loop through two anonymous memory files and returns what the loop
 * wrote. write_all rewinds the input file to offset zero so the loop reads from the start.
 * read_all rewinds the output file before reading it to the end.
 */
#include "fuzz/support/loop_io.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "fuzz/support/check.h"
#include "src/lib/request_loop.h"

namespace engine::fuzz {

namespace {

// Memory-backed files: the loop reads and writes plain descriptors, and a
// pipe would block on inputs larger than its buffer.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("tavorin-fuzz", MFD_CLOEXEC)) { require(fd_ >= 0, "memfd_create"); }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }

  void write_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = write(fd_, data.data(), data.size());
      // A write that returns zero or fails stops the run, so the loop cannot spin on a stuck
      // descriptor.
      require(n > 0, "write to memory file");
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    rewind();
  }

  std::string read_all() {
    rewind();
    std::string out;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      require(n >= 0, "read from memory file");
      if (n == 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  void rewind() { require(lseek(fd_, 0, SEEK_SET) == 0, "lseek"); }
  int fd_;
};

}  // namespace

std::string run_loop(std::string_view input) {
  MemoryFile in;
  MemoryFile out;
  in.write_all(input);
  run_request_loop(in.fd(), out.fd());
  return out.read_all();
}

}  // namespace engine::fuzz
