// Text scanning: records built up with += in loops, then tested, matched,
// replaced and split with regular expressions.
var log = "";
for (var i = 0; i < 6000; i++) {
  var line = "";
  line += "2026-12-" + (10 + i % 20) + " ";
  line += (i % 7 == 0 ? "ERROR" : i % 3 == 0 ? "WARN" : "INFO") + " ";
  line += "worker" + (i % 13) + ": request " + i + " took " + (i * 37 % 1000) + "ms";
  log += line + "\n";
}
var errors = 0, slow = 0, workers = 0;
var lines = log.split("\n");
for (var k = 0; k < lines.length; k++) {
  if (/ ERROR /.test(lines[k])) errors++;
  if (/took [5-9]\d\dms$/.test(lines[k])) slow++;
  if (/^2026-12-1\d WARN worker1[0-2]:/.test(lines[k])) workers++;
}
var digits = log.match(/\d+/g).length;
var masked = log.replace(/request \d+/g, "request #").length;
var words = log.split(/[ :\n]+/).length;
print(log.length + " " + errors + " " + slow + " " + workers + " " + digits + " " + masked + " " + words);
