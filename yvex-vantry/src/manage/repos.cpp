/*
 * Finds which server hosts a repository, fetches patches from it and follows their dependencies.
 * find_repository_server answers from the client's server map when it can, and otherwise asks the
 * root repository's neighbours one after another, remembering the ids they report. fetch_patch
 * builds on that lookup, and resolve_patch_dependencies calls fetch_patch recursively to fill a
 * chain with dependencies ahead of the patches that need them. The server map and the neighbour
 * lists each have their own mutex in the client.
 */
#include <algorithm>

#include <fmt/format.h>

#include "yvex_vantry/manage.hpp"

namespace yvex_vantry {

std::vector<std::string> neighbour_urls(const Json& repo_js) {
  std::vector<std::string> out;
  const auto it = repo_js.find("neighbors");
  if (it == repo_js.end() || !it->is_array()) return out;
  for (const Json& el : *it) {
    if (!el.is_string()) continue;
    std::string url = el.get<std::string>();
    if (url.size() <= 7 || !url.starts_with("https://")) continue;
    while (!url.empty() && url.back() == '/') url.pop_back();
    // However many slashes ended the address, one remains, so callers append file names directly
    // and order_neighbours can match on it.
    url.push_back('/');
    out.push_back(std::move(url));
  }
  return out;
}

// Moves servers under the given domain to the front and keeps the listed order within both groups.
// The dot and slash in the marker make it match whole labels: d.test gives .d.test/, which is
// found in a.d.test/ but not in bad.test/.
void order_neighbours(std::vector<std::string>& urls, std::string_view server_domain) {
  const std::string marker = fmt::format(".{}/", server_domain);
  std::stable_partition(urls.begin(), urls.end(),
                        [&](const std::string& url) { return url.find(marker) != std::string::npos; });
}

namespace {

std::optional<std::string> repos_known_server(PatchClient& client, const std::string& repo) {
  std::lock_guard lock(client.servers_mutex);
  const auto it = client.servers.find(repo);
  if (it == client.servers.end()) return std::nullopt;
  // Returned as a copy, so the caller can use it after the lock is gone.
  return it->second;
}

// The root repository's neighbours, read once per client; a failed read is tried again by
// the next lookup.
yvex::Result<std::vector<std::string>, yvex::Error> repos_neighbour_list(PatchClient& client) {
  // Held during the request too, so threads that arrive together wait for one read instead of each
  // sending their own.
  std::lock_guard lock(client.neighbours_mutex);
  if (!client.neighbours) {
    auto bytes = http_get(client, client.options.server_base + "repo.js");
    if (!bytes) return yvex::err(std::move(bytes).error());
    auto doc = read_json_object(*bytes, "repo.js");
    if (!doc) return yvex::err(std::move(doc).error());
    client.neighbours = neighbour_urls(*doc);
  }
  std::vector<std::string> out;
  for (const std::string& url : *client.neighbours)
    if (!client.failed_neighbours.contains(url)) out.push_back(url);
  return out;
}

// From here on repos_neighbour_list leaves this address out for this client.
void repos_mark_failed(PatchClient& client, const std::string& url) {
  std::lock_guard lock(client.neighbours_mutex);
  client.failed_neighbours.insert(url);
}

}  // namespace

yvex::Result<std::string, yvex::Error> find_repository_server(PatchClient& client, const std::string& repo) {
  if (auto known = repos_known_server(client, repo)) return *known;
  auto list = repos_neighbour_list(client);
  if (!list) return yvex::err(std::move(list).error());
  std::vector<std::string> urls = std::move(list).value();
  order_neighbours(urls, client.options.server_domain);
  // The cut comes after ordering, so servers of the preferred domain are the last to be dropped.
  // Failed neighbours are already gone from the list and take up no places.
  if (urls.size() > kNeighbourLimit) urls.resize(kNeighbourLimit);
  for (const std::string& url : urls) {
    auto bytes = http_get(client, url + "repo.js");
    if (!bytes) {
      repos_mark_failed(client, url);
      continue;
    }
    auto doc = read_json_object(*bytes, "repo.js");
    if (!doc) {
      repos_mark_failed(client, url);
      continue;
    }
    const auto id = doc->find("id");
    // A readable repo.js without a string id is passed over but not marked as failed, so a later
    // lookup asks that server again.
    if (id == doc->end() || !id->is_string()) continue;
    const std::string& name = id->get_ref<const std::string&>();
    {
      std::lock_guard lock(client.servers_mutex);
      // A neighbour claiming the root repository's id does not take over its address.
      if (name != client.options.root_repository) client.servers[name] = url;
    }
    if (name == repo) return url;
  }
  return yvex::err(yvex::Error(
      fmt::format("repo {} is not among the neighbours of repository {}", repo, client.options.root_repository)));
}

// Gives either a complete patch or an error: patch.js and files.js must both arrive and parse
// before anything is returned. The raw files.js bytes are kept next to the parsed map.
yvex::Result<FetchedPatch, yvex::Error> fetch_patch(PatchClient& client, const std::string& repo,
                                                    const std::string& patch) {
  auto server = find_repository_server(client, repo);
  if (!server) return yvex::err(std::move(server).error());
  FetchedPatch out;
  out.repo = repo;
  out.patch = patch;
  out.base_url = fmt::format("{}{}/", *server, patch);
  auto patch_bytes = http_get(client, out.base_url + "patch.js");
  if (!patch_bytes) return yvex::err(std::move(patch_bytes).error());
  auto patch_js = read_json_object(*patch_bytes, "patch.js");
  if (!patch_js) return yvex::err(std::move(patch_js).error());
  auto files_bytes = http_get(client, out.base_url + "files.js");
  if (!files_bytes) return yvex::err(std::move(files_bytes).error());
  auto files = read_files_js(*files_bytes);
  if (!files) return yvex::err(std::move(files).error());
  out.files_js = std::move(files_bytes).value();
  out.patch_js = std::move(patch_js).value();
  out.files = std::move(files).value();
  return out;
}

// Appends to the chain after the recursion, so dependencies come before their dependents: if A
// needs B and C, and B needs D, the chain is D, B, C, A.
yvex::Result<void, yvex::Error> resolve_patch_dependencies(PatchClient& client, const std::string& repo,
                                                           const std::string& patch, ChainContext& context,
                                                           unsigned depth) {
  if (depth > kDependencyDepth) return {};
  // Marked before the fetch, so a cycle ends here and a patch needed twice is fetched, or reported
  // as failed, once.
  if (!context.visited.insert(fmt::format("{}/{}", repo, patch)).second) return {};
  auto fetched = fetch_patch(client, repo, patch);
  if (!fetched) {
    // Only the patch asked for can fail the call. A dependency that cannot be fetched is reported
    // and skipped, and the patch that needs it still joins the chain.
    if (depth == 0) return yvex::err(std::move(fetched).error());
    context.report.step(fmt::format("  dependency {}/{}: {}", repo, patch, fetched.error().chain()));
    return {};
  }
  for (const Dependency& dep : patch_dependencies(fetched->patch_js, repo)) {
    auto deeper = resolve_patch_dependencies(client, dep.repo, dep.patch, context, depth + 1);
    if (!deeper) return deeper;
  }
  context.chain.push_back(std::move(fetched).value());
  return {};
}

}  // namespace yvex_vantry
