/*
 * Implements the Date class over time values kept as one heap double per instance. Calendar fields
 * come from day and year arithmetic on that double, and text is written field by field into a
 * fixed buffer. A token scanner with a small state record parses loose date text. Setters read the
 * current fields, put in those given and rebuild the value. Local time everywhere is the time
 * value minus zone_offset, which js_register_date fills; before the first registration it is zero,
 * so local time and UTC agree.
 */
#include "library/date.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "engine/builtin.h"

/* Row magic: which member a shared routine serves. */
enum DateName {
  // Each name is the magic handed to get_component and set_component, so a member row and the
  // branch that serves it must use the same name; DATE_NAMES only counts them.
  PARSE, GET_DATE, GET_DAY, GET_FULL_YEAR, GET_HOURS, GET_MILLISECONDS, GET_MINUTES, GET_MONTH,
  GET_SECONDS, GET_TIME, GET_TIMEZONE_OFFSET, GET_UTC_DATE, GET_UTC_DAY, GET_UTC_FULL_YEAR,
  GET_UTC_HOURS, GET_UTC_MILLISECONDS, GET_UTC_MINUTES, GET_UTC_MONTH, GET_UTC_SECONDS, GET_YEAR,
  SET_DATE, SET_FULL_YEAR, SET_HOURS, SET_MINUTES, SET_MILLISECONDS, SET_MONTH, SET_SECONDS,
  SET_TIME, SET_UTC_DATE, SET_UTC_FULL_YEAR, SET_UTC_HOURS, SET_UTC_MILLISECONDS, SET_UTC_MINUTES,
  SET_UTC_MONTH, SET_UTC_SECONDS, SET_YEAR, TO_GMT_STRING, TO_LOCALE_STRING, UTC, DATE_NAMES
};
static const double MS_PER_DAY = 86400000.0;
static const double MS_PER_HOUR = 3600000.0;
static const double MS_PER_MINUTE = 60000.0;
static const double MS_PER_SECOND = 1000.0;
// The valid range: 8.64e15 ms is 100,000,000 days on each side of 1970-01-01.
static const double MAX_TIME = 8.64e15;

/* The text of a NaN time value. */
static const char INVALID_DATE[] = "Invalid Date";

