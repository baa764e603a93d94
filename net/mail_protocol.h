/* The parts of the SMTP and POP3 clients that read and write protocol text
 * without a socket: reply completeness and codes, the advertised AUTH
 * mechanisms, envelope addresses, the message lines of DATA, POP3 listings
 * and the dot handling of received message text. Portable, so that they
 * are tested and fuzzed natively; net/send_mail.cpp and net/recv_mail.cpp
 * drive them over sockets. */
#ifndef VOSCA_NET_MAIL_PROTOCOL_H
#define VOSCA_NET_MAIL_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

/* ---- SMTP ---- */

/* An SMTP reply of `length` bytes read into a buffer of `capacity` bytes
 * is complete when the buffer is full, or when the data ends with CR LF
 * and its last line has a blank as its fourth character. */
int mail_smtp_reply_complete(const char *data, size_t length, size_t capacity);

/* The decimal digits at the start of a reply, as a number (0 without any;
 * digits beyond the ninth are ignored). */
int32_t mail_reply_code(const char *data, size_t length);

enum MailAuthMechanism { MAIL_AUTH_LOGIN = 1, MAIL_AUTH_PLAIN = 2, MAIL_AUTH_CRAM_MD5 = 4 };
/* The mechanisms an EHLO reply advertises on its AUTH line, as a set of
 * MailAuthMechanism bits. */
unsigned mail_auth_mechanisms(const char *reply, size_t length);

/* The address of one recipient or sender text: from just after its first
 * "<" (its start without one) up to the next ">" or its end. */
std::string mail_envelope_address(const std::string &text);
/* The addresses of a comma-separated list, one per piece; none for an
 * empty or absent list. */
std::vector<std::string> mail_envelope_addresses(const char *list);

/* The message as DATA sends it, one line at a time. Lines end at CR LF, a
 * bare LF or a bare CR, so that no "." after a lone line break can end the
 * data early; each line goes out with CR LF, a leading "." doubled. BCC
 * fields of the header block are left out (with their folded lines): the
 * blind copies' addresses must not reach the other recipients. */
struct MailDataLines {
  FILE *in;
  int inHeader;  /* still in the header block */
  int skipping;  /* inside a BCC field being left out */
};
void mail_data_lines_begin(MailDataLines *lines, FILE *in);
/* The next line to send into *wire, with the bytes it took from the file
 * in *consumed; 0 at the end of the message. */
int mail_data_next_line(MailDataLines *lines, std::string *wire, size_t *consumed);

/* ---- POP3 ---- */

/* A reply whose first three characters are "+OK". */
int mail_pop3_positive(const char *data, size_t length);
/* A single-line reply ends with CR LF. */
int mail_pop3_line_complete(const char *data, size_t length);
/* A listing reply (LIST and UIDL without a number) is complete when more
 * than 4 bytes have arrived, the data ends with CR LF, and either it is
 * negative or it ends with the terminating line ".". */
int mail_pop3_listing_complete(const char *data, size_t length);

/* Unique ids have 1 to 70 characters. */
enum { MAIL_UID_MAX = 70 };

struct MailListingEntry {
  uint32_t number; /* 1 and up */
  int32_t size;    /* LIST */
  std::string id;  /* UIDL */
};
/* The usable lines of a positive listing reply: every line but the status
 * line and the terminating ".", read as number and size (LIST) or number
 * and id (UIDL). Lines whose number is below 1 or no number, or that lack
 * the second field, are skipped. */
std::vector<MailListingEntry> mail_parse_listing(const char *data, size_t length, int ids);
/* The single-line forms "+OK n size" and "+OK n id"; 0 when the reply has
 * no such form. */
int mail_parse_listing_reply(const char *data, size_t length, int ids, MailListingEntry *entry);

/* Received message text after the status line: leading dots removed, up to
 * and including the CR LF before the terminating line ".", which may arrive
 * split across any number of receives. Bytes after the terminator are
 * dropped. Started with `skipStatus`, the status line is read first and
 * dropped (reading a reply to its end to discard it). */
struct MailDotDecoder {
  int state;
};
void mail_dot_decoder_begin(MailDotDecoder *decoder, int skipStatus);
/* Appends the message bytes of `data` to *out; 1 once the terminator has
 * arrived. */
int mail_dot_decode(MailDotDecoder *decoder, const char *data, size_t length, std::string *out);

#endif
