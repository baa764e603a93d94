// MD5 against the test suite of RFC 1321, HMAC-MD5 against the cases of
// RFC 2202, and the CRAM-MD5 answer of RFC 2195.
#include <gtest/gtest.h>

#include <string>

#include "net/md5.h"
#include "net/mime.h"

namespace {

std::string hex(const uint8_t digest[MD5_DIGEST_SIZE])
{
  // Holds two hex characters per digest byte plus the terminating zero that the std::string
  // conversion relies on.
  char text[2 * MD5_DIGEST_SIZE + 1];
  md5_hex(digest, text);
  return text;
}

std::string md5Of(const std::string &text)
{
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(text.data(), text.size(), digest);
  return hex(digest);
}

std::string hmacOf(const std::string &key, const std::string &message)
{
  uint8_t digest[MD5_DIGEST_SIZE];
  hmac_md5(key.data(), key.size(), message.data(), message.size(), digest);
  return hex(digest);
}

TEST(Md5, Rfc1321Suite)
{
  struct Case {
    const char *text, *digest;
  } cases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // Each text hashed in one call with md5_digest and compared with its expected digest.
  for (const Case &c : cases)
    EXPECT_EQ(md5Of(c.text), c.digest) << '"' << c.text << '"';
}

// Padding lands differently for every length around a block boundary, and
// the digest must not depend on how the input is cut into pieces.
TEST(Md5, PiecesGiveTheDigestOfTheWhole)
{
  // Bytes come from i * 7 + 3 cut to a char, which makes 300 bytes without a repeating short
  // pattern.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += (char)(i * 7 + 3);
  // A message of 55 bytes still fits the padding byte and the 8-byte length into one 64-byte
  // block, while 56 needs a second block. The other lengths sit at the same points around 64 and
  // 128.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    std::string whole = md5Of(text.substr(0, length));
    // Cuts step by 13 and include 0, so the first md5_add is sometimes empty and a cut can fall
    // anywhere inside a block.
    for (size_t cut = 0; cut <= length; cut += 13) {
      Md5 md5;
      md5_begin(&md5);
      md5_add(&md5, text.data(), cut);
      md5_add(&md5, text.data() + cut, length - cut);
      uint8_t digest[MD5_DIGEST_SIZE];
      md5_end(&md5, digest);
      EXPECT_EQ(hex(digest), whole) << length << " cut at " << cut;
    }
  }
}

TEST(HmacMd5, Rfc2202Cases)
{
  // The key is the bytes 1 through 25, in order.
  std::string counting;
  for (int i = 1; i <= 25; ++i)
    counting += (char)i;
  struct Case {
    std::string key, data;
    const char *digest;
  } cases[] = {
    {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
    {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
    {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
    {counting, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
    {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
    {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
     "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    {std::string(80, '\xaa'),
     "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
     "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hmacOf(c.key, c.data), c.digest) << c.data;
}

// The whole exchange: the challenge as the server sends it, the answer as
// the client sends it back.
TEST(HmacMd5, CramMd5AnswerOfRfc2195)
{
  std::string challenge = "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
  // The decoded challenge is the HMAC message. The answer is the user name, a blank and the
  // lowercase hex digest, and the whole answer is then base64 encoded.
  std::string answer = "tim " + hmacOf("tanstaaftanstaaf",
                                       mail_base64_decode(challenge.data(), challenge.size()));
  EXPECT_EQ(mail_base64_encode(answer.data(), answer.size()),
            "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

}  // namespace
