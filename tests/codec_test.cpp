/*
 * Pins the storage wire format byte by byte, and the messages given for bodies that break it.
 * Bodies come from two sources: hand-written bytes, which fix the layout independently of the
 * codec, and the codec's own writers, whose output is read back. A body is read strictly front to
 * back, so reads have to follow the order of the writes. Replies are taken apart in two steps:
 * read_reply handles the status byte and error fields, and the payload then goes to the reader for
 * that operation.
 */
#include <gtest/gtest.h>

#include "mirror/codec.h"

using namespace norvane::mirror;

namespace {

// Takes ints so that literals such as 0xFF need no cast. The cast keeps only the low eight bits,
// so list values have to stay within 0 to 255.
Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives the bare bytes without a length field, so a case writes the four length bytes itself and
// can make them wrong.
Bytes str(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Codec, RepliesHaveTheirExactBytes) {
  EXPECT_EQ(ok_reply(), B({0}));
  // The session comes before the store id.
  EXPECT_EQ(open_reply("0123456789abcdef", "ab"),
            cat({B({0, 0, 0, 0, 16}), str("0123456789abcdef"), B({0, 0, 0, 2}), str("ab")}));
  // The code 2067 is 0x0813, hence 0, 0, 8, 0x13 after the status byte 1. The message length 6
  // follows, then the text, then the index, where -1 is four 0xFF bytes.
  EXPECT_EQ(error_reply(StoreError{"UNIQUE", 2067, -1}),
            cat({B({1, 0, 0, 0x08, 0x13, 0, 0, 0, 6}), str("UNIQUE"), B({0xFF, 0xFF, 0xFF, 0xFF})}));
  EXPECT_EQ(error_reply(StoreError{"x", 1, 2}), B({1, 0, 0, 0, 1, 0, 0, 0, 1, 'x', 0, 0, 0, 2}));
}

TEST(Codec, ValuesAreTaggedBigEndian) {
  Writer w;
  w.value(SqlValue{});
  w.value(SqlValue{std::int64_t{-2}});
  w.value(SqlValue{1.0});
  w.value(SqlValue{std::string("hi")});
  w.value(SqlValue{Bytes{0xAB}});
  // Null is its tag alone. The integer -2 is eight bytes of two's complement ending in 0xFE, and
  // 1.0 is the IEEE double 0x3FF0000000000000. Text and blobs share one layout and differ only in
  // tag 3 or 4.
  EXPECT_EQ(w.take(), B({0,                                       //
                         1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,  //
                         2, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,         //
                         3, 0, 0, 0, 2, 'h', 'i',                 //
                         4, 0, 0, 0, 1, 0xAB}));
}

TEST(Codec, StatementsAndBatchesRoundTrip) {
  // The integer is 2^53 - 1, the largest below which a double still holds every integer exactly,
  // and the accented letter takes more than one byte in UTF-8, so a length counted in characters
  // would fail here.
  std::vector<Statement> batch = {
      {true, "INSERT INTO t VALUES (?, ?, ?, ?, ?)",
       {SqlValue{}, std::int64_t{9007199254740991}, -0.5, std::string("é"), Bytes{}}},
      {false, "CREATE TABLE t (a)", {}},
  };
  Bytes body = batch_request("s", batch);
  Reader r(body);
  std::string session;
  std::int32_t n = 0;
  ASSERT_TRUE(r.text(session) && r.count(n));
  EXPECT_EQ(session, "s");
  ASSERT_EQ(n, 2);
  for (const auto& expected : batch) {
    Statement s;
    ASSERT_TRUE(r.statement(s)) << r.error().message;
    EXPECT_EQ(s.prepared, expected.prepared);
    EXPECT_EQ(s.sql, expected.sql);
    EXPECT_EQ(s.params, expected.params);
  }
  // Nothing may be left over: a statement that consumed too few bytes could otherwise go unnoticed
  // when it is the last one.
  EXPECT_EQ(r.remaining(), 0u);
}

struct ReadCase {
  const char* name;
  Bytes body;
  const char* message;
};

TEST(Codec, StatementReadingErrors) {
  // Lets the later cases get past the SQL to the value count and the values. A statement is the
  // prepared byte, the SQL length and text, the value count, then the tagged values.
  const Bytes sql = B({0, 0, 0, 0});  // empty SQL text
  const std::vector<ReadCase> cases = {
      {"no prepared byte", {}, "short payload"},
      {"prepared byte 2", B({2}), "bad statement"},
      {"prepared byte 255", B({255, 0, 0, 0, 0, 0, 0, 0, 0}), "bad statement"},
      {"sql length cut short", B({1, 0, 0, 0}), "short payload"},
      {"sql length top bit", B({1, 0x80, 0, 0, 0}), "bad length"},
      {"sql longer than body", B({1, 0, 0, 0, 5, 'a'}), "bad length"},
      {"value count cut short", cat({B({1}), sql, B({0, 0})}), "short payload"},
      {"value count top bit", cat({B({1}), sql, B({0x80, 0, 0, 1})}), "bad count"},
      {"missing value tag", cat({B({1}), sql, B({0, 0, 0, 1})}), "short payload"},
      {"fewer values than counted", cat({B({1}), sql, B({0, 0, 0, 2, 0})}), "short payload"},
      {"value tag 5", cat({B({1}), sql, B({0, 0, 0, 1, 5})}), "bad value tag"},
      {"integer of 7 bytes", cat({B({1}), sql, B({0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0})}), "short payload"},
      {"real of 3 bytes", cat({B({1}), sql, B({0, 0, 0, 1, 2, 0, 0, 0})}), "short payload"},
      {"text length cut short", cat({B({1}), sql, B({0, 0, 0, 1, 3, 0, 0})}), "short payload"},
      {"text longer than body", cat({B({1}), sql, B({0, 0, 0, 1, 3, 0, 0, 0, 9, 'x'})}), "bad length"},
      {"blob length top bit", cat({B({1}), sql, B({0, 0, 0, 1, 4, 0xFF, 0xFF, 0xFF, 0xFF})}), "bad length"},
  };
  // An incomplete length field is a "short payload", while a complete one that asks for more than
  // remains is a "bad length". So {1, 0, 0, 0} has only three length bytes and is short, but {1,
  // 0, 0, 0, 5, 'a'} claims five bytes with one left.
  for (const auto& c : cases) {
    Reader r(c.body);
    Statement s;
    EXPECT_FALSE(r.statement(s)) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_EQ(r.error().code, 1) << c.name;
    EXPECT_EQ(r.error().index, -1) << c.name;
  }
}

TEST(Codec, ScriptValuesAreStillRead) {
  // prepared 0 ignores its values, but they are part of the body.
  Bytes body = cat({B({0, 0, 0, 0, 1, 'x', 0, 0, 0, 1, 9})});
  // The bytes are prepared 0, SQL length 1, 'x', value count 1 and tag 9. Skipping the values
  // would accept this body and leave the next statement of a batch starting in the wrong place.
  Reader r(body);
  Statement s;
  EXPECT_FALSE(r.statement(s));
  EXPECT_EQ(r.error().message, "bad value tag");
}

TEST(Codec, BatchCount) {
  const std::vector<ReadCase> cases = {
      {"cut short", B({0, 0}), "short payload"},
      {"negative", B({0x80, 0, 0, 0}), "bad count"},
      {"minus one", B({0xFF, 0xFF, 0xFF, 0xFF}), "bad count"},
  };
  for (const auto& c : cases) {
    Reader r(c.body);
    std::int32_t n;
    EXPECT_FALSE(r.count(n)) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
  Bytes zero = B({0, 0, 0, 0});
  Reader r(zero);
  // Starts at -1 so that the 0 checked below has to come from the body.
  std::int32_t n = -1;
  EXPECT_TRUE(r.count(n));
  EXPECT_EQ(n, 0);
}

TEST(Codec, FirstErrorIsKept) {
  Bytes body = B({0, 0});
  Reader r(body);
  std::uint32_t v;
  std::string s;
  EXPECT_FALSE(r.u32(v));
  EXPECT_FALSE(r.text(s));
  EXPECT_EQ(r.error().message, "short payload");
}

TEST(Codec, InvalidUtf8IsReplaced) {
  // A cut-off but so far valid sequence becomes one replacement, while bytes that can't belong
  // together get one each: 0xED allows only 0x80 to 0x9F next, so ED A0 80 gives three. The
  // literal "a\xFF" "b" is split because the hex escape would otherwise take in the b.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\uFFFD" "b"},
      {"\xE2\x82", "\uFFFD"},                         // cut-off sequence: one replacement
      {"\xF0\x9F\x98x", "\uFFFDx"},                  // cut off before another character
      {"\xC0\xAF", "\uFFFD\uFFFD"},                   // overlong form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},         // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\x80", "\uFFFD\uFFFD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << in;

  Writer w;
  // The round trip fixes only that the text is valid once read, whichever side does the replacing.
  w.text("a\xFF");
  Bytes body = w.take();
  Reader r(body);
  std::string s;
  ASSERT_TRUE(r.text(s));
  EXPECT_EQ(s, "a\uFFFD");
}

TEST(Codec, WorkerSideReplyReading) {
  auto empty = read_reply({});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error.message, "empty response");
  EXPECT_EQ(empty.error.code, -1);

  Bytes full = error_reply(StoreError{"boom", 19, 3});
  auto r = read_reply(full);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.code, 19);
  EXPECT_EQ(r.error.message, "boom");
  EXPECT_EQ(r.error.index, 3);

