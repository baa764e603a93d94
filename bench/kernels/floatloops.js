// Float loops: sums and products of floats and int/float mixes.
var sum = 0.0, product = 1.0, mixed = 0;
for (var i = 1; i < 400000; i++) {
  var x = i * 0.001;
  sum = sum + x * x - x / 3.0;
  product = product * 1.0000001;
  if (x > 200.5) mixed = mixed + 1;
  mixed = mixed + (i % 3) * 0.5;
}
print(Math.floor(sum) % 1000003);
print(Math.floor(product * 1000));
print(Math.floor(mixed));
