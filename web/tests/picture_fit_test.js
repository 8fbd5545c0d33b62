// The page's fit of its picture (web/fit.js) at every pixel ratio listeners'
// browsers give, in rooms from 160x100 screen pixels up, wherever the room
// is: the picture inside its room on whole screen pixels, at 1.6:1, as large
// as fits (a whole number of screen pixels to each of the PC's where the
// room holds 640x400 of the page's pixels and of the screen's), centred, and
// each of the PC's pixels a block of screen pixels all of one size or one
// more.
//
//     node picture_fit_test.js web/fit.js
"use strict";

const fs = require("fs");
const vm = require("vm");

const fit = {};
vm.runInNewContext(fs.readFileSync(process.argv[2], "utf8"), fit);

// The pixel ratios: Chromium's zoom levels on screens scaled 100 % to 300 %
// (their product in a float, as Chromium keeps it), Firefox's (60 of its
// units to a page's pixel, a whole number of them to a screen pixel, each
// rounded), and phones'; from 0.25 to 8.
const SCALES = [1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 3];
const CHROMIUM_ZOOMS = [0.25, 1 / 3, 0.5, 2 / 3, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4, 5];
const FIREFOX_ZOOMS = [0.3, 0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.2, 1.33, 1.5, 1.7, 2, 2.4, 3, 4, 5];
const PHONES = [2, 2.625, 3, 3.5];
const ratios = new Set(PHONES);
for (const scale of SCALES) {
  for (const zoom of CHROMIUM_ZOOMS) ratios.add(Math.fround(zoom * scale));
  for (const zoom of FIREFOX_ZOOMS) ratios.add(60 / Math.round(Math.round(60 / scale) / zoom));
}
const RATIOS = [...ratios].filter((ratio) => ratio >= 0.25 && ratio <= 8).sort((a, b) => a - b);

// Rooms in screen pixels, around the sizes where the fit changes its mind;
// each at places in the page's pixels a layout gives (the page's room is
// 36 below the top), and at one on a screen pixel (37, 95) as the ratio's
// float has it, a hair either side.
const WIDTHS = [160, 161, 333, 639, 640, 641, 1000, 1081, 1279, 1280, 1281, 1925, 2560, 3840];
const HEIGHTS = [100, 101, 250, 399, 400, 401, 675, 799, 800, 1208, 1600, 2160];
const PLACES = [() => [0, 0], () => [0, 36], () => [17.3, 36.5], () => [0.1, 1000.9],
                (ratio) => [37 / ratio, 95 / ratio]];

let failures = 0;
const fail = (what, words) => {
  if (++failures <= 20) console.log(`FAILED ${what}: ${words}`);
};
// Whether a value in screen pixels is a whole one, but for the float's noise.
const whole = (value) => Math.abs(value - Math.round(value)) < 1e-6;

// Each of count PC pixels takes the canvas pixels that fall in it, as the
// tests' pictures have it (canvas pixel x shows PC pixel x * count / size).
const startsFaults = (count, size) => {
  const starts = fit.pixelStarts(count, size);
  const least = Math.floor(size / count);
  if (starts.length !== count + 1 || starts[0] !== 0 || starts[count] !== size) {
    return `starts ${starts[0]} ... ${starts[count]} of ${starts.length}`;
  }
  for (let pixel = 0; pixel < count; ++pixel) {
    const span = starts[pixel + 1] - starts[pixel];
    if (span !== least && span !== least + 1) return `PC pixel ${pixel} takes ${span} of ${size}`;
  }
  for (let x = 0; x < size; ++x) {
    const pixel = Math.floor((x * count) / size);
    if (!(starts[pixel] <= x && x < starts[pixel + 1])) return `canvas pixel ${x} is not in PC pixel ${pixel}`;
  }
  return null;
};

