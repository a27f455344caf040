// Where a run of many files writes each one, the rule that no two of them
// write the same output, the files among them left alone as not pictures,
// and the making of their folder.
#include <filesystem>
#include <map>
#include <system_error>

#include "graphics/quoted.h"
#include "quibrel/pipeline.h"

namespace qb {

std::string OutputPathIn(const std::string& dir, const std::string& input, const std::string& extension) {
  std::filesystem::path name = std::filesystem::path(input).filename();
  if (!extension.empty()) name.replace_extension("." + extension);
  return (std::filesystem::path(dir) / name).string();
}

std::vector<std::string> OutputPathsIn(const std::string& dir, std::span<const std::string> inputs,
                                       const std::string& extension) {
  std::vector<std::string> outputs;
  std::map<std::string, std::size_t> writers;  // output → the first input written to it
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    outputs.push_back(OutputPathIn(dir, inputs[i], extension));
    const auto [at, added] = writers.emplace(outputs.back(), i);
    if (!added)
      throw EArgumentError(Quoted(inputs[at->second]) + " and " + Quoted(inputs[i]) + " would both be written to " +
                           Quoted(outputs.back()));
  }
  return outputs;
}

std::vector<TBatchFile> PlanOutputsIn(const std::string& dir, std::span<const std::string> inputs,
                                      const std::string& extension) {
  std::vector<TBatchFile> files;
  std::vector<std::string> pictures;
  for (const std::string& input : inputs) {
    files.push_back({input, "", ""});
    try {
      CheckPictureFile(input);
      pictures.push_back(input);
    } catch (const EPictureError& e) {
      files.back().refusal = "cannot read " + Quoted(input) + ": " + e.what();
    }
  }
  const std::vector<std::string> outputs = OutputPathsIn(dir, pictures, extension);
  auto output = outputs.begin();
  for (TBatchFile& file : files)
    if (file.refusal.empty()) file.output = *output++;
  return files;
}

void CreateOutputFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw EPictureError("cannot create " + Quoted(dir) + ": " + error.message());
}

}  // namespace qb
