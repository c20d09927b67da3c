-- Warm: a soft golden tint, slow zooms and gentle fades.
scene = {
  width = 1280,
  height = 720,
  fps = 25,
  photoDuration = 5000,
  transitionDuration = 1000,
  tint = 0x18FF9933,
  title = {
    image = "title.png",
    duration = 3000,
    subtitles = {
      { text = "温馨时光", fontName = "微软雅黑", fontSize = 72,
        color = 0xFFFFF4E0, anchor = 8 },
    },
  },
}

function photo(i, count, w, h)
  local inward = i % 2 == 1
  return {
    transition = "fade",
    from = { zoom = inward and 1.0 or 1.08, x = 0, y = 0 },
    to = { zoom = inward and 1.08 or 1.0, x = 0, y = 0 },
  }
end
