// Saving the opened picture at its full size with the calls the window
// shows, through the library's file pipeline as `quibrel INPUT OUTPUT
// CALL...` does, so the file holds the same bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "quibrel/effects.h"

namespace qb {

// Where the full-size picture is read: the file at `path`, or, without a
// path, the bytes of the stored picture the window starts with.
struct TPictureSource {
  QString path;
  QByteArray stored;
};

// What a finished save found: the written picture's size and whether a
// call drew random numbers (they were drawn from the generator at 0).
struct TSavedPicture {
  int width = 0, height = 0;
  bool random = false;
};

// Tells each step as it starts, numbered from 0, as the pipeline names it:
// reading, each call, writing (calls + 2 steps); returns false to stop
// before that step.
using TSaveStep = std::function<bool(int step, const std::string& what)>;

// Thrown when the step callback stopped the save; nothing was written.
struct TSaveStopped {};

// Reads the picture upright with its alpha and metadata, applies the calls
// in order from the generator at 0 (moving the alpha as they move the
// pixels) and writes it safely to `target` in the format its name asks for,
// with its alpha and metadata and the tool's default options: RunFile with
// the tool's options. Throws what RunFile throws, or TSaveStopped.
TSavedPicture SaveFullSize(const TPictureSource& source, const std::string& target,
                           const std::vector<EffectCall>& calls, const TSaveStep& step);

}  // namespace qb
