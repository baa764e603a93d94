// Regular expressions: test, exec, replace and split.
var line = "alpha=1; beta=22; gamma=333; delta=4444";
var text = "";
for (var i = 0; i < 500; i++) text += line + "\n";
var count = 0;
for (var k = 0; k < 200; k++) if (/gamma=(\d+)/.test(line)) count++;
var m = /(\w+)=(\d+); (\w+)=(\d+)/.exec(line);
var replaced = text.replace(/\d+/g, "#");
var fields = line.split(/;\s*/);
print(count + " " + m[3] + " " + replaced.length + " " + fields.length + " " + fields[2]);
