// Floating-point arithmetic: escape counts of a Mandelbrot grid.
var escaped = 0;
for (var y = 0; y < 120; y++) {
  for (var x = 0; x < 160; x++) {
    var cr = x / 60.0 - 2.0, ci = y / 60.0 - 1.0;
    var zr = 0.0, zi = 0.0, n = 0;
    while (n < 60 && zr * zr + zi * zi < 4.0) {
      var t = zr * zr - zi * zi + cr;
      zi = 2.0 * zr * zi + ci;
      zr = t;
      n++;
    }
    escaped += n;
  }
}
print(escaped);