  // The full reply is 1 + 4 + 4 + 4 + 4 = 17 bytes. Cutting it to 13 removes just the index, which
  // then reads as -1 while the message survives.
  full.resize(full.size() - 4);  // no trailing index
  r = read_reply(full);
  EXPECT_EQ(r.error.message, "boom");
  EXPECT_EQ(r.error.index, -1);

  // Reading an "open" reply the wrong way round gets the session as the id.
  Bytes open = open_reply("sess", "store");
  auto o = read_open_reply(read_reply(open).payload);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->session, "sess");
  EXPECT_EQ(o->store_id, "store");
}

// Every value takes at least its tag byte, so counts can be checked against the bytes left before
// anything is reserved. Counts of 3 and 1 need three bytes and are refused with two left; a zero
// count beside a huge one is refused as well, although their product is zero.
TEST(Codec, RowsReplyCountsMustFitTheBody) {
  // Two rows of two values read back.
  auto two = read_rows_reply(cat({B({0, 0, 0, 2, 0, 0, 0, 2}), B({1, 0, 0, 0, 0, 0, 0, 0, 7, 0}), B({0, 0})}));
  ASSERT_TRUE(two);
  ASSERT_EQ(two->rows.size(), 2u);
  EXPECT_EQ(two->rows[0][0], SqlValue{std::int64_t{7}});
  EXPECT_TRUE(read_rows_reply(B({0, 0, 0, 0, 0, 0, 0, 0})));  // no columns, no rows

  // Ten-byte bodies whose counts ask for billions of values are refused
  // without reserving room for them.
  for (const auto& counts : {B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}), B({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}),
                             B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), B({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
                             B({0, 0, 0, 3, 0, 0, 0, 1})})
    EXPECT_FALSE(read_rows_reply(cat({counts, B({0, 0})})));
}

}  // namespace
