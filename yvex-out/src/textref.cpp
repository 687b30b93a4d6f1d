#include <yvex_out/textref.hpp>

#include <algorithm>

namespace yvex_out {

TextArgs::TextArgs(std::vector<TextArg> args) {
  if (!args.empty()) list_ = std::make_unique<std::vector<TextArg>>(std::move(args));
}
TextArgs::TextArgs(const TextArgs& other) {
  if (other.list_) list_ = std::make_unique<std::vector<TextArg>>(*other.list_);
}
TextArgs& TextArgs::operator=(const TextArgs& other) {
  if (this != &other) *this = TextArgs(other);
  return *this;
}
TextArgs::~TextArgs() = default;

std::span<const TextArg> TextArgs::span() const {
  if (!list_) return {};
  return {list_->data(), list_->size()};
}
std::size_t TextArgs::size() const { return list_ ? list_->size() : 0; }
bool TextArgs::operator==(const TextArgs& other) const {
  const auto a = span();
  const auto b = other.span();
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace yvex_out
