#ifndef VOSCA_LIBRARY_DATE_H
#define VOSCA_LIBRARY_DATE_H

#include <stdint.h>

struct JsVM;
struct JsValue;

/* The Date class: time values (milliseconds since 1970-01-01 00:00:00 UTC,
 * leap seconds ignored) with local time as the standard offset of the
 * system time zone, read at each registration; daylight saving is never
 * applied. A NaN time value reads as NaN from every getter and prints as
 * "Invalid Date". */
void js_register_date(JsVM *vm);

/* The time value of calendar components (proleptic Gregorian, components
 * out of their usual range carry over). */
double js_make_date(double year, double month, double date, double hours, double minutes,
                    double seconds, double ms);
/* The current time as a time value. */
double js_date_now(void);
/* UTC minus local standard time, in milliseconds (refreshed at each
 * registration of the class). */
double js_date_zone_offset(void);

/* Conversions used by the file, registry and COM classes. File times are
 * 100-nanosecond ticks since 1601-01-01 UTC; OLE dates are days since
 * 1899-12-30 00:00. */
double js_time_from_file_time(uint64_t file_time);
uint64_t js_file_time_from_time(double time_value);
/* A registry key's last-write time: the ticks divided by 10,000 (not
 * truncated) plus the time value of 1601-01-01 00:00 UTC. */
double js_time_from_registry_time(uint64_t file_time);
double js_time_from_ole_date(double days);
double js_ole_date_from_time(double time_value);

/* 1 and the time value when the value is a Date instance. */
int js_date_value(JsVM *vm, const JsValue *value, double *time_value);

#endif
