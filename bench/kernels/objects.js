// Objects with many properties: each of 200 objects gets 60 properties,
// which are then read and updated by name.
var names = [];
for (var k = 0; k < 60; k++) names[k] = "p" + k;
var objects = [];
for (var i = 0; i < 200; i++) {
  var o = {};
  for (var k = 0; k < 60; k++) o[names[k]] = i + k;
  o.total = 0;
  o.last = 0;
  objects[i] = o;
}
var sum = 0;
for (var round = 0; round < 20; round++) {
  for (var i = 0; i < 200; i++) {
    var o = objects[i];
    for (var k = 0; k < 60; k += 7) sum = (sum + o[names[k]]) % 1000003;
    o.total = o.total + o.p59 - o.p0;
    o.last = o.p30;
    sum = (sum + o.total + o.last) % 1000003;
  }
}
print(sum);
