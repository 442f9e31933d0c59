#pragma once
// The save dialog as the save command sees it: stored settings that live as long as the main
// window, and the live values an open dialog reports. The Qt adapter lives in app/; tests use
// a scripted fake.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "save/SaveTypes.h"

namespace snapdeck {

// Options of the save dialog, combined as bit flags in ISaveDialog::Options().
enum TOpenOption : std::uint8_t {
  ofOverwritePrompt = 1 << 0,  // ask before an existing file is replaced
  ofHideReadOnly = 1 << 1,     // no read-only check box
  ofEnableSizing = 1 << 2,     // the user may resize the dialog
};
using TOpenOptions = std::uint8_t;

// Labels and patterns of the file types, all separated by "|", numbered from 1.
inline constexpr std::string_view kSavePicFilter = kSaveTypeFilter;
inline constexpr std::string_view kSavePicDefaultExt = "jpg";
inline constexpr std::string_view kSavePicFileName = "screenshot";
inline constexpr TOpenOptions kSavePicOptions = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing;

class ISaveDialog {
 public:
  virtual ~ISaveDialog() = default;

  // Shows the dialog modally, starting in the name box with FileName() on the type
  // FilterIndex(). Returns true when the user confirmed a name; then FileName() is the full
  // path confirmed and FilterIndex() the type selected at that moment. Returns false on
  // cancel and leaves FileName() and FilterIndex() as they were. While open it calls
  // OnTypeChange each time the user selects a type whose number differs from the one
  // selected before, with the new number already readable.
  virtual bool Execute() = 0;

  // While the dialog is open: the full path it shows (its folder joined with the text of its
  // name box). Otherwise the stored name.
  virtual std::string FileName() const { return fileName_; }
  // While the dialog is open: the number of the type selected. Otherwise the stored one.
  virtual int FilterIndex() const { return filterIndex_; }

  // Writes store the value for later reads and later openings; an open dialog keeps showing
  // what it shows (an adapter may let its default suffix follow DefaultExt).
  virtual void SetDefaultExt(std::string ext) { defaultExt_ = std::move(ext); }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  void SetFilterIndex(int index) { filterIndex_ = index; }
  void SetFilter(std::string filter) { filter_ = std::move(filter); }
  void SetOptions(TOpenOptions options) { options_ = options; }

  const std::string& DefaultExt() const { return defaultExt_; }
  const std::string& Filter() const { return filter_; }
  TOpenOptions Options() const { return options_; }

  // Asks the user whether the existing file Path may be replaced, in the dialog's own words.
  // The save command uses it for a target name that differs from the confirmed one.
  virtual bool ConfirmOverwrite(const std::string& Path) = 0;

  std::function<void()> OnTypeChange;

 protected:
  // Adapters call this when the user confirms, before Execute returns true.
  void StoreConfirmed(std::string path, int index) {
    fileName_ = std::move(path);
    filterIndex_ = index;
  }

 private:
  std::string defaultExt_;
  std::string fileName_;
  std::string filter_;
  int filterIndex_ = 1;
  TOpenOptions options_ = 0;
};

}  // namespace snapdeck
