#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <yvex/fatal.hpp>

#include "yvex_menu/model.hpp"
#include "yvex_menu/property.hpp"

using namespace yvex::menu;

TEST(MenuProperty, ADiamondEvaluatesEachBindingOnce) {
  Property<int> a{1};
  Property<int> b, c, d;
  int runs_b = 0, runs_d = 0;
  b.bind([&] { ++runs_b; return a.get() + 1; });
  c.bind([&] { return a.get() * 2; });
  d.bind([&] { ++runs_d; return b.get() + c.get(); });
  EXPECT_EQ(d.get(), 4);
  a.set(5);
  auto before = counters().binding_evaluations;
  EXPECT_EQ(d.get(), 16);
  EXPECT_EQ(counters().binding_evaluations - before, 3u);
  EXPECT_EQ(runs_b, 2);
  EXPECT_EQ(runs_d, 2);
  // Nothing changed: nothing runs.
  before = counters().binding_evaluations;
  EXPECT_EQ(d.get(), 16);
  EXPECT_EQ(counters().binding_evaluations, before);
}

TEST(MenuProperty, AnEqualSetWakesNothingAndHandlersAreSilentAtAttach) {
  Property<std::string> p{"a"};
  std::vector<std::string> seen;
  ChangeHandler<std::string> h(p, [&](const std::string& v) { seen.push_back(v); });
  EXPECT_EQ(Watcher::run_pending(), 0u);
  p.set("a");
  EXPECT_EQ(Watcher::run_pending(), 0u);
  p.set("b");
  p.set("c");
  Watcher::run_pending();
  EXPECT_EQ(seen, std::vector<std::string>{"c"});
  // A change and a change back between passes is no change.
  p.set("d");
  p.set("c");
  Watcher::run_pending();
  EXPECT_EQ(seen.size(), 1u);
}

TEST(MenuProperty, TwoWayLinksCarryWritesBothWays) {
  Property<float> global{1};
  Property<float> element;
  element.link(global);
  EXPECT_EQ(element.get(), 1);
  global.set(2);  // an outside write
  EXPECT_EQ(element.get(), 2);
  element.set(3);  // a user change
  EXPECT_EQ(global.get(), 3);
  EXPECT_EQ(element.get(), 3);
  EXPECT_TRUE(element.bound());
}

TEST(MenuProperty, ABindingThatReadsItselfDiesWithItsMessage) {
  Property<int> p;
  p.bind([&] { return p.get() + 1; });
  try {
    (void)p.get();
    FAIL() << "no fatal error";
  } catch (const yvex::Panic& e) {
    EXPECT_NE(std::string(e.what()).find("reads its own property"), std::string::npos);
  }
  Callback<> cb;
  cb.set_handler([&] { cb(); });
  EXPECT_THROW(cb(), yvex::Panic);
}

TEST(MenuProperty, CallbacksHaveOneReplaceableHandler) {
  Callback<std::int32_t, float> cb;
  cb(1, 2.0f);  // no handler: nothing
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  int sum = 0;
  cb.set_handler([token, &sum](std::int32_t a, float b) { sum += a + static_cast<int>(b) + *token; });
  token.reset();
  cb(1, 2.0f);
  cb.set_handler([&](std::int32_t a, float) { sum += 10 * a; });
  EXPECT_TRUE(alive.expired());  // the old handler was released
  cb(1, 0.0f);
  EXPECT_EQ(sum, 13);
}

namespace {
struct PropertyTestRecord {
  std::string name;
  float value = 0;
  std::shared_ptr<ListModel<int>> rows;
  bool operator==(const PropertyTestRecord&) const = default;
};
}  // namespace

