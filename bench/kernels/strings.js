// String building and searching.
var text = "";
for (var i = 0; i < 20000; i++) text += "item" + (i % 97) + ";";
var hits = 0, at = 0;
while ((at = text.indexOf("item42;", at)) >= 0) { hits++; at++; }
var parts = text.substring(0, 5000).split(";");
print(text.length + " " + hits + " " + parts.length + " " + text.charAt(1234) + text.lastIndexOf("item7;"));
