// Vector math on 3-element arrays: every step makes a few new small arrays.
function add(a, b) { return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]; }
function scale(a, k) { return [a[0] * k, a[1] * k, a[2] * k]; }
function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
var p = [0, 0, 0], v = [1, 2, 3], total = 0;
for (var i = 0; i < 60000; i++) {
  p = add(scale(p, 0.5), v);
  v = [v[1] % 7 + 1, v[2] % 5 + 1, v[0] % 3 + 1];
  total = (total + Math.floor(dot(p, v))) % 1000003;
}
print(total);
