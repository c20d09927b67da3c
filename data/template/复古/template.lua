-- Retro: a sepia tint, long fades and a slow settle.
scene = {
  width = 1280,
  height = 720,
  fps = 25,
  photoDuration = 6000,
  transitionDuration = 1500,
  tint = 0x50704214,
  title = {
    image = "title.png",
    duration = 3000,
    subtitles = {
      { text = "那些年", fontName = "宋体", fontSize = 80,
        color = 0xFFF0E0C0, anchor = 8 },
    },
  },
}

function photo(i, count, w, h)
  return {
    transition = "fade",
    from = { zoom = 1.06, x = 0, y = 0.01 },
    to = { zoom = 1.0, x = 0, y = 0 },
  }
end
