// The binary format of storage request and reply bodies. All integers are
// big-endian; every length and count is a uint32 below 2^31.
//
//   value      tag byte: 0 null, 1 int64, 2 float64, 3 text, 4 blob
//              (text and blob: uint32 length, then the bytes)
//   statement  byte prepared (0 script, 1 single prepared), text sql,
//              uint32 count, that many values
//   requests   open: empty; run/rows: text session, statement;
//              batch: text session, uint32 count, statements
//   replies    0 (run, batch) | 0 session store_id (open)
//              | 0 cols rows values... (rows) | 1 int32 code text int32 index
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norvane::mirror {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// null, integer, real, text (UTF-8), blob: in tag order 0..4.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

struct Statement {
  bool prepared = false;
  std::string sql;
  std::vector<SqlValue> params;
};

// An error reply: SQLite's extended result code, or 1 for failures found
// before or around SQLite; `index` is the failing statement of a batch.
struct StoreError {
  std::string message;
  std::int32_t code = 1;
  std::int32_t index = -1;
};

// Decodes UTF-8, replacing each invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Reads a request body. Each read returns false on failure and leaves the
// reason in error(); reads after a failure keep failing.
class Reader {
 public:
  explicit Reader(ByteView body) : data_(body) {}

  bool u8(std::uint8_t& out);
  bool u32(std::uint32_t& out);
  bool text(std::string& out);
  bool value(SqlValue& out);
  bool statement(Statement& out);
  // A batch's statement count: a uint32 taken as signed; negative is refused.
  bool count(std::int32_t& out);

  const StoreError& error() const { return error_; }
  std::size_t remaining() const { return data_.size() - pos_; }

 private:
  bool fail(const char* message);
  bool length(std::uint32_t& out);
  bool take(std::size_t n, const std::uint8_t*& out);

  ByteView data_;
  std::size_t pos_ = 0;
  StoreError error_;
};

// Appends to a body. Lengths of 2^31 or more are written as 0x7FFFFFFF.
class Writer {
 public:
  Writer() = default;

  void u8(std::uint8_t v) { out_.push_back(v); }
  void u32(std::uint32_t v);
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void i64(std::int64_t v);
  void f64(double v);
  void text(std::string_view s);
  void blob(ByteView b);
  void value(const SqlValue& v);
  void statement(const Statement& s);

  // Overwrites a uint32 written earlier at `offset`.
  void patch_u32(std::size_t offset, std::uint32_t v);
  std::size_t size() const { return out_.size(); }
  Bytes& bytes() { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  void length(std::size_t n);
  // Grows the buffer for `n` more bytes; large bodies go into a warm kept
  // buffer when there is one (mirror/reply_pool.h).
  void make_room(std::size_t n);
  Bytes out_;
};

// Replies.
Bytes ok_reply();
Bytes open_reply(std::string_view session, std::string_view store_id);
Bytes error_reply(const StoreError& error);

// Requests, as the page's worker sends them.
Bytes statement_request(std::string_view session, const Statement& statement);
Bytes batch_request(std::string_view session, const std::vector<Statement>& statements);

// A reply read the way the page's worker reads it: an empty body is the
// error "empty response"; an error reply too short for its index has -1.
struct Reply {
  bool ok = false;
  StoreError error;
  ByteView payload;  // after the status byte, on success
};
Reply read_reply(ByteView body);

// The payload of an "open" reply.
struct OpenReply {
  std::string session;
  std::string store_id;
};
std::optional<OpenReply> read_open_reply(ByteView payload);

// The payload of a "rows" reply.
struct RowsReply {
  std::uint32_t columns = 0;
  std::vector<std::vector<SqlValue>> rows;
};
std::optional<RowsReply> read_rows_reply(ByteView payload);

}  // namespace norvane::mirror
