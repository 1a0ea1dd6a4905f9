// What both systems' output files share: the stream that feeds a sink, and
// turning a producer's failure into the one-line message.
#include "util/platform/output_producer.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <ostream>
#include <streambuf>
#include <vector>

namespace vormap {

namespace {

// A stream buffer that hands its bytes to a sink in large pieces; the first
// failure is kept.
class sink_buffer : public std::streambuf {
 public:
  // The stream writes straight into this 1 MiB put area; overflow, a large xsputn or sync hand its
  // bytes to the sink.
  explicit sink_buffer(const output_sink& s) : sink_(s), buffer_(size_t{1} << 20) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    // A full area goes to the sink first; ch, unless eof, then becomes the first byte of the
    // emptied area. Returning eof makes the ostream set badbit.
    if (!flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Shorter pieces are copied by the base class, which calls overflow whenever the area fills;
    // e.g. 1,048,575 bytes are buffered, while 1,048,576 go to the sink after the pending bytes.
    if (n < static_cast<std::streamsize>(buffer_.size())) return std::streambuf::xsputn(s, n);
    // Large pieces go straight through.
    if (!flush() || !put(s, static_cast<size_t>(n))) return 0;
    return n;
  }
  int sync() override { return flush() ? 0 : -1; }
  // Only telling the position is supported: the bytes put so far.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    // Only tellp's query is answered: bytes the sink accepted plus those pending, e.g. one flushed
    // MiB and 10 pending bytes give 1048586.
    if (off != 0 || dir != std::ios_base::cur || (which & std::ios_base::out) == 0) return pos_type(off_type(-1));
    return pos_type(static_cast<off_type>(written_ + static_cast<size_t>(pptr() - pbase())));
  }

 private:
  bool put(const char* s, size_t n) {
    // After the first error no byte reaches the sink and written_ stops growing; an empty piece
    // never calls the sink.
    if (error_ == 0 && n > 0) error_ = sink_(s, n);
    if (error_ == 0) written_ += n;
    return error_ == 0;
  }
  bool flush() {
    const bool ok = put(pbase(), static_cast<size_t>(pptr() - pbase()));
    // The area is reset even on failure, so later bytes are buffered and then dropped.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return ok;
  }
  // Held by reference: the sink must outlive the buffer, as the producer's sink argument does in
  // write_output_stream.
  const output_sink& sink_;
  std::vector<char> buffer_;
  int error_ = 0;
  size_t written_ = 0;
};

}  // namespace

namespace output_detail {

bool fail(std::string& error, const char* what, const std::string& path, int err) {
  error = std::string(what) + " '" + path + "': " + std::strerror(err);
  return false;
}

int run_producer(const producer& produce, const output_sink& sink, std::string& reason) {
  int first_error = 0;
  // After the sink's first error, later calls no longer reach it and return that same error, so a
  // producer that ignores a result only loses its later bytes.
  const output_sink keeping = [&](const void* data, size_t size) {
    if (first_error == 0) first_error = sink(data, size);
    return first_error;
  };
  int result;
  try {
    // An exception becomes -1 with its text in reason, the value produce_failed reads as a worded
    // reason.
    result = produce(keeping, reason);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
    return -1;
  } catch (const std::exception& e) {
    reason = e.what();
    return -1;
  }
  // The sink's error takes precedence over whatever the producer returned.
  if (first_error != 0) return first_error;
  return result;
}

bool produce_failed(std::string& error, const std::string& path, int err, const std::string& reason) {
  // -1 marks a reason in words; any other value is an errno given to strerror.
  if (err == -1) {
    error = "cannot write '" + path + "': " + reason;
    return false;
  }
  return fail(error, "cannot write", path, err);
}

}  // namespace output_detail

bool write_output_stream(const std::string& path, const std::function<bool(std::ostream&, std::string&)>& produce,
                         std::string& error, output_links links) {
  return write_output_file(
      path,
      [&produce](const output_sink& sink, std::string& reason) {
        sink_buffer buffer(sink);
        std::ostream stream(&buffer);
        const bool made = produce(stream, reason);
        // flush calls sync, sending pending bytes; then a sink error comes first, a producer
        // failure second, and any other stream failure, such as a failbit the producer set, is
        // reported as EIO.
        stream.flush();
        if (buffer.error() != 0) return buffer.error();
        if (!made) return -1;
        return stream ? 0 : EIO;
      },
      error, links);
}

bool write_output_file(const std::string& path, std::string_view data, std::string& error, output_links links) {
  // The whole view goes to the sink in one call, and the sink's return is the result.
  return write_output_file(
      path, [data](const output_sink& sink, std::string&) { return sink(data.data(), data.size()); }, error, links);
}

}  // namespace vormap
