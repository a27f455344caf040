// A program of its own that uses the installed library: sharpens a picture
// and raises its contrast through the library's file pipeline, so the file
// written keeps the alpha, colour profile and metadata, as
// `quibrel INPUT OUTPUT sharpen contrast:40` writes it.
//   app INPUT OUTPUT
#include <quibrel/quibrel.h>

#include <iostream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: app INPUT OUTPUT\n";
    return 2;
  }
  try {
    const std::vector<qb::EffectCall> calls = {qb::ParseEffectCall("sharpen"), qb::ParseEffectCall("contrast:40")};
    qb::RunFile(qb::TRunSource::File(argv[1]), qb::TRunTarget::File(argv[2]), calls);
  } catch (const qb::Exception& e) {
    std::cerr << "app: " << e.what() << "\n";
    return 1;
  }
}
