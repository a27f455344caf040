// The window's effects as the declaration's calls: each control group makes
// the calls it means, the working copy runs them, and the status line shows
// them as the `quibrel` command that gives the same picture.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "quibrel/effects.h"

namespace qb {

// A call of the declared effect `name` with one argument for each of its
// parameters, in order: a colour as its TColor, a switch as 0 or 1, a
// picture as the bitmap it runs on (its path set to the parameter's sample
// picture, where the same pixels lie in the project's folder).
EffectCall MakeCall(const char* name, std::vector<EffectArg> args);

// `word` as one word of a POSIX shell's command line: unchanged when it
// holds only characters the shell takes literally, else in single quotes.
QString ShellWord(const QString& word);

// `quibrel [--fit] INPUT OUTPUT CALL...`, every word quoted for the shell.
QString ToolCommand(bool fit, const QString& input, const QString& output, const std::vector<EffectCall>& calls);

// The calls with pictures of their own (sharing pixels until one changes),
// for running them away from the bitmaps the window holds.
std::vector<EffectCall> WithOwnPictures(const std::vector<EffectCall>& calls);

}  // namespace qb
