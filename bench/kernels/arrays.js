// Array fill, read and sort with a script comparator (a declared function:
// Vosca takes function expressions only on the right of an assignment).
function ascending(x, y) { return x - y; }
var a = [];
var seed = 12345;
for (var i = 0; i < 20000; i++) { seed = (seed * 1103 + 12345) % 65536; a[i] = seed; }
var sum = 0;
for (var r = 0; r < 10; r++) for (var j = 0; j < a.length; j++) sum = (sum + a[j]) % 1000003;
a.sort(ascending);
print(sum + " " + a[0] + " " + a[10000] + " " + a[a.length - 1] + " " + a.slice(5, 8).join(","));