const checked = new Set();
const faults = (room, ratio) => {
  const place = fit.pictureFit(room, ratio);
  const found = [];
  const [left, top] = [place.left * ratio, place.top * ratio];
  const [right, bottom] = [left + place.width, top + place.height];
  // The room's edges in screen pixels.
  const [roomLeft, roomTop] = [room.left * ratio, room.top * ratio];
  const [roomRight, roomBottom] = [(room.left + room.width) * ratio, (room.top + room.height) * ratio];
  if (!whole(left) || !whole(top) || !whole(place.cssWidth * ratio - place.width) ||
      !whole(place.cssHeight * ratio - place.height)) {
    found.push(`the picture's edges ${[left, top, place.cssWidth * ratio, place.cssHeight * ratio]} are not on screen pixels`);
  }
  if (left < roomLeft - 0.01 || top < roomTop - 0.01 || right > roomRight + 0.01 || bottom > roomBottom + 0.01) {
    found.push(`the picture ${[left, top, right, bottom]} is outside its room ${[roomLeft, roomTop, roomRight, roomBottom]}`);
  }
  if (Math.abs(place.width * 5 - place.height * 8) >= 8) found.push(`${place.width}x${place.height} is not 1.6:1`);
  // The screen pixels wholly inside the room (an edge a hair past a pixel's
  // taken as on it).
  const roomWidth = Math.floor(roomRight + 0.01) - Math.ceil(roomLeft - 0.01);
  const roomHeight = Math.floor(roomBottom + 0.01) - Math.ceil(roomTop - 0.01);
  const times = place.width / 640;
  const holds640By400 = Math.min(roomWidth / 640, roomHeight / 400) >= Math.max(1, ratio);
  if (holds640By400 && !(Number.isInteger(times) && place.height === 400 * times)) {
    found.push(`${place.width}x${place.height} is not a whole number of screen pixels to each PC pixel`);
  }
  // As large as fits: one more whole time would not fit, or the picture
  // spans the room one way.
  if (holds640By400 ? roomWidth >= 640 * (times + 1) && roomHeight >= 400 * (times + 1)
                    : place.width < roomWidth && place.height < roomHeight) {
    found.push(`${place.width}x${place.height} is not the largest that fits ${roomWidth}x${roomHeight}`);
  }
  if (Math.abs(left - roomLeft - (roomRight - right)) >= 2 || Math.abs(top - roomTop - (roomBottom - bottom)) >= 2) {
    found.push(`the picture ${[left, top, right, bottom]} is off the centre of ${[roomLeft, roomTop, roomRight, roomBottom]}`);
  }
  if (place.canvasWidth * place.scale !== place.width || place.canvasHeight * place.scale !== place.height ||
      (place.scale !== 1 && (place.canvasWidth !== 640 || place.canvasHeight !== 400))) {
    found.push(`a canvas of ${place.canvasWidth}x${place.canvasHeight} at ${place.scale} for ${place.width}x${place.height}`);
  }
  for (const [count, size] of [[640, place.canvasWidth], [400, place.canvasHeight]]) {
    if (checked.has(`${count} ${size}`)) continue;
    checked.add(`${count} ${size}`);
    const wrong = startsFaults(count, size);
    if (wrong) found.push(wrong);
  }
  return [place, found];
};

for (const ratio of RATIOS) {
  for (const width of WIDTHS) {
    for (const height of HEIGHTS) {
      for (const place of PLACES) {
        const [left, top] = place(ratio);
        const room = { left, top, width: width / ratio, height: height / ratio };
        const [, found] = faults(room, ratio);
        if (found.length) fail(`ratio ${ratio}, room ${JSON.stringify(room)}`, found.join("; "));
      }
    }
  }
}

// The cases the page once got wrong, each worked out by hand: the room the
// page gives the picture in a window (the window less 36 above and 36 for
// the line below) and where the picture must be, in screen pixels.
const CASES = [
  // Zoomed out to 50 % in a 1000x700 window: 500x314 screen pixels from 18
  // down, the picture as wide as the room.
  { name: "50 % in 1000x700", ratio: 0.5, room: [0, 36, 1000, 628], picture: [0, 19, 500, 312] },
  // Firefox at 90 %, 60/67: the room is 626 screen pixels wide, 364 tall
  // (33 to 397), and the picture as tall.
  { name: "Firefox at 90 % in 700x480", ratio: 60 / 67, room: [0, 36, 700, 408], picture: [22, 33, 582, 364] },
  // Chromium at 110 % on a 175 % screen: 1925x1208 screen pixels from 70
  // down, three to each PC pixel.
  { name: "1.9249999523 in 1000x700", ratio: Math.fround(1.1 * 1.75), room: [0, 36, 1000, 628],
    picture: [2, 74, 1920, 1200] },
  // An Android phone upright: 1081 screen pixels wide, from 95 to 2307.
  { name: "2.625 in 412x915", ratio: 2.625, room: [0, 36, 412, 843], picture: [0, 863, 1081, 675] },
];
for (const { name, ratio, room, picture } of CASES) {
  const [place, found] = faults({ left: room[0], top: room[1], width: room[2], height: room[3] }, ratio);
  const shown = [place.left * ratio, place.top * ratio, place.width, place.height].map(Math.round);
  if (shown.join() !== picture.join()) found.push(`the picture is ${shown}, not ${picture}`);
  if (found.length) fail(name, found.join("; "));
}

if (failures) {
  console.log(`${failures} rooms fitted wrong`);
  process.exit(1);
}
console.log(`the picture fits ${RATIOS.length} pixel ratios from ${RATIOS[0]} to ${RATIOS[RATIOS.length - 1]},`
            + ` ${WIDTHS.length * HEIGHTS.length * PLACES.length} rooms each, and the ${CASES.length} cases`);
