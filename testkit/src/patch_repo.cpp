#include "yvex_testkit/patch_repo.hpp"

#include <cctype>

#include <fmt/format.h>

#include <yvex_out/textref.hpp>
#include <yvex_vantry/vantry.hpp>

namespace yvex_testkit {

RepoPatch& RepoPatch::add(std::string name, std::string_view text) {
  files.push_back({std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())});
  return *this;
}

RepoPatch& RepoPatch::add(std::string name, std::vector<std::uint8_t> bytes) {
  files.push_back({std::move(name), std::move(bytes)});
  return *this;
}

std::string repo_js_text(const PatchRepoSpec& repo) {
  if (repo.repo_js) return *repo.repo_js;
  std::string out = fmt::format("{{\n  \"id\": {},\n  \"neighbors\": [", json_text(repo.id));
  for (std::size_t i = 0; i < repo.neighbours.size(); ++i)
    out += fmt::format("{}{}", i ? ", " : "", json_text(repo.neighbours[i]));
  out += "],\n  \"patches\": {";
  for (std::size_t i = 0; i < repo.patches.size(); ++i)
    out += fmt::format("{}\n    {}: {}", i ? "," : "", json_text(repo.patches[i].id), json_text(repo.patches[i].title));
  out += "\n  }\n}\n";
  return out;
}

std::string patch_js_text(const RepoPatch& patch) {
  if (patch.patch_js) return *patch.patch_js;
  std::string out = fmt::format("{{\n  \"id\": {}", json_text(patch.id));
  if (!patch.title.empty()) out += fmt::format(",\n  \"title\": {}", json_text(patch.title));
  out += ",\n  \"dependencies\": [";
  for (std::size_t i = 0; i < patch.dependencies.size(); ++i)
    out += fmt::format("{}{}", i ? ", " : "", json_text(patch.dependencies[i]));
  out += "]";
  if (!patch.fonts.empty()) {
    out += ",\n  \"fonts\": {";
    for (std::size_t i = 0; i < patch.fonts.size(); ++i)
      out += fmt::format("{}{}: true", i ? ", " : "", json_text(patch.fonts[i]));
    out += "}";
  }
  out += "\n}\n";
  return out;
}

std::string patch_repo_files_js(const RepoPatch& patch) {
  if (patch.files_js) return *patch.files_js;
  auto listed = patch_file_crcs(patch.files);
  for (auto& [name, crc] : listed)
    if (auto it = patch.crc_overrides.find(name); it != patch.crc_overrides.end()) crc = it->second;
  for (const std::string& name : patch.listed_only) listed.emplace_back(name, 0);
  return files_js_text(listed);
}

std::string url_encoded_path(std::string_view path) {
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
      out.push_back(ch);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string mount_patch_repo(HttpsServer& server, const std::string& prefix, const PatchRepoSpec& repo) {
  if (repo.serve_repo_js) server.route(prefix + "repo.js", {.body = repo_js_text(repo)});
  for (const RepoPatch& patch : repo.patches) {
    const std::string base = prefix + patch.id + "/";
    if (patch.serve_patch_js) server.route(base + "patch.js", {.body = patch_js_text(patch)});
    if (patch.serve_files_js) server.route(base + "files.js", {.body = patch_repo_files_js(patch)});
    for (const PatchFile& f : patch.files)
      server.route(base + url_encoded_path(f.name), {.body = std::string(f.bytes.begin(), f.bytes.end())});
  }
  return server.url(prefix);
}

std::vector<std::filesystem::path> write_repo_local_copy(const std::filesystem::path& root,
                                                         const std::vector<RepoPatch>& patches) {
  std::vector<PatchFolderSpec> folders;
  for (const RepoPatch& p : patches) folders.push_back({p.id, p.files, true});
  return write_patch_chain(root, folders);
}

std::vector<std::pair<std::string, std::string>> translated_dialogue_jdiffs(const yvex_vantry::VanillaTexts& vanilla,
                                                                           std::string_view line_prefix,
                                                                           std::string_view line_suffix) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t row = 0; row < vanilla.msg_files.size(); ++row) {
    if (!vanilla.msg_files[row]) continue;
    const auto& msg = *vanilla.msg_files[row];
    std::vector<JdiffEntry> entries;
    for (std::size_t e = 0; e < msg.entries.size(); ++e) {
      JdiffEntry entry{std::to_string(e), {}};
      for (const auto& box : yvex_vantry::scan_dialogue_boxes(msg.data, msg.entries[e]).boxes) {
        std::vector<std::string> lines;
        for (auto slot : box.slots) lines.push_back(fmt::format("{}{}{}", line_prefix, slot, line_suffix));
        entry.boxes.push_back({box.key, lines});
      }
      entries.push_back(std::move(entry));
    }
    out.emplace_back(fmt::format("yvex/{}.dat.jdiff", yvex_out::MSG_STEMS[row]), dialogue_jdiff(entries));
  }
  return out;
}

void RecordingReporter::step(std::string_view text) {
  std::lock_guard lock(mutex_);
  steps_.emplace_back(text);
}

void RecordingReporter::progress(std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  progress_.emplace_back(done, total);
}

std::vector<std::string> RecordingReporter::steps() const {
  std::lock_guard lock(mutex_);
  return steps_;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> RecordingReporter::progress_reports() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

}  // namespace yvex_testkit
