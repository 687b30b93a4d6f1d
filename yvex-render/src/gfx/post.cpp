// Fitting the picture into a target, the colour filters and the render scale.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

using Mat3 = std::array<std::array<float, 3>, 3>;

// Simulation matrices of the three deficiencies at full severity.
constexpr Mat3 kProtan{{{0.152286f, 1.052583f, -0.204868f}, {0.114503f, 0.786281f, 0.099216f}, {-0.003882f, -0.048116f, 1.051998f}}};
// Each row sums to 1 within rounding, as in the other two matrices, so greys pass through
// unchanged and correction finds no error to shift for them.
constexpr Mat3 kDeutan{{{0.367322f, 0.860646f, -0.227968f}, {0.280085f, 0.672501f, 0.047413f}, {-0.011820f, 0.042940f, 0.968881f}}};
constexpr Mat3 kTritan{{{1.255528f, -0.076749f, -0.178779f}, {-0.078411f, 0.930809f, 0.147602f}, {0.004733f, 0.691367f, 0.303900f}}};
// Moves the error the viewer cannot see into the channels they can.
constexpr Mat3 kErrorShift{{{0, 0, 0}, {0.7f, 1, 0}, {0.7f, 0, 1}}};

// Computes I + E * (I - S): what the simulation S loses is redistributed by kErrorShift and added
// to the original colour. The first row of kErrorShift is zero, so red stays as it was. For
// kProtan, the share of red added to green is 0.7 * 0.847714 - 0.114503, about 0.479.
Mat3 correction(const Mat3& s) {
  Mat3 diff{}, m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) diff[i][j] = (i == j ? 1.0f : 0.0f) - s[i][j];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float acc = 0;
      for (int k = 0; k < 3; ++k) acc += kErrorShift[i][k] * diff[k][j];
      m[i][j] = (i == j ? 1.0f : 0.0f) + acc;
    }
  }
  return m;
}

// Subtracts but stops at zero. The second operand is 64-bit so that the sum of two large margins
// cannot wrap before the comparison.
std::uint32_t sat_sub(std::uint32_t a, std::uint64_t b) { return b >= a ? 0u : static_cast<std::uint32_t>(a - b); }

// The margins clamped into the target and the usable size left inside them (at least 1 × 1).
struct Usable {
  std::uint32_t left, top, width, height;
};
// Margins come in the order left, top, right, bottom. With a width of 100 and margins of 200 and
// 50, left is cut to 99 and the width becomes 1, so later divisions and scales never meet an empty
// area.
Usable usable_area(std::uint32_t w, std::uint32_t h, const std::array<std::uint32_t, 4>& sa) {
  // The zero test keeps w - 1 from wrapping to a huge value.
  std::uint32_t l = std::min(sa[0], w == 0 ? 0u : w - 1);
  std::uint32_t t = std::min(sa[1], h == 0 ? 0u : h - 1);
  return {l, t, std::max(1u, sat_sub(w, std::uint64_t(l) + sa[2])), std::max(1u, sat_sub(h, std::uint64_t(t) + sa[3]))};
}

}  // namespace

// Scales 640×480 to the largest size that fits inside the margins and centres it. A 1920×1080
// target without margins gives s = min(3, 2.25), so 1440×1080 at x = 240; with integer_scale it is
// 1280×960 at (320, 60).
GameViewport fit_picture(std::uint32_t w, std::uint32_t h, const std::array<std::uint32_t, 4>& sa, bool integer_scale) {
  auto [l, t, aw, ah] = usable_area(w, h, sa);
  float sx = static_cast<float>(aw) / 640.0f, sy = static_cast<float>(ah) / 480.0f;
  float s = std::min(sx, sy);
  if (std::isnan(s)) s = sx;
  // Below 1 the fraction is kept, since rounding down would shrink the picture to nothing.
  if (integer_scale && s >= 1.0f) s = std::floor(s);
  float pw = std::round(640.0f * s), ph = std::round(480.0f * s);
  // Rounding down keeps the origin on a whole pixel; an odd pixel left over goes to the right or
  // bottom bar.
  float x = static_cast<float>(l) + std::floor((static_cast<float>(aw) - pw) * 0.5f);
  float y = static_cast<float>(t) + std::floor((static_cast<float>(ah) - ph) * 0.5f);
  return {x, y, pw, ph};
}

GameViewport compute_game_viewport(const Gfx& gfx, std::uint32_t width, std::uint32_t height) {
  return fit_picture(width, height, gfx.safe_area, gfx.integer_scale);
}

