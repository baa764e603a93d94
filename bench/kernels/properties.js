// Property access on small objects.
function make(i) { return { x: i, y: i * 2, z: 0 }; }
var points = [];
for (var i = 0; i < 64; i++) points[i] = make(i);
var acc = 0;
for (var round = 0; round < 20000; round++) {
  for (var k = 0; k < 64; k++) {
    var p = points[k];
    p.z = p.x + p.y;
    acc = (acc + p.z) % 1000003;
  }
}
print(acc);
