// The page both sides of the bridge benchmark load: runBench(send, warm, n)
// hands a 10 KiB JSON text to `send` `warm` times uncounted, then `n` times,
// each call awaited, and last sends {"elapsedMs", "count", "size"}.
#pragma once

inline constexpr int kPayloadBytes = 10240;

inline constexpr char kBridgePage[] = R"HTML(<!DOCTYPE html>
<html><body><p>bridge</p><script>
async function runBench(send, warm, n) {
  var text = JSON.stringify({pad: 'x'.repeat(10240 - 10)});
  for (var i = 0; i < warm; ++i) await send(text);
  var start = performance.now();
  for (var i = 0; i < n; ++i) await send(text);
  var elapsed = performance.now() - start;
  await send(JSON.stringify({elapsedMs: elapsed, count: n, size: text.length}));
}
</script></body></html>
)HTML";