// Fills only the matrix and the offset; post_pass_params adds p. An unlisted filter number keeps
// the defaults of ColorMatrixParams.
ColorMatrixParams color_filter_params(std::uint8_t filter) {
  ColorMatrixParams p;
  auto rows = [&](const Mat3& m) {
    p.m0 = {m[0][0], m[0][1], m[0][2], 0};
    p.m1 = {m[1][0], m[1][1], m[1][2], 0};
    p.m2 = {m[2][0], m[2][1], m[2][2], 0};
  };
  switch (filter) {
    case 1: rows(correction(kProtan)); break;
    case 2: rows(correction(kDeutan)); break;
    case 3: rows(correction(kTritan)); break;
    case 4:
      // Contrast 1.5 about mid grey with saturation 1.3 over the luminance weights.
      p.m0 = {1.854330f, -0.321840f, -0.032490f, 0};
      p.m1 = {-0.095670f, 1.628160f, -0.032490f, 0};
      p.m2 = {-0.095670f, -0.321840f, 1.917510f, 0};
      // The offset is 0.5 * (1 - 1.5). Each row above sums to 1.5, so mid grey stays put: 1.5 *
      // 0.5 - 0.25 = 0.5.
      p.off = {-0.25f, -0.25f, -0.25f, 0};
      break;
    default: break;
  }
  return p;
}

bool needs_color_work(const Gfx& gfx) {
  // Scale filter 1 counts as colour work because the sharp sampling exists only in the colour
  // matrix shader.
  return gfx.scale_filter == 1 || gfx.color_filter != 0 || !(gfx.brightness == 1.0f);
}

ColorMatrixParams post_pass_params(const Gfx& gfx, const GameViewport& vp) {
  ColorMatrixParams params = color_filter_params(gfx.color_filter);
  auto n = static_cast<float>(gfx.render_scale);
  // The middle values are target pixels per texel of a picture drawn at render scale n: a
  // 1440-wide viewport gives 2.25 at n = 1 and 1.125 at n = 2. Brightness acts as a gamma and must
  // be above zero; 2 gives exponent 0.5, lifting 0.25 to 0.5.
  params.p = {gfx.scale_filter == 1 ? 1.0f : 0.0f, vp.width / (640.0f * n), vp.height / (480.0f * n),
              1.0f / gfx.brightness};
  return params;
}

void encode_post_pass(Gfx& gfx, gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::TextureView>& view,
                      std::uint32_t width, std::uint32_t height) {
  auto& p = gfx.pipelines;
  GameViewport vp = compute_game_viewport(gfx, width, height);
  gpu::RenderPassDesc desc;
  desc.label = "post pass";
  // The clear ignores the viewport, so it also paints the bars around the picture black.
  desc.color = {view, gpu::LoadOp::Clear, {0, 0, 0, 1}};
  auto pass = encoder.begin_render_pass(desc);
  pass.set_viewport(vp.x, vp.y, vp.width, vp.height, 0, 1);
  if (needs_color_work(gfx)) {
    ColorMatrixParams params = post_pass_params(gfx, vp);
    std::array<std::uint8_t, sizeof params> bytes;
    std::memcpy(bytes.data(), &params, sizeof params);
    // The write goes to the queue, not into the encoder, and the buffer is shared by all post
    // passes, so its contents are not tied to this one pass.
    gfx.queue->write_buffer(p.color_matrix_uniform, 0, bytes);
    pass.set_pipeline(p.color_matrix_pipeline);
    pass.set_bind_group(1, p.color_matrix_bind);
  } else {
    pass.set_pipeline(p.blit_pipeline);
  }
  // Filter 1 also needs the linear group, as its shader places samples between texels and leaves
  // the blending to the sampler.
  pass.set_bind_group(0, gfx.scale_filter == 2 ? p.target_bind_nearest : p.target_bind_linear);
  pass.draw(3);
  pass.end();
}

// Automatic mode takes the largest whole factor that fits the surface inside the margins, held to
// 1 through 3: 1920×1080 gives 2, and 3840×2160 gives 4, cut to 3. Without a surface there is
// nothing to measure, so it is 1.
std::uint32_t effective_render_scale(const Gfx& gfx) {
  if (!gfx.render_scale_setting.automatic) return std::clamp(gfx.render_scale_setting.scale, 1u, 3u);
  if (!gfx.surface) return 1;
  Usable u = usable_area(gfx.surface_config.width, gfx.surface_config.height, gfx.safe_area);
  std::uint32_t aw = u.width, ah = u.height;
  float s = std::floor(std::min(static_cast<float>(aw) / 640.0f, static_cast<float>(ah) / 480.0f));
  auto n = s > 0 ? static_cast<std::uint32_t>(s) : 0u;
  return std::clamp(n, 1u, 3u);
}

}  // namespace yvex_render
