#pragma once
// The marks over one capture, as a list drawn from first to last, with the crop, the selection
// and the undo history. Every change is one step that undo takes back and redo makes again;
// a step stores the marks it changed (or the crop), never pixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/markup/Mark.h"
#include "platform/Geometry.h"

namespace snapdeck {

class MarkupModel {
 public:
  // The capture is Width x Height pixels; the crop starts as all of it.
  MarkupModel(int Width, int Height);

  const std::vector<Mark>& Marks() const { return marks_; }
  // The mark with Id, or nullptr.
  const Mark* Find(std::uint32_t Id) const;
  // The part of the capture that is kept: all of it until a crop.
  const TRect& Crop() const { return crop_; }
  // The capture's own rectangle.
  TRect Canvas() const { return {0, 0, width_, height_}; }

  // Adds M on top of the others with an Id of its own, which is returned; it becomes the
  // selected mark. Counters take the next number.
  std::uint32_t Add(Mark M);
  // Each of these is one step, and false (no step) when Id names no mark or nothing changes.
  bool Move(std::uint32_t Id, int DX, int DY);
  bool Resize(std::uint32_t Id, int Handle, TPoint To);
  bool Restyle(std::uint32_t Id, const MarkStyle& Style);
  // A text mark's text, with the size it takes as laid out.
  bool SetText(std::uint32_t Id, std::string Text, TPoint Extent);
  // Puts New (same Id) in the mark's place: a move or a resize that a drag made in one go.
  bool Replace(const Mark& New);
  // Removes the mark; the counters after it are numbered again.
  bool Remove(std::uint32_t Id);
  // Keeps only Area of what is kept now; false when that leaves no pixel or changes nothing.
  bool CropTo(const TRect& Area);

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  bool Undo();
  bool Redo();

  // The selection is no step of its own: it only says what the keys and handles act on.
  std::optional<std::uint32_t> Selected() const { return selected_; }
  // Selects Id (none when it names no mark).
  void Select(std::optional<std::uint32_t> Id);
  // The topmost mark that P hits, within Tolerance pixels.
  std::optional<std::uint32_t> MarkAt(TPoint P, int Tolerance) const;

  // After each change: the capture's pixels whose picture changed (the crop's change reports
  // the whole canvas).
  std::function<void(const TRect& Changed)> OnChange;

 private:
  // One step: the mark at Index before and after it (none: not there), or the crop.
  struct Step {
    std::size_t Index = 0;
    std::optional<Mark> Before;
    std::optional<Mark> After;
    std::optional<TRect> CropBefore;
    std::optional<TRect> CropAfter;
  };

  static Step MarkStep(std::size_t Index, std::optional<Mark> Before, std::optional<Mark> After);
  std::optional<std::size_t> IndexOf(std::uint32_t Id) const;
  // Records S as the newest step (dropping what could be redone) and applies it.
  void Push(Step S);
  void Apply(const std::optional<Mark>& From, const std::optional<Mark>& To, std::size_t Index,
             const std::optional<TRect>& Crop);
  // Gives the counters 1, 2, 3 ... in list order; the area of those whose number changed.
  TRect Renumber();
  void Changed(const TRect& Area);

  int width_;
  int height_;
  TRect crop_;
  std::vector<Mark> marks_;
  std::vector<Step> steps_;
  std::size_t done_ = 0;  // steps_[0 .. done_) are in effect
  std::uint32_t nextId_ = 1;
  std::optional<std::uint32_t> selected_;
};

}  // namespace snapdeck
