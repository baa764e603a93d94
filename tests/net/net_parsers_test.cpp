// What the internet functions send and read back: the echo request and
// reply, the MX query and answer, the DNS server list of the DHCP device.
// The readers get replies of every damaged form and must stay inside them:
// each case is copied into a buffer of exactly its length, so that ASan
// catches a read past the end.
#include "net/net_parsers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the reply into a vector of exactly its size, so a read past the end falls outside the
// allocation. An empty reply is passed as a null pointer with length 0.
std::vector<MxRecord> readMx(const Bytes &answer) {
  Bytes exact(answer);
  return net_read_mx_answer(exact.empty() ? nullptr : exact.data(), exact.size());
}

// Writes records as "preference:name" joined by single blanks, so an empty list gives "" and each
// test compares a whole answer as one string.
std::string describe(const std::vector<MxRecord> &records) {
  std::string text;
  for (const MxRecord &record : records)
    text += (text.empty() ? "" : " ") + std::to_string(record.preference) + ":" + record.name;
  return text;
}

// A DNS message written by hand: names as labels or pointers, records with
// their data length stated or given.
struct Message {
  Bytes bytes;
  explicit Message(uint16_t questions, uint16_t answers) {
    // The question count goes in byte 5 and the answer count in byte 7, each as the low byte of a
    // 16-bit count, so only counts up to 255 can be written.
    bytes = {0x56, 0x43, 0x81, 0x80, 0, uint8_t(questions), 0, uint8_t(answers), 0, 0, 0, 0};
  }
  size_t size() const { return bytes.size(); }
  Message &raw(const Bytes &more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  // Appends high byte first, so 15 becomes 00 0F.
  Message &u16(uint16_t value) { return raw({uint8_t(value >> 8), uint8_t(value)}); }
  // labels of a dotted text; then a pointer to `pointer` or the root
  Message &name(const std::string &text, int pointer = -1) {
    size_t start = 0;
    while (start < text.size()) {
      size_t dot = text.find('.', start);
      if (dot == std::string::npos) dot = text.size();
      // Each label is its length byte and then its characters, so a dotted text of n characters
      // takes n+1 bytes; "mx1" becomes 03 'm' 'x' '1'. An empty text writes no label.
      bytes.push_back(uint8_t(dot - start));
      bytes.insert(bytes.end(), text.begin() + long(start), text.begin() + long(dot));
      start = dot + 1;
    }
    // The pointer sets the top two bits and spreads the offset over 14 bits. Because >> binds
    // before |, 0x3FFF gives FF FF. No root byte follows a pointer.
    if (pointer >= 0) return raw({uint8_t(0xC0 | pointer >> 8), uint8_t(pointer)});
    bytes.push_back(0);
    return *this;
  }
  // Type 15 is MX and class 1 is IN.
  Message &question(const std::string &text) { return name(text).u16(15).u16(1); }
  // owner as a pointer to the question's name, then the record header
  Message &header(uint16_t type, uint16_t dataLength) {
    // The fixed part is 12 bytes (owner 2, type 2, class 2, TTL 4, data length 2). The tests count
    // on this when they compute where a record's data starts.
    return raw({0xC0, 12}).u16(type).u16(1).raw({0, 0, 0x0E, 0x10}).u16(dataLength);
  }
  Message &mx(uint16_t preference, const std::string &exchange, int pointer = -1) {
    // Two bytes for the preference, n+1 for the labels of a non-empty exchange, then 2 for a
    // pointer or 1 for the root. "mail.other.net" gives 2+14+1+1 = 18.
    size_t length = 2 + exchange.size() + (exchange.empty() ? 0 : 1) + (pointer >= 0 ? 2 : 1);
    return header(15, uint16_t(length)).u16(preference).name(exchange, pointer);
  }
};

TEST(EchoRequest, HoldsTheFieldsInMachineOrderAndChecksOut) {
  uint8_t request[ECHO_REQUEST_SIZE];
  net_build_echo_request(request, 0x1234, 2, 0xA1B2C3D4);
  // Type 8 with code 0 is an echo request.
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(request[1], 0);
  // Bytes 4 to 11 hold the identifier, the sequence and the timestamp, low byte first. Bytes 2 and
  // 3 hold the checksum, which is checked below.
  EXPECT_EQ(Bytes(request + 4, request + 12), (Bytes{0x34, 0x12, 2, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
  // The data after the 12-byte header counts up from 32.
  for (int i = 0; i < ECHO_DATA_SIZE; ++i) EXPECT_EQ(request[12 + i], 32 + i);
  // a message that carries its checksum sums to zero
  EXPECT_EQ(net_internet_checksum(request, sizeof request), 0);
}

TEST(EchoRequest, ChecksumFollowsRfc1071) {
  // the worked example of RFC 1071 (sum 0xDDF2, checksum bytes 22 0D),
  // read here as little-endian words
  const uint8_t words[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  EXPECT_EQ(net_internet_checksum(words, sizeof words), 0x0D22);
  const uint8_t odd[] = {0x01, 0x02, 0x03};
  // An odd last byte is summed as the low byte of a word padded with zero, so 01 02 03 sums 0x0201
  // + 0x0003 before the complement.
  EXPECT_EQ(net_internet_checksum(odd, sizeof odd), uint16_t(~(0x0201 + 0x0003)));
}

Bytes ipPacket(int headerWords, size_t icmpBytes) {
  Bytes packet(size_t(headerWords) * 4 + icmpBytes, 0);
  // The high nibble holds version 4 and the low nibble the header length in 32-bit words.
  // ipPacket(6, n) is a 24-byte header followed by n zero bytes.
  packet[0] = uint8_t(0x40 | headerWords);
  packet[8] = 57;  // TTL
  return packet;
}

TEST(EchoReply, IsReadWhereTheIpHeaderSaysAndOnlyWhenWhole) {
  uint8_t request[ECHO_REQUEST_SIZE];
  net_build_echo_request(request, 0xBEEF, 7, 123456);
  // Type 0 makes the built request an echo reply. The checksum is not recomputed after this
  // change.
  request[0] = 0;
  // Headers of 20, 24 and 60 bytes: the reply must be found where the length nibble says, not at a
  // fixed offset of 20.
  for (int words : {5, 6, 15}) {
    Bytes packet = ipPacket(words, 0);
    packet.insert(packet.end(), request, request + sizeof request);
    EchoReply reply{};
    ASSERT_EQ(net_read_echo_reply(packet.data(), packet.size(), &reply), 1) << words;
    EXPECT_EQ(reply.ttl, 57);
    EXPECT_EQ(reply.type, 0);
    EXPECT_EQ(reply.identifier, 0xBEEF);
    EXPECT_EQ(reply.sequence, 7);
    EXPECT_EQ(reply.timestamp, 123456u);
  }
  // A reply is read only when the IP header is followed by 12 ICMP bytes, which end with the
  // timestamp. With 6 words, 24 + 8 bytes fall 4 short. A length nibble of 4 (16 bytes) or a
  // version nibble of 6 is refused.
  struct Case {
    const char *what;
    Bytes packet;
    int read;
  } cases[] = {
      {"header and the 12 bytes up to the timestamp", ipPacket(5, 12), 1},
      {"one byte short of the timestamp", ipPacket(5, 11), 0},
      {"options with the message cut short", ipPacket(6, 8), 0},
      {"header length below 20 bytes", ipPacket(4, 40), 0},
      {"not IPv4", [] { Bytes p = ipPacket(5, 20); p[0] = 0x65; return p; }(), 0},
      {"shorter than an IP header", Bytes(19, 0x45), 0},
      {"nothing", Bytes(), 0},
  };
  for (const Case &c : cases) {
    // Each case is copied to its exact length, and an empty one is passed as null, as in readMx.
    Bytes exact(c.packet);
    EchoReply reply{};
    EXPECT_EQ(net_read_echo_reply(exact.empty() ? nullptr : exact.data(), exact.size(), &reply),
              c.read)
        << c.what;
  }
}

TEST(MxQuery, IsTheDomainInLabelsAfterTheHeader) {
  std::string query = net_mx_query("mail.example.org", 16);
  // 16 characters become 18 bytes of labels with the root. The 12-byte header and 4 bytes of type
  // and class make n + 18 in all.
  ASSERT_EQ(query.size(), 16u + 18u);
  const char expected[] =
      "\x56\x43\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
      "\x04mail\x07" "example\x03org\x00"
      "\x00\x0F\x00\x01";
  EXPECT_EQ(query, std::string(expected, sizeof expected - 1));
  // a final dot names the same domain
  EXPECT_EQ(net_mx_query("mail.example.org.", 17), query);
}

TEST(MxQuery, RefusesNamesWhoseLengthBytesWouldBreak) {
  std::string label63(63, 'a'), label64(64, 'a');
  // 4 labels of 63 and a last of 1: 253 bytes of text
  std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(longest.size(), 253u);
  // Sizes follow n + 18. Empty labels are refused, while one final dot is allowed. A 63-byte label
  // is the longest one, and 253 characters fill the 255-byte name, so one more character is
  // refused.
  struct Case {
    std::string domain;
    size_t size;  // 0: refused
  } cases[] = {
      {"", 0}, {".", 0}, {"a..b", 0}, {".a", 0}, {"a.", 19}, {"a..", 0},
      {label63 + ".org", 67 + 18}, {label64 + ".org", 0},
      {longest, 253 + 18}, {longest + ".", 253 + 18}, {longest + "c", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(net_mx_query(c.domain.data(), c.domain.size()).size(), c.size) << c.domain;
}

TEST(MxAnswer, ReadsEveryMxRecordWithCompressedNames) {
  Message m(1, 3);
  m.question("example.org");                      // at 12, "org" at 20
  // "mx1" followed by a pointer to 12 reads as mx1.example.org. The empty exchange is only a
  // pointer to 20, the name "org". The middle exchange is written in full.
  m.mx(10, "mx1", 12).mx(20, "mail.other.net").mx(5, "", 20);
  EXPECT_EQ(describe(readMx(m.bytes)), "10:mx1.example.org 20:mail.other.net 5:org");
}

TEST(MxAnswer, SkipsRecordsOfOtherTypesByTheirLength) {
  Message m(1, 4);
  m.question("alias.example.org");
  // a CNAME first, then an A record, as a server answers for an alias
  m.header(5, 5).name("mx", 12);
  m.mx(1, "target.example.org");
  // The CNAME's 5 bytes and the A record's 4 address bytes must be stepped over by their data
  // length. Read as MX data, they would put the following record out of line.
  m.header(1, 4).raw({127, 0, 0, 1});
  m.mx(2, "second", 12);
  EXPECT_EQ(describe(readMx(m.bytes)),
            "1:target.example.org 2:second.alias.example.org");
}

TEST(MxAnswer, ReadsAnAnswerOfManyRecords) {
  Message m(1, 60);
  m.question("big.example.org");
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    std::string name = "exchange-number-" + std::to_string(i);
    // Each exchange ends with a pointer to the question name at 12, so each one reads back with
    // ".big.example.org".
    m.mx(uint16_t(i), name, 12);
    expected += (i ? " " : "") + std::to_string(i) + ":" + name + ".big.example.org";
  }
  // The message is longer than 512 bytes, the classic UDP size, so the reader must go past it.
  ASSERT_GT(m.size(), 512u);
  EXPECT_EQ(describe(readMx(m.bytes)), expected);
}

TEST(MxAnswer, DamagedRepliesKeepTheRecordsBeforeTheDamage) {
  Message good(1, 1);
  good.question("example.org").mx(10, "mx", 12);
  // Records read before the damage are kept and everything from the damage on is dropped. This is
  // why some cases still expect the first record.
  struct Case {
    const char *what;
    Bytes answer;
    const char *records;
  } cases[] = {
      {"nothing", {}, ""},
      {"a header only, claiming records", Message(1, 5).bytes, ""},
      {"more answers announced than present",
       [&] { Bytes b = good.bytes; b[7] = 9; return b; }(), "10:mx.example.org"},
      {"more questions announced than present",
       [&] { Bytes b = good.bytes; b[5] = 30; return b; }(), ""},
      {"pointer loop in the exchange",
       [&] {
         Message m(1, 2);
         m.question("example.org").mx(10, "mx", 12);
         // The new record's 12 fixed bytes and its 2-byte preference put its exchange at self, so
         // the pointer written there points at itself.
         size_t self = m.size() + 12 + 2;
         return m.mx(20, "", int(self)).bytes;
       }(),
       "10:mx.example.org"},
      {"two pointers pointing at each other",
       [&] {
         Message m(1, 1);
         m.question("example.org");
         // at is where the exchange starts. The first pointer leads to at+2 and the second back to
         // at, so no label is ever reached. Data length 6 covers the preference and both pointers.
         size_t at = m.size() + 12 + 2;
         m.header(15, 6).u16(1).raw({0xC0, uint8_t(at + 2), 0xC0, uint8_t(at)});
         return m.bytes;
       }(),
       ""},
      {"pointer past the end",
       [&] { return Message(1, 1).question("example.org").mx(1, "mx", 0x3FFF).bytes; }(), ""},
      {"pointer cut in half",
       [&] { Bytes b = good.bytes; b.pop_back(); return b; }(), ""},
      {"label running past the end",
       [&] {
         Message m(1, 1);
         // The label claims 40 bytes, but only 2 follow.
         m.question("example.org").header(15, 20).u16(1).raw({40, 'a', 'b'});
         return m.bytes;
       }(),
       ""},
      {"data length past the end",
       [&] {
         Message m(1, 2);
         // The second record claims 400 bytes of data, more than remain.
         m.question("example.org").mx(10, "mx", 12).header(15, 400).u16(1).name("x");
         return m.bytes;
       }(),
       "10:mx.example.org"},
      {"data too short for an MX",
       [&] { return Message(1, 1).question("example.org").header(15, 2).u16(7).bytes; }(), ""},
      {"exchange longer than its data",
       [&] { return Message(1, 1).question("example.org").header(15, 4).u16(7).name("abcdef").bytes; }(),
       ""},
      {"reserved label kind",
       [&] { return Message(1, 1).question("example.org").header(15, 4).u16(7).raw({0x80, 0}).bytes; }(),
       ""},
      {"record header cut short",
       [&] { Bytes b = Message(1, 1).question("example.org").header(15, 5).bytes; b.resize(b.size() - 3); return b; }(),
       ""},
  };
  for (const Case &c : cases) EXPECT_EQ(describe(readMx(c.answer)), c.records) << c.what;
}

TEST(MxAnswer, NamesStopAt255Bytes) {
  // 255 bytes in labels is the longest name: four labels of 62, one of 1
  // and the root
  std::string label62(62, 'n');
  // Four labels of 62 and one of 1, with dots, make 253 characters. Written as labels they take
  // 254 bytes, and with the root 255.
  std::string longest = label62 + "." + label62 + "." + label62 + "." + label62 + ".a";
  Message m(1, 1);
  m.question("q").mx(1, longest);
  std::vector<MxRecord> records = readMx(m.bytes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, longest);
  // the same labels continued by a pointer to "x": two bytes too many,
  // though no part of the name is too long in itself
  Message over(1, 2);
  over.question("q");
  // The first record's exchange "x" starts after its 12 fixed bytes and its 2-byte preference.
  int x = int(over.size()) + 12 + 2;
  // The second name is 254 label bytes plus the 3 bytes of "x" and its root reached through the
  // pointer: 257 in all.
  over.mx(1, "x").mx(2, longest, x);
  EXPECT_EQ(describe(readMx(over.bytes)), "1:x");
}

Bytes dhcpReply(const std::vector<std::vector<uint32_t>> &adapters) {
  // The first 32 bytes carry the adapter count in byte 0. One 44-byte descriptor follows per
  // adapter, with the list length in bytes at +0 and its offset from the start at +4, in the
  // machine's byte order. The lists come last.
  Bytes reply(32 + 44 * adapters.size(), 0);
  reply[0] = uint8_t(adapters.size());
  for (size_t i = 0; i < adapters.size(); ++i) {
    // The offset is the reply's current end, where this adapter's addresses are appended.
    uint32_t length = uint32_t(adapters[i].size() * 4), offset = uint32_t(reply.size());
    memcpy(&reply[32 + 44 * i], &length, 4);
    memcpy(&reply[32 + 44 * i + 4], &offset, 4);
    // High byte first, so 0x0A000001 is stored as 0A 00 00 01.
    for (uint32_t address : adapters[i])
      reply.insert(reply.end(), {uint8_t(address >> 24), uint8_t(address >> 16),
                                 uint8_t(address >> 8), uint8_t(address)});
  }
  return reply;
}

// dotted texts of the addresses, stored in network order
std::string dotted(const std::vector<uint32_t> &servers) {
  std::string text;
  for (uint32_t stored : servers) {
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&stored);
    text += (text.empty() ? "" : " ") + std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
            std::to_string(b[2]) + "." + std::to_string(b[3]);
  }
  return text;
}

// capacity is the most servers the reader may return.
std::string readDhcp(const Bytes &reply, size_t capacity = 16) {
  Bytes exact(reply);
  std::vector<uint32_t> servers;
  net_read_dhcp_dns_servers(exact.empty() ? nullptr : exact.data(), exact.size(), &servers,
                            capacity);
  return dotted(servers);
}

TEST(DhcpReply, CollectsEachAdaptersServersOnce) {
  Bytes reply = dhcpReply({{0x0A000001, 0x0A000002}, {0x0A000002, 0xC0A80101}, {}});
  EXPECT_EQ(readDhcp(reply), "10.0.0.1 10.0.0.2 192.168.1.1");
  EXPECT_EQ(readDhcp(reply, 2), "10.0.0.1 10.0.0.2");
  // the list holds 16: the rest are dropped
  std::vector<uint32_t> many;
  std::string first16;
  for (uint32_t i = 1; i <= 20; ++i) {
    many.push_back(0x0A000000 | i);
    if (i <= 16) first16 += (i > 1 ? " 10.0.0." : "10.0.0.") + std::to_string(i);
  }
  EXPECT_EQ(readDhcp(dhcpReply({many})), first16);
}

TEST(DhcpReply, LyingCountsAndOffsetsStayInsideTheReply) {
  Bytes two = dhcpReply({{0x0A000001}, {0x0A000002}});
  // Setting bytes 0 and 3 raises the count far past the two descriptors. Cutting to 96 bytes
  // leaves the lists, at 120, outside the reply. An offset of 0xF0 (240) lies past the 128-byte
  // end. A length of 6 covers one whole address.
  struct Case {
    const char *what;
    Bytes reply;
    const char *servers;
  } cases[] = {
      {"nothing", {}, ""},
      {"count only", {2, 0, 0}, ""},
      {"more adapters than descriptors", [&] { Bytes b = two; b[0] = 200; b[3] = 0xFF; return b; }(),
       "10.0.0.1 10.0.0.2"},
      {"descriptors cut short", [&] { Bytes b = two; b.resize(32 + 44 + 20); return b; }(), ""},
      {"list offset past the end", [&] { Bytes b = two; b[32 + 4] = 0xF0; return b; }(), "10.0.0.2"},
      {"list length past the end", [&] { Bytes b = two; b[32] = 0xFF; b[33] = 0xFF; return b; }(),
       "10.0.0.2"},
      {"odd list length", [&] { Bytes b = two; b[32] = 6; return b; }(), "10.0.0.1 10.0.0.2"},
  };
  for (const Case &c : cases) EXPECT_EQ(readDhcp(c.reply), c.servers) << c.what;
}

}  // namespace
