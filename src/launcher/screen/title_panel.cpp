#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <thread>

#include <yvex/fatal.hpp>
#include <yvex_core/content.hpp>
#include <yvex_render/gfx.hpp>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/shell/startup.hpp"

namespace yvex {

// One slot written once by the worker: it never waits for the panel, so it always ends, and
// a panel that is never polled again only leaves the slot to be dropped with the last owner.
struct TitleArtMailbox {
  std::mutex lock;
  bool done = false;
  std::optional<TitlePicture> picture;
};

namespace {

// Beyond the ids the glyph pages reach (they count up from 2 across font reinstalls).
constexpr std::uint64_t kTitleArtTexture = std::uint64_t{1} << 48;
// The game's title, written top to bottom over the picture column.
constexpr std::string_view kTitleChars[5] = {"ク", "ズ", "セ", "ラ", "イ"};

constexpr ThemeColour kColumnGround{14, 8, 9, 255}, kDarken{3, 0, 1, 115}, kTitleOver{210, 200, 216, 255},
    kTitleBare{108, 100, 116, 255}, kDividerFirst{90, 64, 56, 255}, kDividerSecond{51, 34, 31, 255},
    kPanelBackground{23, 12, 13, 255};

// The picture kept for a device change, which uploads every texture again.
thread_local std::shared_ptr<const TitlePicture> g_title_shown;

}  // namespace

float title_column_width(float wc, float hc) {
  float d = 0;
  if (wc >= 760 && hc >= 420) {
    d = 0.344f * wc;
  } else if (wc >= 480) {
    d = std::clamp(0.12f * wc, 80.0f, 130.0f);
  }
  return std::round(d);
}

TitlePanel title_panel_geometry(const ScreenRect& c, const ScreenRect& f) {
  const float d = title_column_width(c.width(), c.height());
  TitlePanel p;
  p.panel_right = c.x0 + d;
  p.top = f.y0;
  p.right = f.x1;
  p.bottom = f.y1;
  p.column = d;
  p.content_left = c.x0 + d + (d >= 140 ? 42 : 24);
  p.content_right = c.x1 - (d >= 140 ? 38 : 24);
  return p;
}

CropRect title_crop(float w, float h, float a) {
  if (!(w > 0) || !(h > 0) || !(a > 0) || !std::isfinite(a)) return {};
  const float ch = std::min(h * 410 / 480, (w * 390 / 640) / a);
  const float hw = a * ch / 2;
  const float lo = w * 250 / 640 + hw, hi = w - hw;
  float cx = w * 365 / 640;
  cx = std::max(std::min(cx, hi), lo);
  return {(cx - hw) / w, 0, (cx + hw) / w, ch / h};
}

std::optional<TitlePicture> read_title_picture(const std::filesystem::path& folder) {
  auto content = yvex_core::open_game_content_now(yvex_core::folder_source(folder.string()));
  if (!content.ok() || !content->game_data) return std::nullopt;
  auto bytes = yvex_core::read_data_file(*content->game_data, "title00.png");
  if (!bytes.ok()) return std::nullopt;
  auto image = yvex_render::decode_image(*bytes);
  if (!image.ok()) return std::nullopt;
  return TitlePicture{image->width, image->height, std::move(image->pixels)};
}

void start_title_art(LauncherState& s) {
  auto mailbox = std::make_shared<TitleArtMailbox>();
  const std::filesystem::path folder = setting_value_text(find_slot(s.store, "game_dir").current);
  RepaintHandle repaint = s.repaint;
  std::thread([mailbox, folder, repaint] {
    auto picture = read_title_picture(folder);
    {
      std::lock_guard<std::mutex> hold(mailbox->lock);
      mailbox->picture = std::move(picture);
      mailbox->done = true;
    }
    if (repaint) repaint();
  }).detach();
  s.title_art = TitleArt{TitleArt::State::Fetching, std::move(mailbox), 0, 0, 0};
}

bool title_art_worker_done(const LauncherState& s) {
  if (s.title_art.state != TitleArt::State::Fetching || !s.title_art.mailbox) return true;
  std::lock_guard<std::mutex> hold(s.title_art.mailbox->lock);
  return s.title_art.mailbox->done;
}

void poll_title_art(LauncherState& s) {
  if (s.title_art.state != TitleArt::State::Fetching || !s.title_art.mailbox) return;
  std::optional<TitlePicture> picture;
  {
    std::lock_guard<std::mutex> hold(s.title_art.mailbox->lock);
    if (!s.title_art.mailbox->done) {
      s.wants_frame_in = 0.1;
      return;
    }
    picture = std::move(s.title_art.mailbox->picture);
  }
  if (!picture || picture->width == 0 || picture->height == 0) {
    s.title_art = TitleArt{TitleArt::State::Failed, nullptr, 0, 0, 0};
    return;
  }
  auto shown = std::make_shared<TitlePicture>(std::move(*picture));
  s.named_uploads.push_back({kTitleArtTexture, shown->width, shown->height, shown->rgba});
  s.title_art = TitleArt{TitleArt::State::Loaded, nullptr, kTitleArtTexture, shown->width, shown->height};
  g_title_shown = std::move(shown);
}

void reset_title_art(LauncherState& s) {
  if (s.title_art.state == TitleArt::State::Loaded) s.gui.pending_frees.push_back(s.title_art.texture);
  s.title_art = TitleArt{};
}

void title_art_textures_lost(LauncherState& s) {
  if (s.title_art.state != TitleArt::State::Loaded || !g_title_shown) return;
  s.named_uploads.push_back({s.title_art.texture, g_title_shown->width, g_title_shown->height, g_title_shown->rgba});
}

TitlePanel draw_title_panel(LauncherState& s, ImDrawList& painter, const ScreenRect& c, const ScreenRect& f) {
  const TitlePanel p = title_panel_geometry(c, f);
  const float d = p.column;
  const auto col = [](ThemeColour k) { return theme_colour(k); };
  if (d > 0) {
    if (s.title_art.state == TitleArt::State::NotStarted && game_folder_ok(s)) {
      if (s.shipped_files) {
        s.title_art.state = TitleArt::State::Failed;
      } else {
        start_title_art(s);
      }
    }
    poll_title_art(s);
    const float left = f.x0, right = c.x0 + d, top = f.y0, bottom = f.y1;
    const float w = right - left, h = bottom - top;
    painter.AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), col(kColumnGround));
    const bool picture = s.title_art.state == TitleArt::State::Loaded && h > 0;
    if (picture) {
      const CropRect crop = title_crop(static_cast<float>(s.title_art.width), static_cast<float>(s.title_art.height), w / h);
      painter.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(s.title_art.texture)), ImVec2(left, top),
                       ImVec2(right, bottom), ImVec2(crop.u0, crop.v0), ImVec2(crop.u1, crop.v1));
      painter.AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), col(kDarken));
    }
    const float fade = std::min(0.35f * w, 80.0f);
    const ImU32 clear = theme_colour(ThemeColour{0, 0, 0, 0}), bg = col(kPanelBackground);
    painter.AddRectFilledMultiColor(ImVec2(right - fade, top), ImVec2(right, bottom), clear, bg, bg, clear);
    const float size = std::min(h / 9, 0.42f * w);
    for (std::size_t i = 0; i < 5; ++i) {
      const float y = top + 0.45f * size + 1.17f * size * static_cast<float>(i);
      const float x = picture ? right - 1.3f * size : left + w / 2 - 0.5f * size;
      paint_text_outlined(painter, kTitleChars[i], x, y, size, GuiFamily::Serif, picture ? kTitleOver : kTitleBare, true);
    }
  }
  const float x = c.x0 + d;
  painter.AddRectFilled(ImVec2(x, f.y0), ImVec2(f.x1, f.y1), col(kPanelBackground));
  const float px = pixel_size();
  painter.AddLine(ImVec2(x + 0.5f * px, f.y0), ImVec2(x + 0.5f * px, f.y1), col(kDividerFirst), px);
  painter.AddLine(ImVec2(x + 3.5f * px, f.y0), ImVec2(x + 3.5f * px, f.y1), col(kDividerSecond), px);
  return p;
}

