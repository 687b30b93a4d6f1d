/*
 * Lists the translations offered by the root repository. list_server_translations picks the
 * language patches out of repo.js and lets several threads survey them into one result map guarded
 * by a mutex. Once those threads have joined, it folds each surveyed patch together with its
 * language dependencies into file and image counts.
 */
#include <algorithm>

#include <fmt/format.h>

#include <yvex/text.hpp>

#include "yvex_vantry/manage.hpp"

namespace yvex_vantry {

namespace {

// files.js was already read by the caller and gives the file names, image count and revision.
// fetch_patch is called for the dependencies in patch.js; if it fails, the patch is still listed,
// with no dependencies.
ServerPatchInfo listing_survey_one(PatchClient& client, const ServerPatch& entry, const FileMap& files,
                                   std::span<const std::uint8_t> files_js) {
  ServerPatchInfo info;
  info.title = entry.title;
  const std::string& root = client.options.root_repository;
  if (auto fetched = fetch_patch(client, root, entry.id)) {
    for (const Dependency& dep : patch_dependencies(fetched->patch_js, root))
      if (dep.repo == root && is_language_patch_id(dep.patch)) info.language_dependencies.push_back(dep.patch);
  }
  for (const auto& [name, crc] : files) {
    if (name.starts_with("yvex/") && is_importable_file(name)) info.files.insert(name);
    if (is_patch_image(name)) ++info.image_count;
  }
  info.revision = patch_revision(files_js);
  return info;
}

}  // namespace

void survey_server_patches(SurveyShared& shared) {
  for (;;) {
    const std::uint64_t index = shared.next.fetch_add(1);
    if (index >= shared.patches.size()) return;
    const ServerPatch& entry = shared.patches[index];
    auto bytes = http_get(shared.client, fmt::format("{}{}/files.js", shared.client.options.server_base, entry.id));
    // A patch whose files.js cannot be fetched or parsed is left out of the results without
    // failing the survey.
    if (!bytes) continue;
    auto files = read_files_js(*bytes);
    if (!files) continue;
    ServerPatchInfo info = listing_survey_one(shared.client, entry, *files, *bytes);
    // Taken after the requests, so workers wait for each other just for the insertion.
    std::lock_guard lock(shared.results_mutex);
    shared.results.insert_or_assign(entry.id, std::move(info));
  }
}

yvex::Result<std::vector<ServerTranslation>, yvex::Error> list_server_translations(PatchClient& client) {
  auto bytes = http_get(client, client.options.server_base + "repo.js");
  if (!bytes) return yvex::err(std::move(bytes).error());
  // A title in another encoding costs that title its odd bytes (U+FFFD each), not the whole
  // list: the parser refuses any document that is not UTF-8.
  const std::string text = yvex::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  auto repo_js = read_json_object(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "repo.js");
  if (!repo_js) return yvex::err(std::move(repo_js).error());
  const auto patches = repo_js->find("patches");
  if (patches == repo_js->end() || !patches->is_object()) return yvex::err(yvex::Error("repo.js: no patches"));
  std::vector<ServerPatch> candidates;
  for (auto it = patches->begin(); it != patches->end(); ++it) {
    if (!is_language_patch_id(it.key())) continue;
    // A title that is not a string becomes empty; the patch stays a candidate.
    candidates.push_back({it.key(), it->is_string() ? it->get<std::string>() : std::string()});
  }
  SurveyShared shared{.patches = candidates, .client = client};
  run_scoped_workers(kDownloadWorkers, [&] { survey_server_patches(shared); });

  std::vector<ServerTranslation> out;
  for (const auto& [id, info] : shared.results) {
    // Depth first in listed order, each patch once and at most the patch and 8 others, so a
    // long or cyclic graph stays short.
    std::vector<std::string> stack{id};
    std::vector<std::string> visited;
    std::set<std::string> files;
    std::uint64_t images = 0;
    while (!stack.empty()) {
      std::string x = std::move(stack.back());
      stack.pop_back();
      if (std::find(visited.begin(), visited.end(), x) != visited.end()) continue;
      // Past the limit the loop just drains the stack.
      if (visited.size() >= kFoldVisitLimit) continue;
      if (const auto found = shared.results.find(x); found != shared.results.end()) {
        // A set, so a file present in several patches counts once. Images take the largest count
        // instead of a sum: patches with 3 and 5 images give 5.
        files.insert(found->second.files.begin(), found->second.files.end());
        images = std::max(images, found->second.image_count);
        const auto& deps = found->second.language_dependencies;
        // Pushed in reverse so that the first dependency is popped first. If A lists B and C, and
        // B lists D, the visits run A, B, D, C.
        for (auto d = deps.rbegin(); d != deps.rend(); ++d) stack.push_back(*d);
      }
      // Recorded even when the survey has no result for it; such a patch adds no files or images.
      visited.push_back(std::move(x));
    }
    // The first visit is the patch itself, which leaves only its dependencies in the list.
    visited.erase(visited.begin());
    const std::uint64_t own = std::min<std::uint64_t>(info.files.size(), kListedFileCap);
    const std::uint64_t total = std::min<std::uint64_t>(files.size(), kListedFileCap);
    // A patch that brings neither files nor images, even through its dependencies, is not offered.
    if (total + images == 0) continue;
    out.push_back({id, info.title, std::move(visited), info.revision, own, total, images});
  }
  return out;
}

}  // namespace yvex_vantry
