-- Dynamic: short photos, slides and zooms, quick pans.
scene = {
  width = 1280,
  height = 720,
  fps = 25,
  photoDuration = 3000,
  transitionDuration = 500,
  title = {
    image = "title.png",
    duration = 2000,
    subtitles = {
      { text = "动感瞬间", fontName = "微软雅黑", fontSize = 96,
        color = 0xFFFFFFFF, anchor = 0 },
    },
  },
}

local transitions = { "slide", "zoom" }

function photo(i, count, w, h)
  local side = (i % 2 == 0) and 1 or -1
  return {
    transition = transitions[(i - 1) % #transitions + 1],
    from = { zoom = 1.2, x = 0.04 * side, y = 0 },
    to = { zoom = 1.05, x = -0.04 * side, y = 0 },
  }
end
