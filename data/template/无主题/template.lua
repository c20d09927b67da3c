-- No theme: the photos one after another, faded in, without a title.
scene = {
  width = 1280,
  height = 720,
  fps = 25,
  photoDuration = 5000,
  transitionDuration = 1000,
}
