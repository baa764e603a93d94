// Base64 encoding and decoding of a byte string, a character at a time.
var alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
function encode(s) {
  var out = "";
  for (var i = 0; i < s.length; i += 3) {
    var a = s.charCodeAt(i), b = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
    var c = i + 2 < s.length ? s.charCodeAt(i + 2) : 0;
    var n = (a << 16) | (b << 8) | c;
    out += alphabet.charAt((n >> 18) & 63) + alphabet.charAt((n >> 12) & 63);
    out += i + 1 < s.length ? alphabet.charAt((n >> 6) & 63) : "=";
    out += i + 2 < s.length ? alphabet.charAt(n & 63) : "=";
  }
  return out;
}
function decode(s) {
  var out = "";
  for (var i = 0; i < s.length; i += 4) {
    var n = (alphabet.indexOf(s.charAt(i)) << 18) | (alphabet.indexOf(s.charAt(i + 1)) << 12);
    var c = s.charAt(i + 2), d = s.charAt(i + 3);
    if (c != "=") n |= alphabet.indexOf(c) << 6;
    if (d != "=") n |= alphabet.indexOf(d);
    out += String.fromCharCode((n >> 16) & 255);
    if (c != "=") out += String.fromCharCode((n >> 8) & 255);
    if (d != "=") out += String.fromCharCode(n & 255);
  }
  return out;
}
var text = "";
for (var i = 0; i < 3000; i++) text += String.fromCharCode(32 + (i * 7) % 95);
var total = 0, back = "", coded = "";
for (var r = 0; r < 10; r++) {
  coded = encode(text);
  back = decode(coded);
  total += coded.length;
}
print(total + " " + (back == text) + " " + coded.substring(0, 24));
