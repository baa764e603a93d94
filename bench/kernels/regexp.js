// Regular expressions: test, exec, replace and split.
var line = "alpha=1; beta=22; gamma=333; delta=4444";
var text = "";
for (var i = 0; i < 500; i++) text += line + "\n";
var count = 0, replaced = 0, m, fields;
for (var r = 0; r < 20; r++) {
  for (var k = 0; k < 200; k++) if (/gamma=(\d+)/.test(line)) count++;
  m = /(\w+)=(\d+); (\w+)=(\d+)/.exec(line);
  replaced += text.replace(/\d+/g, "#").length;
  fields = line.split(/;\s*/);
}
print(count + " " + m[3] + " " + replaced + " " + fields.length + " " + fields[2]);
