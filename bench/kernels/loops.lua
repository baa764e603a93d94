-- Loops and integer arithmetic (twin of loops.js).
local sum, bits = 0, 0
for i = 0, 2999999 do
  sum = (sum + i * 7) % 1000003
  bits = bits ~ (i & 255)
end
local j, k = 0, 0
while j < 1000000 do k = k + j % 3; j = j + 1 end
print(sum .. " " .. bits .. " " .. k)
