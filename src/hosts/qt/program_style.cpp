/*
 * Draws the widgets in Fusion while palettes of equal colours are replaced by one stored copy for
 * the length of a drawing call. Each overridden draw call opens a scope that hashes the option's
 * palette, finds or stores its equal in a process-wide table, swaps that in and puts the widget's
 * own back on leaving. The table has no lock, so drawing belongs on the UI thread.
 */
#include "hosts/qt/program_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zephyra::platform {

namespace {

// A bound on the palettes kept: far above the few colour sets the windows use.
constexpr int MaxShared = 512;

struct Shared {
  std::unordered_map<std::uint64_t, std::vector<QPalette>> byHash;
  int count = 0;
};
Shared& shared() {
  static Shared s;
  return s;
}

// Mixes the colour and brush style of each group and role. Textures and gradients are left out, so
// unequal palettes can share a hash; canonical() settles that with ==.
std::uint64_t hashOf(const QPalette& pal) {
  std::uint64_t h = 1469598103934665603ull;
  for (int g = 0; g < QPalette::NColorGroups; ++g) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const QBrush& b = pal.brush(static_cast<QPalette::ColorGroup>(g), static_cast<QPalette::ColorRole>(r));
      h = (h ^ b.color().rgba64()) * 1099511628211ull;
      h = (h ^ static_cast<std::uint64_t>(b.style())) * 1099511628211ull;
    }
  }
  return h;
}

// The shared palette with the same colours (itself, the first time it is seen).
const QPalette* canonical(const QPalette& pal) {
  Shared& s = shared();
  auto& bucket = s.byHash[hashOf(pal)];
  for (const QPalette& p : bucket)
    if (p == pal) return &p;
  // At the bound, new colours get null and are drawn with the widget's own palette; those already
  // stored are still found.
  if (s.count >= MaxShared) return nullptr;
  ++s.count;
  bucket.push_back(pal);
  // The pointer holds until the next push_back into this bucket, which may move the palettes, so
  // the caller copies from it at once.
  return &bucket.back();
}

// Puts the shared palette into the option for one drawing call and the widget's back after it.
class SharedPaletteScope {
 public:
  explicit SharedPaletteScope(const QStyleOption* opt) : opt_(const_cast<QStyleOption*>(opt)) {
    if (opt_ == nullptr) return;
    const QPalette* c = canonical(opt_->palette);
    // With no room in the table, or the shared object already in the option, nothing is swapped;
    // the null opt_ tells the destructor to restore nothing.
    if (c == nullptr || c->cacheKey() == opt_->palette.cacheKey()) {
      opt_ = nullptr;
      return;
    }
    own_ = opt_->palette;
    opt_->palette = *c;
  }
  ~SharedPaletteScope() {
    if (opt_ != nullptr) opt_->palette = own_;
  }
  SharedPaletteScope(const SharedPaletteScope&) = delete;
  SharedPaletteScope& operator=(const SharedPaletteScope&) = delete;

 private:
  QStyleOption* opt_;
  QPalette own_;
};

}  // namespace

ProgramStyle::ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ProgramStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  SharedPaletteScope scope(opt);
  QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void ProgramStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  SharedPaletteScope scope(opt);
  QProxyStyle::drawControl(ce, opt, p, w);
}

void ProgramStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                      const QWidget* w) const {
  SharedPaletteScope scope(opt);
  QProxyStyle::drawComplexControl(cc, opt, p, w);
}

int ProgramStyle::sharedPalettes() { return shared().count; }

void InstallProgramStyle() { QApplication::setStyle(new ProgramStyle); }

}  // namespace zephyra::platform
