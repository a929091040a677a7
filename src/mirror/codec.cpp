/*
 * Translates between the store's values and the byte format of its requests and replies. Numbers
 * are big-endian, texts and blobs carry a 32-bit length in front, and a value starts with a tag
 * byte for its type. Reader moves a position through a body and stops for good at its first error,
 * so callers can chain reads and test the result; Writer appends to one growing buffer that take
 * hands over. Replies start with a status byte, 0 for success, which read_reply removes before the
 * payload readers see the rest.
 */
#include "mirror/codec.h"

#include "mirror/reply_pool.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace norvane::mirror {

namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;
constexpr std::uint32_t kMaxLength = 0x7FFFFFFFu;

// Most significant byte first: 00 00 01 02 is 258. Each byte is widened before the shift, as a
// promoted int could overflow into its sign bit.
std::uint32_t load_u32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint64_t load_u64(const std::uint8_t* p) {
  return (std::uint64_t{load_u32(p)} << 32) | load_u32(p + 4);
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes
// there do not start one. For an invalid start, `bad` receives how many
// bytes form its maximal ill-formed subpart (replaced by one U+FFFD).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t need = 0;
  // Bounds for the second byte. The branches below narrow them to refuse overlong forms (E0, F0),
  // surrogates (ED) and code points above U+10FFFF (F4). For E2 82 41 the third byte is out of
  // range, so `bad` is 2 and the "A" is kept for the next call.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      bad = j - i;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < lo || c > hi) {
      bad = j - i;
      return 0;
    }
    // The narrowed bounds hold for the second byte only.
    lo = 0x80, hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::size_t i = 0;
  std::size_t bad = 0;
  // Fast path: most text is valid and is copied as it is.
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8_sequence(s, i, bad);
    if (n == 0) break;
    i += n;
  }
  if (i == s.size()) return std::string(s);

  // The checked prefix is copied whole, and the slow loop goes on from the first bad byte.
  std::string out(s.substr(0, i));
  // A replacement takes three bytes, so a single bad byte adds two; the extra 8 cover four of them
  // before the string has to grow.
  out.reserve(s.size() + 8);
  while (i < s.size()) {
    std::size_t n = utf8_sequence(s, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// ---- Reader ----

bool Reader::fail(const char* message) {
  // Keeps the first error, which names the real cause; later ones would only follow from it.
  // Moving to the end leaves nothing to read.
  if (error_.message.empty()) error_ = StoreError{message, 1, -1};
  pos_ = data_.size();
  return false;
}

bool Reader::take(std::size_t n, const std::uint8_t*& out) {
  // Needed besides the size check: after an error nothing remains, yet a take of 0 bytes would
  // still succeed.
  if (!error_.message.empty()) return false;
  if (remaining() < n) return fail("short payload");
  out = data_.data() + pos_;
  pos_ += n;
  return true;
}

bool Reader::u8(std::uint8_t& out) {
  const std::uint8_t* p = nullptr;
  if (!take(1, p)) return false;
  out = *p;
  return true;
}

bool Reader::u32(std::uint32_t& out) {
  const std::uint8_t* p = nullptr;
  if (!take(4, p)) return false;
  out = load_u32(p);
  return true;
}

bool Reader::length(std::uint32_t& out) {
  if (!u32(out)) return false;
  // Compared with what is left after the length field itself, so a caller never allocates for
  // bytes that are not there.
  if ((out & kTopBit) != 0 || out > remaining()) return fail("bad length");
  return true;
}

bool Reader::text(std::string& out) {
  std::uint32_t n;
  const std::uint8_t* p = nullptr;
  if (!length(n) || !take(n, p)) return false;
  out = utf8_lossy(std::string_view(reinterpret_cast<const char*>(p), n));
  return true;
}

// Reads the tag, then the bytes it calls for. `out` is assigned only when the whole value has been
// read.
bool Reader::value(SqlValue& out) {
  std::uint8_t tag;
  if (!u8(tag)) return false;
  const std::uint8_t* p = nullptr;
  switch (tag) {
    case 0:
      out = std::monostate{};
      return true;
    case 1:
      if (!take(8, p)) return false;
      out = static_cast<std::int64_t>(load_u64(p));
      return true;
    case 2:
      if (!take(8, p)) return false;
      out = std::bit_cast<double>(load_u64(p));
      return true;
    case 3: {
      std::string s;
      if (!text(s)) return false;
      out = std::move(s);
      return true;
    }
    case 4: {
      std::uint32_t n;
      if (!length(n) || !take(n, p)) return false;
      out = Bytes(p, p + n);
      return true;
    }
    default:
      return fail("bad value tag");
  }
}

bool Reader::statement(Statement& out) {
  std::uint8_t prepared;
  if (!u8(prepared)) return false;
  // Other values are refused rather than taken as true, which exposes a body that is out of step.
  if (prepared > 1) return fail("bad statement");
  out.prepared = prepared == 1;
  if (!text(out.sql)) return false;
  std::uint32_t n;
  if (!u32(n)) return false;
  if ((n & kTopBit) != 0) return fail("bad count");
  out.params.clear();
  // Each value takes at least one byte, so a count beyond the rest of the
  // body fails on its first missing tag; never reserve more than that.
  out.params.reserve(std::min<std::size_t>(n, remaining()));
  for (std::uint32_t k = 0; k < n; ++k) {
    SqlValue v;
    if (!value(v)) return false;
    out.params.push_back(std::move(v));
  }
  return true;
}

// Unlike length, this does not compare the number with the bytes left, so callers must bound what
// they reserve for it.
bool Reader::count(std::int32_t& out) {
  std::uint32_t n;
  if (!u32(n)) return false;
  out = static_cast<std::int32_t>(n);
  if (out < 0) return fail("bad count");
  return true;
}

// ---- Writer ----

void Writer::u32(std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out_.insert(out_.end(), b, b + 4);
}

void Writer::i64(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  u32(static_cast<std::uint32_t>(u >> 32));
  u32(static_cast<std::uint32_t>(u));
}

// Sends the bit pattern, so negative zero and NaN payloads survive the trip.
void Writer::f64(double v) { i64(std::bit_cast<std::int64_t>(v)); }

void Writer::length(std::size_t n) { u32(n > kMaxLength ? kMaxLength : static_cast<std::uint32_t>(n)); }

void Writer::make_room(std::size_t n) {
  // Starting from an empty buffer, 1,000 bytes of text need 1,004, and 1,004 + 125 + 64 = 1,193
  // are reserved. The added eighth stops at 1 MiB, and doubling the old capacity keeps repeated
  // growth cheap.
  const std::size_t need = out_.size() + n;
  if (need <= out_.capacity()) return;
  // Room for the small items that usually follow (the next row's tags and
  // numbers): without it the first of them would double a large buffer and
  // copy everything written so far.
  const std::size_t want = std::max(need + std::min<std::size_t>(need / 8, std::size_t{1} << 20) + 64, out_.capacity() * 2);
  if (want >= kPooledReplyBytes) {
    Bytes warm = take_reply_buffer(want);
    // What was written moves into the pooled buffer, and the swap leaves the old storage in `warm`
    // to be given back. A pooled buffer that is too small is dropped, and out_ grows by itself.
    if (warm.capacity() >= want) {
      warm.assign(out_.begin(), out_.end());
      out_.swap(warm);
      give_back_reply_buffer(std::move(warm));
      return;
    }
  }
  out_.reserve(want);
}

void Writer::text(std::string_view s) {
  make_room(4 + s.size());
  length(s.size());
  out_.insert(out_.end(), s.begin(), s.end());
}

void Writer::blob(ByteView b) {
  make_room(4 + b.size());
  length(b.size());
  out_.insert(out_.end(), b.begin(), b.end());
}

void Writer::value(const SqlValue& v) {
  // The variant's index doubles as the tag that Reader::value expects, so the order of SqlValue's
  // alternatives is part of the format.
  switch (v.index()) {
    case 0:
      u8(0);
      break;
    case 1:
      u8(1);
      i64(std::get<1>(v));
      break;
    case 2:
      u8(2);
      f64(std::get<2>(v));
      break;
    case 3:
      u8(3);
      text(std::get<3>(v));
      break;
    case 4:
      u8(4);
      blob(std::get<4>(v));
      break;
  }
}

void Writer::statement(const Statement& s) {
  u8(s.prepared ? 1 : 0);
  text(s.sql);
  length(s.params.size());
  for (const auto& v : s.params) value(v);
}

// Overwrites four bytes in place, for a number known only after later data was written. All four
// must already exist, as nothing is appended.
void Writer::patch_u32(std::size_t offset, std::uint32_t v) {
  out_[offset] = static_cast<std::uint8_t>(v >> 24);
  out_[offset + 1] = static_cast<std::uint8_t>(v >> 16);
  out_[offset + 2] = static_cast<std::uint8_t>(v >> 8);
  out_[offset + 3] = static_cast<std::uint8_t>(v);
}

// ---- Replies and requests ----

Bytes ok_reply() { return Bytes{0}; }

Bytes open_reply(std::string_view session, std::string_view store_id) {
  Writer w;
  w.u8(0);
  w.text(session);
  w.text(store_id);
  return w.take();
}

// Status 1, code, message, index: read_reply depends on this order.
Bytes error_reply(const StoreError& error) {
  Writer w;
  w.u8(1);
  w.i32(error.code);
  w.text(error.message);
  w.i32(error.index);
  return w.take();
}

Bytes statement_request(std::string_view session, const Statement& statement) {
  Writer w;
  w.text(session);
  w.statement(statement);
  return w.take();
}

Bytes batch_request(std::string_view session, const std::vector<Statement>& statements) {
  Writer w;
  w.text(session);
  w.u32(static_cast<std::uint32_t>(statements.size()));
  for (const auto& s : statements) w.statement(s);
  return w.take();
}

Reply read_reply(ByteView body) {
  Reply r;
  if (body.empty()) {
    r.error = StoreError{"empty response", -1, -1};
    return r;
  }
  if (body[0] == 0) {
    r.ok = true;
    r.payload = body.subspan(1);
    return r;
  }
  // A field that is cut off reads as 0, so a truncated error reply still comes out as an error
  // instead of failing to parse.
  auto at = [&](std::size_t off) -> std::uint32_t {
    return off + 4 <= body.size() ? load_u32(body.data() + off) : 0;
  };
  r.error.code = static_cast<std::int32_t>(at(1));
  std::size_t len = at(5);
  // The message starts at 9, after the status, code and length. For "no" the end is 11 and the
  // index is read from bytes 11 to 14. A length beyond the body is cut to what is there, which
  // leaves no index and gives -1.
  std::size_t end = std::min(body.size(), 9 + len);
  if (end > 9)
    r.error.message = utf8_lossy(std::string_view(reinterpret_cast<const char*>(body.data()) + 9, end - 9));
  r.error.index = end + 4 <= body.size() ? static_cast<std::int32_t>(load_u32(body.data() + end)) : -1;
  return r;
}

std::optional<OpenReply> read_open_reply(ByteView payload) {
  Reader r(payload);
  OpenReply out;
  if (!r.text(out.session) || !r.text(out.store_id)) return std::nullopt;
  return out;
}

// Expects the payload without its status byte: column count, row count, then the values row by
// row. One bad value discards the whole result.
std::optional<RowsReply> read_rows_reply(ByteView payload) {
  Reader r(payload);
  RowsReply out;
  std::uint32_t rows;
  if (!r.u32(out.columns) || !r.u32(rows)) return std::nullopt;
  // Every value takes at least its tag byte, and a row without columns is
  // never sent: counts that cannot fit in the bytes left are refused before
  // anything is reserved for them.
  if (std::uint64_t{rows} * std::max<std::uint64_t>(out.columns, 1) > r.remaining()) return std::nullopt;
  out.rows.reserve(rows);
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::vector<SqlValue> row(out.columns);
    for (auto& v : row)
      if (!r.value(v)) return std::nullopt;
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace norvane::mirror
