// The list of marks and its history of steps.

#include "app/markup/MarkupModel.h"

#include <algorithm>
#include <utility>

namespace snapdeck {

MarkupModel::MarkupModel(int Width, int Height)
    : width_(std::max(0, Width)), height_(std::max(0, Height)), crop_{0, 0, width_, height_} {}

MarkupModel::Step MarkupModel::MarkStep(std::size_t Index, std::optional<Mark> Before,
                                        std::optional<Mark> After) {
  Step s;
  s.Index = Index;
  s.Before = std::move(Before);
  s.After = std::move(After);
  return s;
}

std::optional<std::size_t> MarkupModel::IndexOf(std::uint32_t Id) const {
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    if (marks_[i].Id == Id) return i;
  }
  return std::nullopt;
}

const Mark* MarkupModel::Find(std::uint32_t Id) const {
  const auto index = IndexOf(Id);
  return index ? &marks_[*index] : nullptr;
}

std::uint32_t MarkupModel::Add(Mark M) {
  M.Id = nextId_++;
  const std::uint32_t id = M.Id;
  Push(MarkStep(marks_.size(), std::nullopt, std::move(M)));
  selected_ = id;
  return id;
}

bool MarkupModel::Replace(const Mark& New) {
  const auto index = IndexOf(New.Id);
  if (!index) return false;
  Mark changed = New;
  changed.Number = marks_[*index].Number;  // numbers are the list's, not the caller's
  if (changed == marks_[*index]) return false;
  Push(MarkStep(*index, marks_[*index], std::move(changed)));
  return true;
}

bool MarkupModel::Move(std::uint32_t Id, int DX, int DY) {
  const Mark* m = Find(Id);
  return m != nullptr && Replace(MovedMark(*m, DX, DY));
}

bool MarkupModel::Resize(std::uint32_t Id, int Handle, TPoint To) {
  const Mark* m = Find(Id);
  if (m == nullptr) return false;
  const auto resized = ResizedMark(*m, Handle, To);
  return resized && Replace(*resized);
}

bool MarkupModel::Restyle(std::uint32_t Id, const MarkStyle& Style) {
  const Mark* m = Find(Id);
  if (m == nullptr) return false;
  Mark restyled = *m;
  restyled.Style = Style;
  return Replace(restyled);
}

bool MarkupModel::SetText(std::uint32_t Id, std::string Text, TPoint Extent) {
  const Mark* m = Find(Id);
  if (m == nullptr) return false;
  Mark changed = *m;
  changed.Text = std::move(Text);
  changed.Extent = Extent;
  return Replace(changed);
}

bool MarkupModel::Remove(std::uint32_t Id) {
  const auto index = IndexOf(Id);
  if (!index) return false;
  Push(MarkStep(*index, marks_[*index], std::nullopt));
  return true;
}

bool MarkupModel::CropTo(const TRect& Area) {
  const TRect kept{std::max(Area.Left, crop_.Left), std::max(Area.Top, crop_.Top),
                   std::min(Area.Right, crop_.Right), std::min(Area.Bottom, crop_.Bottom)};
  if (kept.IsEmpty() || kept == crop_) return false;
  Step s;
  s.CropBefore = crop_;
  s.CropAfter = kept;
  Push(std::move(s));
  return true;
}

bool MarkupModel::Undo() {
  if (!CanUndo()) return false;
  const Step& s = steps_[--done_];
  Apply(s.After, s.Before, s.Index, s.CropBefore);
  return true;
}

bool MarkupModel::Redo() {
  if (!CanRedo()) return false;
  const Step& s = steps_[done_++];
  Apply(s.Before, s.After, s.Index, s.CropAfter);
  return true;
}

void MarkupModel::Push(Step S) {
  steps_.resize(done_);
  steps_.push_back(std::move(S));
  ++done_;
  const Step& s = steps_.back();
  Apply(s.Before, s.After, s.Index, s.CropAfter);
}

void MarkupModel::Apply(const std::optional<Mark>& From, const std::optional<Mark>& To,
                        std::size_t Index, const std::optional<TRect>& Crop) {
  if (Crop) {
    crop_ = *Crop;
    Changed(Canvas());
    return;
  }
  TRect area;
  const auto at = static_cast<std::vector<Mark>::difference_type>(Index);
  if (From && To) {
    marks_[Index] = *To;
  } else if (To) {
    marks_.insert(marks_.begin() + at, *To);
  } else if (From) {
    marks_.erase(marks_.begin() + at);
    if (selected_ == From->Id) selected_.reset();
  }
  if (From) area = UnionRect(area, CoveredArea(*From));
  if (To) area = UnionRect(area, CoveredArea(marks_[Index]));
  area = UnionRect(area, Renumber());
  Changed(area);
}

TRect MarkupModel::Renumber() {
  TRect area;
  int number = 0;
  for (Mark& m : marks_) {
    if (m.Kind != mkCounter) continue;
    if (m.Number != ++number) {
      area = UnionRect(area, CoveredArea(m));
      m.Number = number;
    }
  }
  return area;
}

void MarkupModel::Changed(const TRect& Area) {
  if (OnChange && !Area.IsEmpty()) OnChange(Area);
}

void MarkupModel::Select(std::optional<std::uint32_t> Id) {
  selected_ = Id && Find(*Id) != nullptr ? Id : std::nullopt;
}

std::optional<std::uint32_t> MarkupModel::MarkAt(TPoint P, int Tolerance) const {
  for (auto it = marks_.rbegin(); it != marks_.rend(); ++it) {
    if (HitsMark(*it, P, Tolerance)) return it->Id;
  }
  return std::nullopt;
}

}  // namespace snapdeck
