// The benchmarks' command-line options: the value after `name`, or `fallback`.
export function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}
