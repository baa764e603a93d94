-- Function calls and recursion (twin of calls.js).
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local function add3(a, b, c) return a + b + c end
local total = 0
for i = 0, 299999 do total = add3(total, i, 1) % 1000003 end
print(fib(27) .. " " .. total)
