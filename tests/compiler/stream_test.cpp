/*
 * Tests the compiler's byte streams directly, each opened on the harness's machine. Text streams
 * are checked for push-back and rewind, and memory streams for writes through js_stream_format and
 * js_stream_write. File streams are written, closed and read back.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "compiler/stream.h"
#include "tests/compiler/compiler_harness.h"

namespace {

class StreamTest : public ::testing::Test {
protected:
  CompilerHarness harness;
};

TEST_F(StreamTest, TextReadsPushBackAndRewind)
{
  JsStream *stream = js_stream_open_text(harness.vm(), "ab");
  EXPECT_STREQ(stream->name, "string");
  EXPECT_EQ(js_stream_read(stream), 'a');
  // Pushed-back characters come out last-in first-out, ahead of the rest of the text.
  js_stream_unread(stream, 'x');
  js_stream_unread(stream, 'y');
  EXPECT_EQ(js_stream_read(stream), 'y');
  EXPECT_EQ(js_stream_read(stream), 'x');
  EXPECT_EQ(js_stream_read(stream), 'b');
  // End of input reads as 0, and keeps reading as 0 until a rewind goes back to the first
  // character.
  EXPECT_EQ(js_stream_read(stream), 0);
  EXPECT_EQ(js_stream_read(stream), 0);
  js_stream_rewind(stream);
  EXPECT_EQ(js_stream_read(stream), 'a');
}

TEST_F(StreamTest, TypeLettersWriteTheirFormats)
{
  JsStream *stream = js_stream_open_memory(harness.vm());
  double half = 0.5;
  // The expected bytes show what each letter writes. "a" writes -12 as decimal text, "i" writes
  // two big-endian bytes, "l" four, and "c" one. "x" writes a four-byte big-endian length and then
  // the bytes, while "b" writes its bytes alone, using the count argument. "f" prints six
  // decimals, and "d" writes the double's eight bytes in host order.
  js_stream_format(stream, "sasilcxbf", "t", -12, "|", 0x0102, 0x01020304u, 0xAB, "xyz", 3u,
                   "!?", 2u, 1.25);
  js_stream_format(stream, "d", half);
  std::string expected = "t-12|";
  expected += std::string("\x01\x02", 2) + std::string("\x01\x02\x03\x04", 4) + "\xAB" +
              std::string("\0\0\0\3xyz", 7) + "!?" + "1.250000";
  expected.append((const char *)&half, 8);
  EXPECT_EQ(std::string((const char *)stream->data, stream->length), expected);
}

TEST_F(StreamTest, MemoryGrowsForLargeWrites)
{
  JsStream *stream = js_stream_open_memory(harness.vm());
  std::string block(1000, 'q');
  for (int i = 0; i < 3000; i++)
    js_stream_write(stream, block.data(), (uint32_t)block.size());
  // 3000 writes of 1000 bytes make 3000000, so the last byte sits at index 2999999.
  EXPECT_EQ(stream->length, 3000000u);
  EXPECT_EQ(stream->data[2999999], 'q');
}

TEST_F(StreamTest, FilesReadInBlocksAndWrite)
{
  std::string path = harness.temp_path("stream.bin");
  JsStream *out = js_stream_open_write_file(harness.vm(), path.c_str());
  ASSERT_NE(out, nullptr);
  std::string text;
  for (int i = 0; i < 10000; i++)
    text += (char)('a' + i % 26);
  js_stream_write(out, text.data(), (uint32_t)text.size());
  js_stream_close(out);

  JsStream *in = js_stream_open_read_file(harness.vm(), path.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(std::string(in->name), path);
  std::string read;
  for (int ch = js_stream_read(in); ch; ch = js_stream_read(in))
    read += (char)ch;
  EXPECT_EQ(read, text);
  EXPECT_EQ(js_stream_read(in), 0);
  js_stream_rewind(in);
  EXPECT_EQ(js_stream_read(in), 'a');
  js_stream_close(in);
  EXPECT_EQ(js_stream_open_read_file(harness.vm(), harness.temp_path("none").c_str()), nullptr);
}

}  // namespace
