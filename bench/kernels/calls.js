// Function calls and recursion.
function fib(n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}
function add3(a, b, c) { return a + b + c; }
var total = 0;
for (var i = 0; i < 300000; i++) total = add3(total, i, 1) % 1000003;
print(fib(27) + " " + total);
