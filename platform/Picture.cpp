// The picture that holds one graphic, and the registry of graphic classes by file extension.

#include "platform/Picture.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {
namespace {

std::string NormalExtension(std::string Ext) {
  if (!Ext.empty() && Ext.front() == '.') Ext.erase(0, 1);
  std::transform(Ext.begin(), Ext.end(), Ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return Ext;
}

std::vector<TFileFormat>& Formats() {
  static std::vector<TFileFormat> formats{
      {"bmp", "Bitmaps", "TBitmap",
       [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }}};
  return formats;
}

}  // namespace

TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value) {
  graphic_ = std::move(Value);
  Changed();
}

TBitmap& TPicture::Bitmap() {
  auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
  if (bitmap == nullptr) {
    auto fresh = std::make_unique<TBitmap>();
    bitmap = fresh.get();
    graphic_ = std::move(fresh);
    Changed();
  }
  return *bitmap;
}

int TPicture::Width() const {
  return graphic_ ? graphic_->Width() : 0;
}
int TPicture::Height() const {
  return graphic_ ? graphic_->Height() : 0;
}

void TPicture::SaveToFile(const std::string& FileName) {
  if (graphic_) graphic_->SaveToFile(FileName);
}

void TPicture::LoadFromFile(const std::string& FileName) {
  const auto dot = FileName.find_last_of('.');
  const auto slash = FileName.find_last_of('/');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? ""
                              : FileName.substr(dot + 1);
  const TFileFormat* format = FindFileFormat(ext);
  if (format == nullptr) throw EInvalidGraphic(FormatText(kUnknownExtension, {ext}));
  auto graphic = format->Create();
  graphic->LoadFromFile(FileName);
  SetGraphic(std::move(graphic));
}

void TPicture::ImportFrom(const TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
    return;
  }
  const TGraphic* graphic = nullptr;
  if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
    if (picture == this) return;
    graphic = picture->Graphic();
    if (graphic == nullptr) {
      SetGraphic(nullptr);
      return;
    }
  } else {
    graphic = dynamic_cast<const TGraphic*>(Source);
  }
  if (graphic == nullptr) {
    TPersistent::ImportFrom(Source);
    return;
  }
  // A copy of a graphic is a new object of its registered class that imports it.
  const auto formats = FileFormats();
  const auto it = std::find_if(formats.begin(), formats.end(), [&](const TFileFormat& f) {
    return f.ClassName == graphic->ClassName();
  });
  if (it == formats.end()) AssignError(Source);
  auto copy = it->Create();
  copy->ImportFrom(graphic);
  SetGraphic(std::move(copy));
}

void TPicture::Changed() {
  if (OnChange) OnChange(*this);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  const std::string& ClassName,
                                  std::function<std::unique_ptr<TGraphic>()> Create) {
  const std::string ext = NormalExtension(Extension);
  UnregisterFileFormat(ext);
  Formats().push_back({ext, Description, ClassName, std::move(Create)});
}

void TPicture::UnregisterFileFormat(const std::string& Extension) {
  const std::string ext = NormalExtension(Extension);
  auto& formats = Formats();
  std::erase_if(formats, [&](const TFileFormat& f) { return f.Extension == ext; });
}

const TFileFormat* TPicture::FindFileFormat(const std::string& Extension) {
  const std::string ext = NormalExtension(Extension);
  for (const auto& f : Formats())
    if (f.Extension == ext) return &f;
  return nullptr;
}

std::vector<TFileFormat> TPicture::FileFormats() {
  return Formats();
}

unsigned TPicture::RegisterClipboardFormat(const std::string& Name) {
  static std::map<std::string, unsigned> formats;
  const auto [it, added] = formats.emplace(Name, 0xC000u + unsigned(formats.size()));
  (void)added;
  return it->second;
}

}  // namespace snapdeck
