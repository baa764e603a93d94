// An array filled from its top index down: a sieve that stores flags[m + 1]
// first and never stores the indexes 0 and 1, then reads every flag.
var n = 100000;
var flags = [];
for (var m = n - 1; m >= 1; m--)
  flags[m + 1] = true;
var count = 0;
for (var i = 2; i <= n; i++) {
  if (flags[i]) {
    count++;
    for (var j = i + i; j <= n; j += i)
      flags[j] = false;
  }
}
print(count);
