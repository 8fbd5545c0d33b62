// How the PC's 640x400 picture fits its room on the screen, at any pixel
// ratio: the browser's zoom times the screen's scale, any fraction
// (Chromium's 110 % on a 175 % screen is 1.9249999523, Firefox's 90 % is
// 60/67, a phone's 2.625).
//
// A browser shows a box on whole screen pixels: each edge at its place in
// the page's pixels times the ratio, rounded to the nearest screen pixel
// (Chromium lays out in 64ths of a screen pixel, Firefox in 60ths of a
// page's pixel, so an edge may come a little either side of the place given).
// The picture's edges are therefore given on screen pixels exactly, screen
// pixel x at x / ratio page pixels, and each lands on the screen pixel it is
// meant for: the picture is as many screen pixels as planned, wherever its
// room is and whatever the ratio.

// The picture in its room, the box (left, top, width, height) in the page's
// pixels of the element that holds it, at that pixel ratio:
//   width, height              the picture's size in screen pixels
//   canvasWidth, canvasHeight  the canvas's pixels: the PC's 640x400 where
//                              each of its pixels is a whole number of
//                              screen pixels, else the screen's own
//   scale                      screen pixels to a canvas pixel
//   cssWidth, cssHeight        the picture's size in the page's pixels
//   left, top                  its corner in the page's pixels, on a screen
//                              pixel, as the room's box is given
// Each of the PC's pixels is a whole number of screen pixels where the room
// holds 640x400 both of the page's pixels and of the screen's; else the
// picture is as large as the room holds at 1.6:1 (a phone's, a zoomed-out
// page's). It is centred on the screen pixels wholly inside the room.
function pictureFit(room, ratio) {
  const width = 640;
  const height = 400;
  // How far past a screen pixel a room's edge may come and still be taken as
  // on it: the layout's rounding, and that of the ratio itself (a float).
  const slack = 0.01;
  const roomLeft = Math.ceil(room.left * ratio - slack);
  const roomTop = Math.ceil(room.top * ratio - slack);
  const roomWidth = Math.max(0, Math.floor((room.left + room.width) * ratio + slack) - roomLeft);
  const roomHeight = Math.max(0, Math.floor((room.top + room.height) * ratio + slack) - roomTop);
  const largest = Math.min(roomWidth / width, roomHeight / height);
  // Screen pixels to each of the PC's where 640x400 page pixels fit: none
  // where fewer than 640x400 screen pixels do (a page zoomed out).
  const times = largest >= ratio ? Math.floor(largest) : 0;
  let [pictureWidth, pictureHeight] = [width * times, height * times];
  if (!times && roomWidth * height <= roomHeight * width) {
    [pictureWidth, pictureHeight] = [roomWidth, Math.floor((roomWidth * height) / width)];
  } else if (!times) {
    [pictureWidth, pictureHeight] = [Math.floor((roomHeight * width) / height), roomHeight];
  }
  // A room of no screen pixel (an element not shown) still gets a picture
  // to draw on, of one.
  pictureWidth = Math.max(1, pictureWidth);
  pictureHeight = Math.max(1, pictureHeight);
  const left = roomLeft + Math.floor((roomWidth - pictureWidth) / 2);
  const top = roomTop + Math.floor((roomHeight - pictureHeight) / 2);
  return {
    width: pictureWidth,
    height: pictureHeight,
    canvasWidth: times ? width : pictureWidth,
    canvasHeight: times ? height : pictureHeight,
    scale: times || 1,
    cssWidth: pictureWidth / ratio,
    cssHeight: pictureHeight / ratio,
    left: left / ratio,
    top: top / ratio,
  };
}

// The first of size canvas pixels on each of count PC pixels in a line, and
// size after the last: each PC pixel takes the canvas pixels that fall in it,
// all as many or one more.
function pixelStarts(count, size) {
  return Int32Array.from({ length: count + 1 }, (_, at) => Math.ceil((at * size) / count));
}
