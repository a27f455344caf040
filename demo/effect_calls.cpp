/*
 * Builds effect calls as data and turns them into text or into copies that can run elsewhere.
 * MakeCall ties checked arguments to a declared effect, ToolCommand writes a list of calls as one
 * shell line through ShellWord, and WithOwnPictures detaches a list from the bitmaps it points to.
 */
#include "demo/effect_calls.h"

#include <QRegularExpression>
#include <memory>
#include <utility>

namespace qb {

EffectCall MakeCall(const char* name, std::vector<EffectArg> args) {
  EffectCall call;
  call.effect = &EffectNamed(name);
  // This comes before the loop because the loop uses the index of each argument to look up its
  // parameter.
  CheckArgumentCount(*call.effect, call.effect->params.size(), args.size());
  for (std::size_t i = 0; i < args.size(); ++i)
    if (call.effect->params[i].kind == ParamKind::Bitmap && args[i].path.empty())
      args[i].path = call.effect->params[i].sample_path;
  call.args = std::move(args);
  return call;
}

QString ShellWord(const QString& word) {
  static const QRegularExpression kLiteral(QStringLiteral("^[A-Za-z0-9_./:,=+@%#-]+$"));
  // A leading # would start a shell comment, so such a word is quoted although # is in the
  // pattern.
  if (kLiteral.match(word).hasMatch() && !word.startsWith(u'#')) return word;
  QString quoted = word;
  // Single quotes allow no escape inside them, so each quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  quoted.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + quoted + u'\'';
}

QString ToolCommand(bool fit, const QString& input, const QString& output, const std::vector<EffectCall>& calls) {
  QStringList words = {QStringLiteral("quibrel")};
  if (fit) words << QStringLiteral("--fit");
  // An input that looks like an option is written as a path.
  const auto path = [](const QString& name) { return name.startsWith(u'-') ? "./" + name : name; };
  words << ShellWord(path(input)) << ShellWord(path(output));
  for (const EffectCall& call : calls) words << ShellWord(QString::fromStdString(call.Text()));
  return words.join(u' ');
}

std::vector<EffectCall> WithOwnPictures(const std::vector<EffectCall>& calls) {
  std::vector<EffectCall> own = calls;
  for (EffectCall& call : own)
    for (EffectArg& arg : call.args) {
      if (!arg.bitmap) continue;
      auto copy = std::make_shared<TBitmap>();
      copy->Assign(*arg.bitmap);
      // Unshared now, so that no two threads ever hold the same pixels.
      if (copy->Height() > 0) copy->ScanLine(0);
      arg.bitmap = std::move(copy);
    }
  return own;
}

}  // namespace qb
