// A program of its own that uses the installed library: sharpens a picture,
// raises its contrast and saves it.
//   app INPUT OUTPUT
#include <quibrel/quibrel.h>
int main(int argc, char** argv) {
  qb::TQuibrel q;
  qb::LoadPicture(argv[1], q.Picture.Bitmap());
  q.qb_Sharpen();
  q.qb_Contrast(40);
  qb::SavePicture(argv[2], q.Picture.Bitmap());
}
