// Calls, as the tool takes them, with values chosen to reach every regime
// of the effects' arithmetic: those of the native fast-path sweep
// (tests/component/fast_paths_test.cpp) that the tool's syntax can write.
const MIN = -2147483648, MAX = 2147483647;
const T = 'demo/pictures/texture-64x64.bmp', O = 'demo/pictures/overlay-204x153.bmp';

const kernels = [
  ['1,2,3,4,5,6,7,8,9', 45], ['0,-1,0,-1,5,-1,0,-1,0', 1], ['-3,7,-2,9,-11,4,1,-6,2', -7], ['7,7,7,7,7,7,7,7,7', 1],
  ['7,7,7,7,8,7,7,7,7', 1], ['-128,0,0,0,0,0,0,0,0', -3], ['-128,0,0,0,1,0,0,0,0', 2], ['1,1,1,1,1,1,1,1,1', 100000],
  ['1,1,1,1,1,1,1,1,1', MIN], ['30000,-1,2,-3,4,-5,6,-7,8', 777], ['3000,3000,3000,3000,3000,3000,3000,3000,3000', 13],
  [`${MAX},0,0,0,${MIN},0,0,0,5`, -1], ['1,1,1,1,1,1,1,1,1', 0],
];
const shapes = [0, 1, 2, 3, 5, 9, 12, 16, 17];

export const regimes = [
  ...[[40, 0, -40], [MAX, MIN, 1], [300, -300, 7]].map((rgb) => `changergb:${rgb}`),
  ...[0, 3, 7, 8].map((d) => `findedges:${d}`),
  ...[0, 3, 40, 200].map((a) => `gaussianblur:${a}`),
  ...[0, 1, 3, 7, 16, 40, 255].map((a) => `splitblur:${a}`),
  'emboss:2,0,false', 'emboss:255,5,true', 'emboss:100,7,false', 'emboss:3,9,true',
  'ruggedrustyemboss:0,2,60,true', 'ruggedrustyemboss:3,300,-5,false', `ruggedrustyemboss:6,${MIN},${MAX},true`,
  'topographicalemboss:0,false,2,40', 'topographicalemboss:4,true,200,0', 'topographicalemboss:2,false,1,-7',
  ...kernels.map(([k, d]) => `customfilter:${k},${d}`),
  ...[40, -30, 0, 255, MAX, MIN].map((v) => `contrast:${v}`),
  ...[40, -300, MIN].map((v) => `brightness:${v}`),
  ...[60, 0, 1, 255, 70000, -1, MIN, MAX].flatMap((a) => [`addcolornoise:${a}`, `addmononoise:${a}`]),
  ...[64, -128, 0, 300, MAX, MIN].map((v) => `saturation:${v}`),
  ...[8, 1, 0, 3, 1000, MAX, -5].map((s) => `mosaic:${s}`),
  ...[128, 0, 255, 1000, -7].map((v) => `solarize:${v}`),
  ...[40, 0, 1, 255, 300, -3].map((s) => `posterize:${s}`),
  'pencildrawing:255,150', 'pencildrawing:0,0',
  'monobrushdrawing:#3050C0,#FFFFFF,5,128,30', 'monobrushdrawing:#000000,#000000,255,255,255',
  ...[0, 1, 2, 3].map((d) => `drawbrushstrokes:#204080,#FFFFFF,4,40,10,20,30,60,${d},${d === 1 ? 100 : 60}`),
  ...Array.from({ length: 18 }, (_, s) => `addalphagradient:#FA0A1E,#05C85A,${s * 7},${s}`),
  'interlaced:#C80028,1,1,50', 'interlaced:#C80028,3,0,100', 'interlaced:#C80028,0,5,0',
  ...[5, 0, 1, 255].map((a) => `spray:${a}`),
  ...shapes.flatMap((s) => [
    `addsimpleframe:${s + 1},${(40 * s) % 256},#F01E3C,${s}`,
    `addgradientframe:${2 * s},100,#000000,#FF8000,${s},${s % 2 === 0}`,
    `addbitmapframe:${T},3,90,${s},${s % 2 === 1}`,
  ]),
  `addsimpleframe:${MAX},100,#FFFFFF,0`, 'addgradientframe:-4,100,#FFFFFF,#000000,1,false',
  ...Array.from({ length: 16 }, (_, t) => `addartisticframe:4,100,${t % 17},${t},${t % 2 === 0}`),
  ...[0, 50, 100, 200].flatMap((a) => [`alphablend:${T},${a}`, `alphablend:${O},${a}`]),
  `tilebitmap:${T}`,
];