TEST(MenuProperty, RecordsCompareFieldByField) {
  auto rows = std::make_shared<ListModel<int>>();
  Property<PropertyTestRecord> rec{PropertyTestRecord{"x", 1, rows}};
  std::uint64_t runs = 0;
  ChangeHandler<PropertyTestRecord> h(rec, [&](const PropertyTestRecord&) { ++runs; });
  record_property_set(rec, PropertyTestRecord{std::string("x"), 1, rows});
  Watcher::run_pending();
  EXPECT_EQ(runs, 0u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  record_property_set(rec, PropertyTestRecord{"x", nan, rows});
  Watcher::run_pending();
  record_property_set(rec, PropertyTestRecord{"x", nan, rows});  // NaN is never equal
  Watcher::run_pending();
  EXPECT_EQ(runs, 2u);
  // An equal model by content is still another model.
  record_property_set(rec, PropertyTestRecord{"x", 1, std::make_shared<ListModel<int>>()});
  Watcher::run_pending();
  EXPECT_EQ(runs, 3u);
}

TEST(MenuProperty, ARowCountIsADependency) {
  auto m = std::make_shared<ListModel<int>>();
  Property<int> twice;
  twice.bind([&] { return m->row_count() * 2; });
  EXPECT_EQ(twice.get(), 0);
  m->append(4);
  m->append(5);
  EXPECT_EQ(twice.get(), 4);
  m->remove_last();
  EXPECT_EQ(twice.get(), 2);
  m->set_row(0, 9);
  EXPECT_FALSE(twice.dirty());
  EXPECT_EQ(empty_model<int>()->row_count(), 0);
}

TEST(MenuProperty, NumbersPrintInTheirShortestDecimalForm) {
  struct Case {
    float v;
    const char* text;
  };
  for (auto c : {Case{13.5f, "13.5"}, Case{14.0f, "14"}, Case{0.0f, "0"}, Case{-0.0f, "0"}, Case{0.1f, "0.1"},
                 Case{16777215.0f, "16777215"}, Case{std::nanf(""), "0"},
                 Case{1e20f, "100000002004087730000"}, Case{-33554432.0f, "-33554432"}}) {
    EXPECT_EQ(format_number(c.v), c.text) << c.v;
  }
}

// Links between bindings and what they read are dropped from both ends whatever the order:
// sums over long source lists (past the searched length, cells read twice around a nested
// evaluation), with cells and bindings destroyed in a shuffled order, still follow every
// remaining source and wake on each.
TEST(MenuProperty, LinksStayWholeWhenCellsAndBindingsGoInAnyOrder) {
  constexpr int kCells = 40, kSums = 6;
  std::vector<std::unique_ptr<Property<int>>> cells;
  for (int i = 0; i < kCells; ++i) cells.push_back(std::make_unique<Property<int>>(i));
  std::vector<bool> alive(kCells, true);
  auto in_sum = [&](int i, int k) { return alive[static_cast<std::size_t>(i)] && (i + k) % 3 != 0; };
  auto sum_of = [&](int k) {
    int total = 0;
    for (int i = 0; i < kCells; ++i) {
      if (in_sum(i, k)) total += cells[static_cast<std::size_t>(i)]->get();
    }
    return total;
  };
  // Each sum reads its cells, a nested binding reading them again, and its cells once more.
  std::vector<std::unique_ptr<Property<int>>> inner, sums;
  for (int k = 0; k < kSums; ++k) {
    inner.push_back(std::make_unique<Property<int>>());
    inner.back()->bind([&, k] { return sum_of(k); });
    sums.push_back(std::make_unique<Property<int>>());
    sums.back()->bind([&, k] { return sum_of(k) + inner[static_cast<std::size_t>(k)]->get() + sum_of(k); });
  }
  // A sum whose every source is gone is left as it was (nothing wakes it).
  auto expect_sums = [&] {
    for (int k = 0; k < kSums; ++k) {
      bool any = false;
      for (int i = 0; i < kCells; ++i) any = any || in_sum(i, k);
      const auto& sum = sums[static_cast<std::size_t>(k)];
      if (sum && any) {
        EXPECT_EQ(sum->get(), 3 * sum_of(k)) << "sum " << k;
      }
    }
  };
  expect_sums();
  // A fixed shuffle of the cells; every fifth step drops a sum instead.
  std::vector<int> order;
  for (int i = 0; i < kCells; ++i) order.push_back((i * 17 + 5) % kCells);
  for (std::size_t step = 0; step < order.size(); ++step) {
    auto c = static_cast<std::size_t>(order[step]);
    alive[c] = false;
    cells[c].reset();
    if (step % 5 == 4 && step / 5 < static_cast<std::size_t>(kSums)) sums[step / 5].reset();
    // The survivors still wake their readers.
    for (int i = 0; i < kCells; ++i) {
      auto& cell = cells[static_cast<std::size_t>(i)];
      if (alive[static_cast<std::size_t>(i)]) cell->set(cell->get() + 1);
    }
    expect_sums();
  }
}

// A binding keeps the links it reads again from one evaluation to the next: whatever order it
// reads them in, with repeats, it ends following exactly what it read last, and a source dropped
// while the binding evaluates leaves the rest of its links whole.
TEST(MenuProperty, ABindingFollowsExactlyWhatItReadLastTime) {
  Property<int> mode{0};
  std::vector<std::unique_ptr<Property<int>>> c;
  for (int i = 0; i < 4; ++i) c.push_back(std::make_unique<Property<int>>(i + 1));
  auto at = [&](std::size_t i) { return c[i] ? c[i]->get() : 0; };
  Property<int> r;
  r.bind([&] {
    switch (mode.get()) {
      case 0: return at(0) + at(1) + at(2);
      case 1: return at(1) + at(0) + at(1);  // another order, a repeat, 2 not read
      default: {
        const int first = at(0) + at(1) + at(3);
        c[0].reset();  // a source read already goes while its reader evaluates
        return first + at(3);
      }
    }
  });
  struct Step {
    int mode;
    int value;
    std::vector<std::size_t> wakes, quiet;  // the cells whose change does and does not wake it
  };
  const std::vector<Step> steps{
      {0, 1 + 2 + 3, {0, 1, 2}, {3}},
      {1, 2 + 1 + 2, {0, 1}, {2, 3}},
      {0, 1 + 2 + 3, {0, 1, 2}, {3}},
      {2, 0 + 2 + 4 + 4, {1, 3}, {2}},
  };
  for (const Step& s : steps) {
    if (s.mode == 2) c[0]->set(0);  // read as 0 while it lasts, as when it is gone
    mode.set(s.mode);
    EXPECT_EQ(r.get(), s.value) << "mode " << s.mode;
    for (std::size_t i : s.quiet) {
      c[i]->set(c[i]->get() + 10);
      EXPECT_FALSE(r.dirty()) << "mode " << s.mode << ", cell " << i;
      c[i]->set(c[i]->get() - 10);
    }
    for (std::size_t i : s.wakes) {
      c[i]->set(c[i]->get() + 10);
      EXPECT_TRUE(r.dirty()) << "mode " << s.mode << ", cell " << i;
      (void)r.get();
      c[i]->set(c[i]->get() - 10);
      EXPECT_EQ(r.get(), s.value) << "mode " << s.mode << ", cell " << i;
    }
  }
}