// ---- the game folder ----

bool store_game_folder_ok(const SettingsStore& store) {
  const std::string text = setting_value_text(find_slot(store, "game_dir").current);
  if (text.empty()) return false;
  return has_game_data(text);
}

namespace {

// The folder's device, inode and modification time: a name added, removed or renamed in it
// changes the time. None when the folder cannot be looked at.
std::optional<std::array<std::int64_t, 4>> folder_stamp(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::array<std::int64_t, 4>{static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
                                     static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                     static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace

bool game_folder_ok(const LauncherState& s) {
  if (s.shipped_files) {
    return std::any_of(s.shipped_files->begin(), s.shipped_files->end(), [](const std::string& n) {
      const std::string lower = ascii_lower(n);
      return n.size() == 8 && (lower == "yvex.pak" || lower == "yvex.dat");
    });
  }
  // Asked several times a frame and answered from the files each time, so data copied in while
  // the launcher runs enables Play: two lookups of the exact names. A name in another letter
  // case needs a listing, made again only when the folder's stamp moves.
  const std::string text = setting_value_text(find_slot(s.store, "game_dir").current);
  if (text.empty()) return false;
  if (has_game_data_named(text)) return true;
  const auto stamp = folder_stamp(text);
  if (!stamp) return false;
  auto& listing = s.game_folder_listing;
  if (!listing || listing->folder != text || listing->stamp != *stamp) {
    listing = GameFolderListing{text, *stamp, has_game_data(text)};
  }
  return listing->ok;
}

void pick_game_folder(LauncherState& s) {
  if (s.shipped_files || !dialog_can_open(s, FocusTarget::of(FocusTarget::Kind::Folder))) return;
  auto picked = s.dialogs->pick_folder(FileDialog{kFolderDialogTitle, {}, std::nullopt, {}});
  if (!picked) return;
  // Invalid bytes become the replacement character; a line break stays in the text, which
  // the port.cfg writer refuses to write rather than split into a second line.
  std::string text = utf8_lossy(picked->native());
  set_current_value(find_slot(s.store, "game_dir"), SettingValue::of_text(SettingValue::Tag::Path, std::move(text)));
  reset_title_art(s);
}

}  // namespace yvex
