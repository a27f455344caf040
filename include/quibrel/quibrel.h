// Quibrel: exact image effects. This one header brings in the whole public
// interface:
//   TBitmap, TCanvas          24-bit bitmaps and drawing on them (bitmap.h)
//   TPicture, TImage          a picture holder and an image control (picture.h)
//   LoadPicture, SavePicture  picture files (picture_file.h)
//   TQuibrel                  the effects (component.h)
//   RandSeed                  the effects' generator (generator.h)
//   Effects, ParseEffectCall  every effect described, calls as text (effects.h)
//   RunFile, TRunOptions      a file through effect calls (pipeline.h)
//   SetEngineMode, ...        how the effects run (engine.h)
//   qb::Exception             the base of every refusal (errors.h)
#pragma once

#include "quibrel/bitmap.h"
#include "quibrel/component.h"
#include "quibrel/effects.h"
#include "quibrel/engine.h"
#include "quibrel/errors.h"
#include "quibrel/generator.h"
#include "quibrel/picture.h"
#include "quibrel/picture_file.h"
#include "quibrel/pipeline.h"
#include "quibrel/resize.h"
#include "quibrel/pixel_buffer.h"
#include "quibrel/shapes.h"
#include "quibrel/version.h"
