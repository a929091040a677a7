/*
 * Gathers the embedded asset table and the script hashes into an AssetSet and hands it to run,
 * which never returns, so nothing after that call would execute.
 */
#include "lib.h"
#include "shell/start_trace.h"

namespace norvane::generated {
extern const EmbeddedAsset kAssets[];
extern const std::size_t kAssetCount;
extern const char* const kScriptHashes[];
extern const std::size_t kScriptHashCount;
}  // namespace norvane::generated

int main(int argc, char** argv) {
  using namespace norvane;
  shell::start_mark("main");
  AssetSet assets;
  assets.entries = generated::kAssets;
  assets.count = generated::kAssetCount;
  for (std::size_t i = 0; i < generated::kScriptHashCount; ++i)
    assets.script_hashes.emplace_back(generated::kScriptHashes[i]);
  run(argc, argv, std::move(assets));
}
