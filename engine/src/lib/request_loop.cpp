#include "src/lib/request_loop.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "mls/common/wipe.h"
#include "src/lib/errors.h"
#include "src/lib/execute.h"
#include "src/lib/json_writer.h"
#include "src/lib/request.h"

namespace engine {

namespace {

// A buffer up to this size is kept from one request to the next: a state of
// ten thousand members is a few megabytes.
constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

// The line buffer's memory. Growing it must neither copy the line again nor
// leave a copy behind in freed memory, as realloc would.
#if defined(__linux__)
// Pages of its own: mremap moves them without copying, and unmapped pages go
// back to the kernel, which clears them before any other use.
char* grow_block(char* block, std::size_t capacity, std::size_t /*used*/, std::size_t grown) {
  void* moved = block == nullptr ? mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : mremap(block, capacity, grown, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : static_cast<char*>(moved);
}
void free_block(char* block, std::size_t capacity) {
  if (block != nullptr) munmap(block, capacity);
}
#else
// Elsewhere the bytes are copied once, as realloc copies them when it moves
// a block, and the old block is wiped before it is freed.
char* grow_block(char* block, std::size_t /*capacity*/, std::size_t used, std::size_t grown) {
  char* moved = static_cast<char*>(std::malloc(grown));
  if (moved == nullptr) return nullptr;
  if (used > 0) {
    std::memcpy(moved, block, used);
    mls::wipe_bytes(block, used);
  }
  std::free(block);
  return moved;
}
void free_block(char* block, std::size_t /*capacity*/) { std::free(block); }
#endif

// One line's bytes, read straight into a buffer that grows by doubling, so
// a line of megabytes is not first copied through a staging buffer. A read
// may bring bytes past the LF (many lines at once from a file); they start
// the next line where they lie, and are moved to the front only when a read
// needs the room. A line carries the device's private state, so no byte of
// it outlives its request: an answered line is wiped where it lay, and
// neither moving nor growing leaves a copy behind.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() {
    wipe(0, size_);
    free_block(data_, capacity_);
  }

  std::string_view line() const { return {data_ + begin_, line_size_}; }

  enum class LineEnd { complete, end_of_input, limit, failed };

  // Starts the next line with what the last read brought past its LF, then
  // reads until an LF, the end of input or `limit` bytes.
  LineEnd read_line(int fd, std::size_t limit) {
    drop_line();
    std::size_t scanned = 0;  // from begin_
    for (;;) {
      const std::size_t held = size_ - begin_;
      const std::size_t look = std::min(held, limit);
      if (const void* lf = look > scanned ? std::memchr(data_ + begin_ + scanned, '\n', look - scanned) : nullptr) {
        line_size_ = static_cast<std::size_t>(static_cast<const char*>(lf) - (data_ + begin_)) + 1;
        return LineEnd::complete;
      }
      scanned = look;
      if (held >= limit) {
        line_size_ = limit;
        return LineEnd::limit;
      }
      if (!make_room(std::min(limit, held + kMinRead))) return LineEnd::failed;
      const ssize_t n = read(fd, data_ + size_, std::min(capacity_ - size_, limit - held));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LineEnd::failed;
      if (n == 0) {
        line_size_ = held;  // a last line without LF, or nothing at all
        return LineEnd::end_of_input;
      }
      size_ += static_cast<std::size_t>(n);
    }
  }

  // Done with the line; bytes of the next line already read are kept. The
  // memory stays for the next line, as fresh pages cost more than the copy
  // of a large state, unless the line was outsized.
  void release_line() {
    drop_line();
    if (size_ == 0 && capacity_ > kKeptBytes) {
      free_block(data_, capacity_);
      data_ = nullptr;
      capacity_ = 0;
    }
  }

 private:
  static constexpr std::size_t kMinRead = 1 << 16;

  // Wipes the current line's bytes; what follows it stays where it is.
  void drop_line() {
    if (line_size_ == 0) return;
    wipe(begin_, line_size_);
    begin_ += line_size_;
    line_size_ = 0;
    if (begin_ == size_) begin_ = size_ = 0;
  }

  // Room for `wanted` bytes from begin_: the bytes held are moved to the
  // front when that makes room (and their old place wiped), and the buffer
  // grows when it is too small even so.
  bool make_room(std::size_t wanted) {
    if (capacity_ - begin_ >= wanted) return true;
    if (begin_ > 0) {
      const std::size_t held = size_ - begin_;
      // memmove must not see a null pointer even for no bytes; begin_ > 0
      // means the buffer exists.
      std::memmove(data_, data_ + begin_, held);
      wipe(held, size_ - held);
      begin_ = 0;
      size_ = held;
    }
    return reserve(wanted);
  }

  void wipe(std::size_t from, std::size_t count) {
    if (count > 0) mls::wipe_bytes(data_ + from, count);
  }

  bool reserve(std::size_t wanted) {
    if (capacity_ >= wanted) return true;
    const std::size_t grown = std::max(wanted, capacity_ * 2);
    char* moved = grow_block(data_, capacity_, size_, grown);
    if (moved == nullptr) return false;
    data_ = moved;
    capacity_ = grown;
    return true;
  }

  char* data_ = nullptr;
  std::size_t begin_ = 0;  // where the bytes not yet handed out start
  std::size_t size_ = 0;   // bytes in the buffer up to the last read's end
  std::size_t capacity_ = 0;
  std::size_t line_size_ = 0;  // the current line's bytes, from begin_
};

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the reply line to `line` into the empty `out`, which may keep the
// capacity of an earlier reply.
void reply_line(std::string_view line, std::string& out, KnownSigner& known, TreeMemo& tree_memo) {
  // A reply is about as long as the state that came in; growing the text
  // by doubling would copy a large state several times.
  out.reserve(line.size() + 1024);
  const auto request = Request::read(line);
  const Check done = request ? execute(*request, out, &known, &tree_memo) : Check(Failure::invalid_request);
  if (!done.ok()) {
    mls::wipe_bytes(out.data(), out.size());
    out.clear();
    out += "{\"error\":";
    json::append_string(out, text(done.error()));
    out.push_back('}');
  }
  out.push_back('\n');
}

}  // namespace

void run_request_loop(int in_fd, int out_fd) {
  LineBuffer buffer;
  std::string reply;
  KnownSigner known;
  TreeMemo tree_memo;
  for (;;) {
    const auto end = buffer.read_line(in_fd, kReadLimit);
    if (end == LineBuffer::LineEnd::failed || end == LineBuffer::LineEnd::limit) return;
    const std::string_view line = buffer.line();
    if (line.empty()) return;               // end of input at the start of a line
    if (line.size() >= kReadLimit) return;  // its LF came as the limit's last byte
    // A last line without LF is answered like any other.
    reply.clear();
    reply_line(line, reply, known, tree_memo);
    const bool written = write_all(out_fd, reply);
    mls::wipe_bytes(reply.data(), reply.size());  // it holds the new state
    if (!written) return;
    buffer.release_line();
    if (reply.capacity() > kKeptBytes) std::string().swap(reply);
  }
}

}  // namespace engine
