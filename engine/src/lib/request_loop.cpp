#include "engine/src/lib/request_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/src/lib/errors.h"
#include "engine/src/lib/execute.h"
#include "engine/src/lib/json_writer.h"
#include "engine/src/lib/request.h"

namespace engine {

namespace {

class BufferedReader {
 public:
  explicit BufferedReader(int fd) : fd_(fd), buffer_(kChunk) {}

  enum class LineEnd { complete, end_of_input, limit, failed };

  // Appends up to `limit` bytes of one line (LF included) to `line`.
  LineEnd read_line(std::string& line, std::size_t limit) {
    for (;;) {
      if (pos_ == len_) {
        const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LineEnd::failed;
        if (n == 0) return LineEnd::end_of_input;
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
      }
      std::size_t take = std::min(len_ - pos_, limit - line.size());
      const void* lf = std::memchr(buffer_.data() + pos_, '\n', take);
      if (lf != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(lf) - (buffer_.data() + pos_)) + 1;
      line.append(buffer_.data() + pos_, take);
      pos_ += take;
      if (lf != nullptr) return LineEnd::complete;
      if (line.size() == limit) return LineEnd::limit;
    }
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  int fd_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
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

// Writes the reply line to `line` into the empty `out`.
void reply_line(std::string_view line, std::string& out) {
  // A reply is about as long as the state that came in; growing the text
  // by doubling would copy a large state several times.
  out.reserve(line.size() + 1024);
  const auto request = Request::read(line);
  const Check done = request ? execute(*request, out) : Check(Failure::invalid_request);
  if (!done.ok()) {
    out.clear();
    out += "{\"error\":";
    json::append_string(out, text(done.error()));
    out.push_back('}');
  }
  out.push_back('\n');
}

}  // namespace

void run_request_loop(int in_fd, int out_fd) {
  BufferedReader reader(in_fd);
  for (;;) {
    std::string line;
    const auto end = reader.read_line(line, kReadLimit);
    if (end == BufferedReader::LineEnd::failed || end == BufferedReader::LineEnd::limit) return;
    if (line.empty()) return;  // end of input at the start of a line
    if (line.size() >= kReadLimit) return;  // its LF came as the limit's last byte
    // A last line without LF is answered like any other.
    std::string reply;
    reply_line(line, reply);
    if (!write_all(out_fd, reply)) return;
  }
}

}  // namespace engine
