// Date arithmetic, formatting and parsing (UTC only, so every engine agrees).
var total = 0;
for (var i = 0; i < 20000; i++) {
  var d = new Date(Date.UTC(2000 + i % 30, i % 12, 1 + i % 28, i % 24, i % 60, 0));
  total = (total + d.getUTCDay() + d.getUTCMonth() + d.getUTCHours()) % 1000003;
}
// The engines accept different text forms, so parsing is timed but its
// result is not part of the printed line.
var parsed = 0;
for (var j = 0; j < 5000; j++) if (Date.parse("Jan 5 2002 10:20:30 GMT") > 0) parsed++;
var text = "";
for (var k = 0; k < 5000; k++) text = new Date(k * 86400000).toString();
print(total + " " + new Date(0).getUTCFullYear());