static const char *const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days of the year before the first of each month; row 1 is for leap years, so March 1 is day 59
// or 60.
static const double DAYS_BEFORE[2][12] = {
  {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
  {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

/* UTC minus local standard time in milliseconds, for the whole process. */
static double zone_offset;

/* ---- time arithmetic ---------------------------------------------------- */

/* m is a whole number. Whole x within the exact range of doubles take
 * the integer remainder, which equals fmod's and costs a fraction of it;
 * zero keeps its sign through fmod. */
static double positive_mod(double x, double m)
{
  // 9007199254740992 is 2^53, past which doubles no longer hold every integer. Example:
  // positive_mod(-1, 24) gives -1 + 24 = 23, so negative values map into 0 to m.
  if (x != 0 && fabs(x) < 9007199254740992.0 && x == floor(x)) {
    int64_t r = (int64_t)x % (int64_t)m;
    return (double)(r < 0 ? r + (int64_t)m : r);
  }
  double r = fmod(x, m);
  return r < 0 ? r + m : r;
}

// floor, not truncation, puts negative times on earlier days: t = -1 is day -1, the last
// millisecond of 1969-12-31.
static double day_of(double t) { return floor(t / MS_PER_DAY); }
static double time_within_day(double t) { return positive_mod(t, MS_PER_DAY); }

static double days_in_year(double y)
{
  /* years this far out only occur in results beyond the valid range */
  if (!(fabs(y) < 1e15))
    return 365;
  int64_t year = (int64_t)y;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 366 : 365;
}

// Days from 1970-01-01 to January 1 of year y; the floors count leap days by the 4-, 100- and
// 400-year rules. Example: y = 1973 gives 1095 + 1 - 0 + 0 = 1096, which includes the leap day of
// 1972.
static double day_from_year(double y)
{
  return trunc(365 * (y - 1970) + floor((y - 1969) * 0.25) - floor((y - 1901) * 0.01) +
               floor((y - 1601) * 0.0025));
}

static double year_from_time(double t)
{
  // Estimates the year from the mean Gregorian year length, then moves it by one when that year's
  // January 1 lies after t or the next January 1 lies at or before t.
  double y = 1970 + floor(t / (MS_PER_DAY * 365.2425));
  if (day_from_year(y) * MS_PER_DAY > t)
    return y - 1;
  if ((day_from_year(y) + days_in_year(y)) * MS_PER_DAY <= t)
    return y + 1;
  return y;
}

static int is_leap(double y) { return days_in_year(y) == 366; }

/* The calendar date of a time value, its year found once for all three
 * parts (formatting asks for all of them). */
struct CalendarDay {
  double year;
  int32_t month; /* 0 to 11 */
  int32_t date;  /* 1 to 31 */
};

// d is the day within the year, 0 to 365. ends[m] is the first day of month m + 1 in a common
// year, and leap is added from February on. Example: d = 59 in a leap year stops at m = 1 (59 <
// 60) and gives February 29 (59 - 30); in a common year it stops at m = 2 and gives March 1.
static CalendarDay calendar_day(double t)
{
  CalendarDay c;
  c.year = year_from_time(t);
  int32_t d = (int32_t)(day_of(t) - day_from_year(c.year));
  int32_t leap = is_leap(c.year);
  static const int32_t ends[11] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Month 11 stays when no earlier month's end lies past d.
  c.month = 11;
  if (d < 31) {
    c.month = 0;
  } else {
    for (int32_t m = 1; m < 11; ++m) {
      if (d < ends[m] + leap) {
        c.month = m;
        break;
      }
    }
  }
  if (c.month == 0)
    c.date = d + 1;
  else if (c.month == 1)
    c.date = d - 30;
  else
    c.date = d - (int32_t)DAYS_BEFORE[leap][c.month] + 1;
  return c;
}

static int32_t week_day(double t)
{
  int64_t day = (int64_t)day_of(t);
  // Day 0, 1970-01-01, was a Thursday, hence the + 4 (WEEKDAYS[4] is "Thu"). The second + 7 and %
  // 7 keep negative days in 0 to 6: day -5 gives (-1 + 7) % 7 = 6, Saturday.
  return (int32_t)(((day + 4) % 7 + 7) % 7);
}

// The floor before the modulo counts whole units even for negative times: t = -1 gives floor(-1 /
// 3600000) = -1, which is hour 23.
static int32_t hour_from_time(double t) { return (int32_t)positive_mod(floor(t / MS_PER_HOUR), 24); }
static int32_t min_from_time(double t) { return (int32_t)positive_mod(floor(t / MS_PER_MINUTE), 60); }
static int32_t sec_from_time(double t) { return (int32_t)positive_mod(floor(t / MS_PER_SECOND), 60); }
static int32_t ms_from_time(double t) { return (int32_t)positive_mod(t, MS_PER_SECOND); }

// Months outside 0 to 11 carry into the year, so month 13 of 2001 is February 2002 and month -1 is
// December of the year before. The date is added as a day count with no check against the month's
// length.
static double make_day(double year, double month, double date)
{
  /* a component that is no number gives no day, an infinite one a day
   * beyond every range; neither reaches the month table */
  if (isnan(year) || isnan(month) || isnan(date))
    return NAN;
  if (isinf(year) || isinf(month) || isinf(date))
    return INFINITY;
  double y = year + floor(month / 12);
  int32_t m = (int32_t)positive_mod(month, 12);
  // Example: (2001, 13, 31) gives y = 2002, m = 1 and day_from_year(2002) + 31 + 30, which is
  // March 3, 2002.
  return day_from_year(y) + DAYS_BEFORE[days_in_year(y) == 366][m] + date - 1;
}

double js_make_date(double year, double month, double date, double hours, double minutes,
                    double seconds, double ms)
{
  // No range check here; callers compare the result with MAX_TIME.
  return make_day(year, month, date) * MS_PER_DAY + ((hours * 60 + minutes) * 60 + seconds) * 1000 +
         ms;
}

double js_date_now(void)
{
#if defined(_WIN32)
  // GetSystemTime fills UTC fields with months counted from 1, hence wMonth - 1.
  SYSTEMTIME now;
  GetSystemTime(&now);
  return js_make_date(now.wYear, now.wMonth - 1, now.wDay, now.wHour, now.wMinute, now.wSecond,
                      now.wMilliseconds);
#else
  struct timespec now;
  timespec_get(&now, TIME_UTC);
  // The nanoseconds are cut to whole milliseconds before they are added.
  return (double)now.tv_sec * 1000 + (double)(now.tv_nsec / 1000000);
#endif
}

double js_date_zone_offset(void) { return zone_offset; }

/* The standard bias of the system zone; daylight saving is left out. */
static double read_zone_offset(void)
{
#if defined(_WIN32)
  TIME_ZONE_INFORMATION zone;
  GetTimeZoneInformation(&zone);
  return (double)zone.Bias * MS_PER_MINUTE;
#else
  // tzset refreshes timezone, the seconds west of UTC. Like the Windows Bias in minutes (UTC =
  // local + Bias), it is positive west of Greenwich, which matches the sign of zone_offset.
  tzset();
  return (double)timezone * 1000;
#endif
}

// 1970-01-01 in file-time ticks: the 11,644,473,600,000 ms used below, times 10,000 ticks per
// millisecond.
static const uint64_t FILE_TIME_1970 = 116444736000000000ull;

double js_time_from_file_time(uint64_t file_time)
{
  // Integer division truncates toward zero, so ticks below a millisecond are dropped and times
  // before 1970 move toward 1970.
  return (double)(((int64_t)file_time - (int64_t)FILE_TIME_1970) / 10000);
}

uint64_t js_file_time_from_time(double time_value)
{
  // NaN and times outside the valid range give 0.
  if (isnan(time_value) || fabs(time_value) > MAX_TIME)
    return 0;
  // The cast drops any fraction of a millisecond before the epoch shift and the scaling to ticks.
  return (uint64_t)(((int64_t)time_value + 11644473600000ll) * 10000);
}

double js_time_from_registry_time(uint64_t file_time)
{
  return (double)file_time / 10000 + js_make_date(1601, 0, 1, 0, 0, 0, 0);
}

// Month 11 is December. Days scale linearly, so the fraction of an OLE date becomes the time of
// day: 1.5 is 1899-12-31 12:00.
static double ole_epoch(void) { return js_make_date(1899, 11, 30, 0, 0, 0, 0); }

double js_time_from_ole_date(double days) { return ole_epoch() + days * MS_PER_DAY; }
double js_ole_date_from_time(double time_value) { return (time_value - ole_epoch()) / MS_PER_DAY; }

/* ---- text formats ------------------------------------------------------- */

/* The texts are written field by field: snprintf cost more than all the
 * arithmetic of a date. Every field is bounded (years within the valid
 * range have at most six digits), so a text stays far below the size. */
enum { DATE_TEXT = 64 };

// length is the next free byte. bytes has no terminating zero, so the text is passed on with its
// length.
struct DateText {
  char bytes[DATE_TEXT];
  uint32_t length;
};

static void put_text(DateText *text, const char *part)
{
  while (*part)
    text->bytes[text->length++] = *part++;
}

/* A number of at least `width` digits, zeros in front. */
static void put_digits(DateText *text, uint32_t value, int width)
{
  // Ten digits hold any uint32_t. The digits come out lowest first and are written back in
  // reverse.
  char digits[10];
  int count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  for (; width > count; --width)
    text->bytes[text->length++] = '0';
  while (count)
    text->bytes[text->length++] = digits[--count];
}

/* hh:mm:ss */
static void put_clock(DateText *text, double t)
{
  put_digits(text, (uint32_t)hour_from_time(t), 2);
  put_text(text, ":");
  put_digits(text, (uint32_t)min_from_time(t), 2);
  put_text(text, ":");
  put_digits(text, (uint32_t)sec_from_time(t), 2);
}

/* the year as a positive number; years before 1 are marked " B.C." */
static void put_year(DateText *text, double y)
{
  // Year 0 prints as 0001 and year -1 as 0002, and era then marks both B.C.
  put_digits(text, (uint32_t)(int32_t)(y >= 1 ? y : 1 - y), 4);
}

static const char *era(double y)
{
  return y >= 1 ? "" : " B.C.";
}

static void local_text(JsVM *vm, double t, JsValue *result)
{
  if (isnan(t)) {
    js_make_cstring(vm, result, INVALID_DATE);
    return;
  }
  // Local time is UTC minus zone_offset: a zone one hour east has zone_offset -3600000, so l is t
  // plus an hour.
  double l = t - zone_offset;
  CalendarDay c = calendar_day(l);
  // zone is the offset as signed hhmm, east positive. Example: zone_offset 18000000 gives bias 300
  // and zone -500, printed "GMT-500"; bias -330 gives zone 530, printed "GMT+530"; zero prints
  // "GMT+000".
  int32_t bias = (int32_t)floor(zone_offset / MS_PER_MINUTE);
  int32_t zone = -((bias / 60) * 100 + bias % 60);
  DateText text = {};
  // With zone_offset 0, t = 0 gives "Thu Jan 01 00:00:00 GMT+000 1970".
  put_text(&text, WEEKDAYS[week_day(l)]);
  put_text(&text, " ");
  put_text(&text, MONTHS[c.month]);
  put_text(&text, " ");
  put_digits(&text, (uint32_t)c.date, 2);
  put_text(&text, " ");
  put_clock(&text, l);
  put_text(&text, zone < 0 ? " GMT-" : " GMT+");
  put_digits(&text, (uint32_t)(zone < 0 ? -zone : zone), 3);
  put_text(&text, " ");
  put_year(&text, c.year);
  put_text(&text, era(c.year));
  js_make_string(vm, result, text.bytes, text.length);
}

static void gmt_text(JsVM *vm, double t, JsValue *result)
{
  if (isnan(t)) {
    js_make_cstring(vm, result, INVALID_DATE);
    return;
  }
  CalendarDay c = calendar_day(t);
  DateText text = {};
  // t = 0 gives "Thu, 01 Jan 1970 00:00:00 GMT"; the era, if any, follows GMT.
  put_text(&text, WEEKDAYS[week_day(t)]);
  put_text(&text, ", ");
  put_digits(&text, (uint32_t)c.date, 2);
  put_text(&text, " ");
  put_text(&text, MONTHS[c.month]);
  put_text(&text, " ");
  put_year(&text, c.year);
  put_text(&text, " ");
  put_clock(&text, t);
  put_text(&text, " GMT");
  put_text(&text, era(c.year));
  js_make_string(vm, result, text.bytes, text.length);
}

/* ---- parsing ------------------------------------------------------------ */

struct WordRow {
  const char *word;
  int kind;
  // The month index for month words, minutes west of UTC for zone words (EST is 300), and unused
  // for the rest.
  int32_t value;
};

enum WordKind { WORD_AM, WORD_PM, WORD_DAY, WORD_MONTH, WORD_ZONE };

static const WordRow WORDS[] = {
  {"am", WORD_AM, 0}, {"pm", WORD_PM, 0},
  {"monday", WORD_DAY, 0}, {"tuesday", WORD_DAY, 0}, {"wednesday", WORD_DAY, 0},
  {"thursday", WORD_DAY, 0}, {"friday", WORD_DAY, 0}, {"saturday", WORD_DAY, 0},
  {"sunday", WORD_DAY, 0},
  {"january", WORD_MONTH, 0}, {"february", WORD_MONTH, 1}, {"march", WORD_MONTH, 2},
  {"april", WORD_MONTH, 3}, {"may", WORD_MONTH, 4}, {"june", WORD_MONTH, 5},
  {"july", WORD_MONTH, 6}, {"august", WORD_MONTH, 7}, {"september", WORD_MONTH, 8},
  {"october", WORD_MONTH, 9}, {"november", WORD_MONTH, 10}, {"december", WORD_MONTH, 11},
  {"gmt", WORD_ZONE, 0}, {"ut", WORD_ZONE, 0}, {"utc", WORD_ZONE, 0},
  {"est", WORD_ZONE, 300}, {"edt", WORD_ZONE, 240}, {"cst", WORD_ZONE, 360},
  {"cdt", WORD_ZONE, 300}, {"mst", WORD_ZONE, 420}, {"mdt", WORD_ZONE, 360},
  {"pst", WORD_ZONE, 480}, {"pdt", WORD_ZONE, 420},
};
enum { WORD_ROWS = sizeof WORDS / sizeof WORDS[0] };

// Marks a field not yet read from the text.
enum { UNSET = -1 };

/* Bytes are signed: 0x80 to 0xFF separate like blanks. */
static int is_separator(signed char c) { return c <= 0x20 || c == ','; }
static int is_digit(signed char c) { return c >= '0' && c <= '9'; }
static int is_letter(signed char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Only ASCII capitals fold, and only the text's letters are folded, so the table's words must be
// lower case.
static char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

/* The row whose word begins with the whole of the word, scanned from the
 * last row; -1 when none does. */
static int find_word(const char *word, size_t length)
{
  // Prefix matching lets abbreviations match, and the backward scan settles ties toward later
  // rows: "ma" finds "may" before "march", "ju" finds "july", and "mar" finds "march".
  for (int row = WORD_ROWS - 1; row >= 0; --row) {
    const char *candidate = WORDS[row].word;
    if (strlen(candidate) < length)
      continue;
    size_t i = 0;
    while (i < length && lower(word[i]) == candidate[i])
      ++i;
    if (i == length)
      return row;
  }
  return -1;
}

struct ParseState {
  // Each field is UNSET until the text gives it; month counts from 0 and zone is in minutes west
  // of UTC.
  int64_t year, month, date, hour, minute, second, zone;
  // mark is the last '/', ':', '+' or '-' before the coming token, and it is cleared after each
  // number or word.
  char mark;
  // offset_seen stays set once a signed number was taken as a zone offset, so later numbers below
  // 60 add minutes to it.
  int offset_seen;
};

/* A number read in the text; f is the character after its run (the run's
 * last digit when the run ends the text). */
static int take_number(ParseState *s, int64_t n, signed char f, int ends_text)
{
  // After '+' or '-' the number is a zone offset: below 24 it counts hours, otherwise hhmm.
  // Example: "+0530" gives 5 * 60 + 30 = 330, negated to -330 for a zone east of UTC; "-5" gives
  // 300. A second offset fails unless the zone so far is UTC.
  if (s->mark == '+' || s->mark == '-') {
    s->offset_seen = 1;
    int64_t m = n < 24 ? n * 60 : (n / 100) * 60 + n % 100;
    if (s->mark == '+')
      m = -m;
    if (s->zone != UNSET && s->zone != 0)
      return 0;
    s->zone = m;
  } else if (n >= 70 || (s->mark == '/' && s->month != UNSET && s->date != UNSET &&
                         s->year == UNSET)) {
    if (n >= 70 && s->year != UNSET)
      return 0;
    if (!ends_text && !is_separator(f) && f != '/')
      return 0;
    s->year = n < 100 ? n + 1900 : n;
  } else if (f == ':') {
    if (s->hour == UNSET)
      s->hour = n;
    else if (s->minute == UNSET)
      s->minute = n;
    else
      return 0;
  } else if (f == '/') {
    if (s->month == UNSET)
      s->month = n - 1;
    else if (s->date == UNSET)
      s->date = n;
    else
      return 0;
  } else {
    // Other numbers fill, in turn, minutes added to a zone offset, the minute after an hour, the
    // second after an hour or minute, and then the date. Example: "10:30:15" takes 10 as the hour,
    // 30 as the minute (it comes before ':') and 15 as the second.
    if (!ends_text && !is_separator(f) && f != '-')
      return 0;
    if (s->offset_seen && n < 60)
      s->zone = s->zone < 0 ? s->zone - n : s->zone + n;
    else if (s->hour != UNSET && s->minute == UNSET)
      s->minute = n;
    else if ((s->hour != UNSET || s->minute != UNSET) && s->second == UNSET)
      s->second = n;
    else if (s->date == UNSET)
      s->date = n;
    else
      return 0;
  }
  s->mark = 0;
  return 1;
}

static int take_word(ParseState *s, int row)
{
  const WordRow &word = WORDS[row];
  switch (word.kind) {
  case WORD_AM:
  case WORD_PM:
    // am and pm need an hour from 0 to 12: 12 am becomes 0, 12 pm stays 12 and 1 pm becomes 13.
    if (s->hour == UNSET || s->hour < 0 || s->hour > 12)
      return 0;
    if (word.kind == WORD_AM)
      s->hour = s->hour == 12 ? 0 : s->hour;
    else if (s->hour != 12)
      s->hour += 12;
    break;
  case WORD_MONTH:
    if (s->month != UNSET)
      return 0;
    s->month = word.value;
    break;
  case WORD_ZONE:
    // A zone word replaces any zone set before it.
    s->zone = word.value;
    break;
  // Weekday names are accepted and ignored.
  default:
    break;
  }
  s->mark = 0;
  return 1;
}

/* 1 and the time value when the text parses. */
static int parse_text(const char *text, double *out)
{
  size_t length = strlen(text);
  if (!length)
    return 0;
  ParseState s = {UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, 0, 0};
  size_t i = 0;
  while (i < length) {
    signed char ch = (signed char)text[i];
    if (is_separator(ch)) {
      ++i;
    } else if (ch == '-') {
      // A '-' marks an offset only when a digit follows; otherwise it separates.
      if (i + 1 < length && is_digit((signed char)text[i + 1]))
        s.mark = '-';
      ++i;
    } else if (ch == '(') {
      // Parenthesised comments are skipped with nesting; an unclosed one runs to the end of the
      // text.
      int depth = 1;
      for (++i; i < length && depth; ++i)
        depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
    } else if (is_digit(ch)) {
      int64_t n = 0;
      size_t end = i;
      /* long runs saturate instead of overflowing */
      for (; end < length && is_digit((signed char)text[end]); ++end)
        n = n > 100000000000ll ? n : n * 10 + (text[end] - '0');
      int ends_text = end == length;
      // When the run ends the text, no character follows, so the last digit is passed and
      // ends_text lets take_number accept the number as if a separator followed.
      signed char f = (signed char)(ends_text ? text[end - 1] : text[end]);
      if (!take_number(&s, n, f, ends_text))
        return 0;
      i = end;
    } else if (ch == '/' || ch == ':' || ch == '+') {
      s.mark = ch;
      ++i;
    } else {
      // Any other character starts a word of letters. A lone character, letter or not, fails, as
      // does a word that matches no row.
      size_t end = i + 1;
      while (end < length && is_letter((signed char)text[end]))
        ++end;
      if (end - i == 1)
        return 0;
      int row = find_word(text + i, end - i);
      if (row < 0 || !take_word(&s, row))
        return 0;
      i = end;
    }
  }
  // Year, month and date are required, and missing clock fields are 0. A text without a zone is
  // local time: "Jan 1 1970" gives 0 + zone_offset.
  if (s.year == UNSET || s.month == UNSET || s.date == UNSET)
    return 0;
  // Adding minutes west of UTC turns the reading into UTC: "12/25/1995 10:30 PM EST" gives 22:30
  // plus 300 minutes, 03:30 UTC on December 26.
  double t = js_make_date((double)s.year, (double)s.month, (double)s.date,
                          (double)(s.hour == UNSET ? 0 : s.hour),
                          (double)(s.minute == UNSET ? 0 : s.minute),
                          (double)(s.second == UNSET ? 0 : s.second), 0);
  *out = t + (s.zone == UNSET ? zone_offset : (double)s.zone * MS_PER_MINUTE);
  return 1;
}

/* ---- constructor and static methods ------------------------------------ */

/* The time value of one argument: a number unchanged, a text parsed, the
 * current time otherwise; beyond the valid range 0. A NaN float stays NaN. */
static double one_argument_time(JsVM *vm, const JsValue *argument)
{
  double t;
  if (argument->tag == VT_INTEGER) {
    t = argument->u.integer;
  } else if (argument->tag == VT_FLOAT) {
    t = argument->u.number;
  } else if (argument->tag == VT_STRING) {
    char *text = js_string_to_cstring(vm, argument);
    int parsed = parse_text(text, &t);
    js_sys_free(text);
    // Text that does not parse yields the current time, not NaN.
    if (!parsed)
      t = js_date_now();
  } else {
    t = js_date_now();
  }
  return fabs(t) > MAX_TIME ? 0 : t;
}

/* Up to seven components from 1970-01-01 00:00:00.000, each replaced by an
 * integer argument or the floor of a float one; 0 when out of range. */
static double components_time(JsValue *args)
{
  // The defaults are 1970, January, day 1, midnight. Example: UTC(2000, 0) gives 10957 days, which
  // is 946684800000 ms.
  double parts[7] = {1970, 0, 1, 0, 0, 0, 0};
  for (int32_t i = 1; i <= 7 && i <= js_argument_count(args); ++i) {
    // Arguments of other types leave the default.
    if (args[i].tag == VT_INTEGER)
      parts[i - 1] = args[i].u.integer;
    else if (args[i].tag == VT_FLOAT)
      parts[i - 1] = floor(args[i].u.number);
  }
  double r = js_make_date(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
  return fabs(r) > MAX_TIME ? 0 : r;
}

// Frees the heap double that construct binds to each instance.
static void destroy(JsBuiltinInfo *, void *data)
{
  js_sys_free(data);
}

int js_date_value(JsVM *vm, const JsValue *value, double *time_value)
{
  // A Date instance with no bound data also answers 0.
  if (!js_is_instance_of(vm, value, "Date") || !value->u.instance->data)
    return 0;
  *time_value = *(const double *)value->u.instance->data;
  return 1;
}

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  int32_t n = js_argument_count(args);
  double t;
  // Two or more arguments are local components, moved to UTC by adding zone_offset. A single
  // argument is a time value or a text, and no argument gives the current time.
  if (n <= 0)
    t = js_date_now();
  else if (n == 1)
    t = one_argument_time(vm, &args[1]);
  else
    t = components_time(args) + zone_offset;
  // The instance owns this double; every instance method reads or writes it through data, and
  // destroy frees it.
  double *data = (double *)js_sys_alloc(vm, sizeof(double));
  *data = t;
  js_bind_instance(vm, result, info, data);
}

static void call(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *)
{
  // Called as a function, Date ignores its arguments and gives the current local text.
  local_text(vm, js_date_now(), result);
}

/* ---- setters ------------------------------------------------------------ */

/* Components of a setter: an integer, or the floor of a float; other
 * values and missing arguments leave the component not given. */
struct Components {
  int given[4];
  double value[4];
};

static int read_components(JsValue *args, int count, Components *c)
{
  // A first argument that is not a number makes the whole call change nothing.
  JsValue *first = js_argument(args, 1);
  if (!first || (first->tag != VT_INTEGER && first->tag != VT_FLOAT))
    return 0;
  for (int i = 0; i < count; ++i) {
    JsValue *argument = js_argument(args, i + 1);
    // Only numbers count as given; a later argument of another type leaves its component as it is.
    c->given[i] = argument && (argument->tag == VT_INTEGER || argument->tag == VT_FLOAT);
    if (argument && argument->tag == VT_INTEGER)
      c->value[i] = argument->u.integer;
    else if (c->given[i])
      c->value[i] = js_double_to_int32(floor(argument->u.number));
  }
  return 1;
}

/* The instance takes r when it lies in the valid range. */
static void store(double *t, double r)
{
  // A result outside the range is dropped and the old value kept, and so is NaN, which fails the
  // comparison.
  if (fabs(r) <= MAX_TIME)
    *t = r;
}

/* Date components: year, month, date; `first` is the index of the first
 * argument's component. */
static void set_date_parts(double *t, int local, const Components *c, int first, int count)
{
  // The time of day is kept, and only the day is rebuilt from year, month and date with the given
  // ones put in. Example: setMonth(13) on 2001-01-31 gives make_day(2001, 13, 31), which is March
  // 3, 2002.
  double x = local ? *t - zone_offset : *t;
  CalendarDay day = calendar_day(x);
  double parts[3] = {day.year, (double)day.month, (double)day.date};
  for (int i = 0; i < count; ++i)
    if (c->given[i])
      parts[first + i] = c->value[i];
  double r = time_within_day(x) + MS_PER_DAY * make_day(parts[0], parts[1], parts[2]);
  store(t, local ? r + zone_offset : r);
}

/* Time components: hours, minutes, seconds, ms. */
static void set_time_parts(double *t, int local, const Components *c, int first, int count)
{
  double x = local ? *t - zone_offset : *t;
  double parts[4] = {(double)hour_from_time(x), (double)min_from_time(x),
                     (double)sec_from_time(x), (double)ms_from_time(x)};
  for (int i = 0; i < count; ++i)
    if (c->given[i])
      parts[first + i] = c->value[i];
  // Components carry over, so setHours(25) lands at 01:00 the next day.
  double r = MS_PER_DAY * floor(x / MS_PER_DAY) +
             ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3];
  store(t, local ? r + zone_offset : r);
}

struct Setter {
  int name;
  int local;
  int is_date;
  int first;   /* component index of the first argument */
  int count;   /* components taken */
};

// first and count follow the optional arguments: setMinutes(min, sec, ms) takes three components
// from index 1, and setMonth(month, date) takes two from index 1 of the date parts. Every setter
// in DATE_MEMBERS except setTime and setYear has a row here.
static const Setter SETTERS[] = {
  {SET_MILLISECONDS, 1, 0, 3, 1}, {SET_UTC_MILLISECONDS, 0, 0, 3, 1},
  {SET_SECONDS, 1, 0, 2, 2},      {SET_UTC_SECONDS, 0, 0, 2, 2},
  {SET_MINUTES, 1, 0, 1, 3},      {SET_UTC_MINUTES, 0, 0, 1, 3},
  {SET_HOURS, 1, 0, 0, 4},        {SET_UTC_HOURS, 0, 0, 0, 4},
  {SET_DATE, 1, 1, 2, 1},         {SET_UTC_DATE, 0, 1, 2, 1},
  {SET_MONTH, 1, 1, 1, 2},        {SET_UTC_MONTH, 0, 1, 1, 2},
  {SET_FULL_YEAR, 1, 1, 0, 3},    {SET_UTC_FULL_YEAR, 0, 1, 0, 3},
};

static void set_time(double *t, JsValue *args)
{
  // setTime is the only setter that also works on a NaN time value. An integer is stored as it is
  // and a float only within the range; anything else, NaN included, leaves the value unchanged.
  JsValue *argument = js_argument(args, 1);
  if (argument && argument->tag == VT_INTEGER)
    *t = argument->u.integer;
  else if (argument && argument->tag == VT_FLOAT && fabs(argument->u.number) <= MAX_TIME)
    *t = argument->u.number;
}

static void set_year(double *t, JsValue *args)
{
  Components c = {};
  if (isnan(*t) || !read_components(args, 1, &c))
    return;
  // Years 0 to 99 mean 1900 to 1999, and the year is set in local time.
  if (c.value[0] >= 0 && c.value[0] <= 99)
    c.value[0] += 1900;
  set_date_parts(t, 1, &c, 0, 1);
}

/* ---- getters ------------------------------------------------------------ */

static int getter(int name, double t, JsValue *result)
{
  /* a NaN time value has no components: every getter answers NaN; the
   * components are computed from 0 so that no conversion meets the NaN */
  int invalid = isnan(t);
  if (invalid)
    t = 0;
  // zone_offset is a whole number of seconds, so the millisecond part is the same in local time
  // and UTC, and both millisecond names read it from t.
  double l = t - zone_offset;
  int32_t value;
  // A name not listed below returns 0 and leaves result untouched.
  if (name == GET_FULL_YEAR) value = (int32_t)year_from_time(l);
  else if (name == GET_UTC_FULL_YEAR) value = (int32_t)year_from_time(t);
  else if (name == GET_YEAR) {
    value = (int32_t)year_from_time(l);
    // getYear gives 0 to 99 for 1900 to 1999 and the full year otherwise.
    if (value >= 1900 && value <= 1999)
      value -= 1900;
  }
  else if (name == GET_MONTH) value = calendar_day(l).month;
  else if (name == GET_UTC_MONTH) value = calendar_day(t).month;
  else if (name == GET_DATE) value = calendar_day(l).date;
  else if (name == GET_UTC_DATE) value = calendar_day(t).date;
  else if (name == GET_DAY) value = week_day(l);
  else if (name == GET_UTC_DAY) value = week_day(t);
  else if (name == GET_HOURS) value = hour_from_time(l);
  else if (name == GET_UTC_HOURS) value = hour_from_time(t);
  else if (name == GET_MINUTES) value = min_from_time(l);
  else if (name == GET_UTC_MINUTES) value = min_from_time(t);
  else if (name == GET_SECONDS) value = sec_from_time(l);
  else if (name == GET_UTC_SECONDS) value = sec_from_time(t);
  else if (name == GET_MILLISECONDS || name == GET_UTC_MILLISECONDS)
    value = ms_from_time(t);
  else
    return 0;
  *result = invalid ? js_nan() : js_integer(value);
  return 1;
}

/* ---- routines ----------------------------------------------------------- */

/* A time value as scripts see it: a float, or NaN (never an IEEE NaN
 * float, whose text differs between builds). */
static JsValue time_result(double t)
{
  return isnan(t) ? js_nan() : js_float(t);
}

static int parse(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  // No argument gives 0; text that does not parse gives the current time, as with the one-argument
  // constructor.
  JsValue *argument = js_argument(args, 1);
  *result = argument ? time_result(one_argument_time(vm, argument)) : js_integer(0);
  return 1;
}

// The components are read as UTC, without the zone_offset that construct adds; no argument gives
// 0.
static int utc(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  *result = time_result(js_argument_count(args) > 0 ? components_time(args) : 0);
  return 1;
}

/* The rows below are for instances only; `data` is the time value. The
 * class object's toString is the "[object Date]" default. */
static int local_string(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  local_text(vm, *(double *)data, result);
  return 1;
}

static int gmt_string(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  gmt_text(vm, *(double *)data, result);
  return 1;
}

static int get_time(JsVM *, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  *result = time_result(*(double *)data);
  return 1;
}

// The offset in minutes, positive west of UTC, is the same for every instance whatever its time
// value.
static int get_timezone_offset(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *,
                               int32_t)
{
  *result = js_integer((int32_t)(zone_offset / MS_PER_MINUTE));
  return 1;
}

static int get_component(JsVM *, JsBuiltinInfo *, void *data, JsValue *result, JsValue *,
                         int32_t name)
{
  return getter(name, *(double *)data, result);
}

/* setTime, setYear and the component setters answer the new time value. */
static int set_component(JsVM *, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                         int32_t name)
{
  double *t = (double *)data;
  // setTime and setYear have their own rules; every other name is looked up in SETTERS. The new
  // time value is answered even when nothing changed.
  if (name == SET_TIME)
    set_time(t, args);
  else if (name == SET_YEAR)
    set_year(t, args);
  else {
    const Setter *setter = nullptr;
    for (const Setter &candidate : SETTERS)
      if (name == candidate.name)
        setter = &candidate;
    Components c = {};
    /* a NaN time value stays NaN whatever is set */
    if (!isnan(*t) && read_components(args, setter->count, &c)) {
      if (setter->is_date)
        set_date_parts(t, setter->local, &c, setter->first, setter->count);
      else
        set_time_parts(t, setter->local, &c, setter->first, setter->count);
    }
  }
  *result = time_result(*t);
  return 1;
}

#define DATE_GETTER(name, magic) JS_INSTANCE_METHOD(name, get_component, magic)
#define DATE_SETTER(name, magic) JS_INSTANCE_METHOD(name, set_component, magic)

// toString and toLocaleString share local_string, and valueOf shares get_time.
static const JsMember DATE_MEMBERS[] = {
  JS_METHOD("parse", parse, 0),
  DATE_GETTER("getDate", GET_DATE),
  DATE_GETTER("getDay", GET_DAY),
  DATE_GETTER("getFullYear", GET_FULL_YEAR),
  DATE_GETTER("getHours", GET_HOURS),
  DATE_GETTER("getMilliseconds", GET_MILLISECONDS),
  DATE_GETTER("getMinutes", GET_MINUTES),
  DATE_GETTER("getMonth", GET_MONTH),
  DATE_GETTER("getSeconds", GET_SECONDS),
  JS_INSTANCE_METHOD("getTime", get_time, 0),
  JS_INSTANCE_METHOD("getTimezoneOffset", get_timezone_offset, 0),
  DATE_GETTER("getUTCDate", GET_UTC_DATE),
  DATE_GETTER("getUTCDay", GET_UTC_DAY),
  DATE_GETTER("getUTCFullYear", GET_UTC_FULL_YEAR),
  DATE_GETTER("getUTCHours", GET_UTC_HOURS),
  DATE_GETTER("getUTCMilliseconds", GET_UTC_MILLISECONDS),
  DATE_GETTER("getUTCMinutes", GET_UTC_MINUTES),
  DATE_GETTER("getUTCMonth", GET_UTC_MONTH),
  DATE_GETTER("getUTCSeconds", GET_UTC_SECONDS),
  DATE_GETTER("getYear", GET_YEAR),
  DATE_SETTER("setDate", SET_DATE),
  DATE_SETTER("setFullYear", SET_FULL_YEAR),
  DATE_SETTER("setHours", SET_HOURS),
  DATE_SETTER("setMinutes", SET_MINUTES),
  DATE_SETTER("setMilliseconds", SET_MILLISECONDS),
  DATE_SETTER("setMonth", SET_MONTH),
  DATE_SETTER("setSeconds", SET_SECONDS),
  DATE_SETTER("setTime", SET_TIME),
  DATE_SETTER("setUTCDate", SET_UTC_DATE),
  DATE_SETTER("setUTCFullYear", SET_UTC_FULL_YEAR),
  DATE_SETTER("setUTCHours", SET_UTC_HOURS),
  DATE_SETTER("setUTCMilliseconds", SET_UTC_MILLISECONDS),
  DATE_SETTER("setUTCMinutes", SET_UTC_MINUTES),
  DATE_SETTER("setUTCMonth", SET_UTC_MONTH),
  DATE_SETTER("setUTCSeconds", SET_UTC_SECONDS),
  DATE_SETTER("setYear", SET_YEAR),
  JS_INSTANCE_METHOD("toGMTString", gmt_string, 0),
  JS_INSTANCE_METHOD("toLocaleString", local_string, 0),
  JS_METHOD("UTC", utc, 0),
  JS_INSTANCE_METHOD("toString", local_string, 0),
  JS_INSTANCE_METHOD("valueOf", get_time, 0),
};

/* Date answers no property of its own; values stored on the class object
 * go to its prototype table. */
static const JsClassDefinition DATE_CLASS = {
  "Date", JS_CLASS_NAME_TEXT | JS_CLASS_PROPERTY_TABLES, 0, JS_MEMBERS(DATE_MEMBERS), call,
  construct, destroy, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_date(JsVM *vm)
{
  // The offset is read before the class is defined, and again at every registration.
  zone_offset = read_zone_offset();
  js_define_class(vm, &DATE_CLASS);
}
