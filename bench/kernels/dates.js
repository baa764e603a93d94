// Date arithmetic, formatting and parsing (UTC only, so every engine agrees).
var total = 0;
for (var i = 0; i < 20000; i++) {
  var d = new Date(Date.UTC(2000 + i % 30, i % 12, 1 + i % 28, i % 24, i % 60, 0));
  total = (total + d.getUTCDay() + d.getUTCMonth() + d.getUTCHours()) % 1000003;
}
var parsed = 0;
for (var j = 0; j < 5000; j++) parsed += Date.parse("Tue, 15 Dec 2026 03:22:55 GMT") > 0 ? 1 : 0;
print(total + " " + parsed + " " + new Date(0).getUTCFullYear());
