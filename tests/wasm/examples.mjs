// An effect's example call with the stored sample pictures of the project
// (demo/pictures/…, relative to its folder) in place of the installed copies
// the declaration names, so that it runs from a source tree.
export function exampleCall(effect) {
  let call = effect.example;
  for (const p of effect.params.filter((q) => q.kind === 'bitmap')) {
    const name = p.sample_path.slice(p.sample_path.lastIndexOf('/') + 1);
    call = call.replace(new RegExp(`[^:,]*/${name.replace(/[.]/g, '\\.')}`), p.sample_path);
  }
  return call;
}
