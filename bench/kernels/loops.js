// Loops and integer arithmetic.
var sum = 0, bits = 0;
for (var i = 0; i < 3000000; i++) {
  sum = (sum + i * 7) % 1000003;
  bits = bits ^ (i & 255);
}
var j = 0, k = 0;
while (j < 1000000) { k += j % 3; j++; }
print(sum + " " + bits + " " + k);
